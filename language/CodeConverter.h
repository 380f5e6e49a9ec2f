// TCodeConverter: converts the texts of a whole form to the user-interface code page once, sets
// the Chinese fonts the code page needs, converts values between the user-interface and
// database code pages, and shows message boxes in the right font.
#pragma once

#include "language/LangCommon.h"
#include "platform/Variant.h"
#include "platform/widgets/Component.h"
#include "platform/widgets/Dialogs.h"

#include <memory>

namespace qm {

class TCustomForm;
class TFont;
class TTranslator;

class TCodeConverter : public TNonVisualComponent {
  Q_OBJECT
  Q_PROPERTY(qm::design::TDesignType DesignType READ DesignType WRITE SetDesignType)

 public:
  // Reads the client configuration and creates the translator when UIConvertMode is not 0;
  // raises when the conversion library is needed and cannot be loaded.
  explicit TCodeConverter(TComponent* owner);
  ~TCodeConverter() override;

  std::unique_ptr<TTranslator> Translator;
  QString SystemCodePage = QStringLiteral("936");
  QString UICodePage = QStringLiteral("936");
  QString DBCodePage = QStringLiteral("936");
  quint8 UIConvertMode = 0;
  quint8 DBConvertMode = 0;

  TDesignType DesignType() const { return designType_; }
  void SetDesignType(TDesignType value) { designType_ = value; }

  void LoadCodePages();
  void ConvertForm(TCustomForm* form);
  Variant ConvertValue(int direction, const Variant& value);
  Variant ConvertDBToUI(const Variant& value);
  Variant ConvertUIToDB(const Variant& value);
  Variant ConvertToUI(const Variant& value);
#if QM_FRAMEWORK_GENERATION >= 2
  Variant ConvertFromUI(const Variant& value);
#endif
  QString BIG5ToGBText(const QString& text);
  QString GBToBIG5Text(const QString& text);
  static void SetChineseFont(int mode, TFont* font);
  TModalResult ShowConvertedMessage(const QString& text, TMsgDlgType type,
                                    TMsgDlgButtons buttons);

 private:
  TDesignType designType_ = dtClient;
};

}  // namespace qm
