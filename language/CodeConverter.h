// TCodeConverter: converts the texts of a whole form to the user-interface code page once, sets
// the Chinese fonts the code page needs, converts values between the user-interface and
// database code pages, and shows message boxes in the right font.
//
// Forms are authored in simplified Chinese (GB2312). Directions: 1 turns BIG5 text into GB2312,
// 2 turns GB2312 text into BIG5; any other direction leaves texts as they are. Narrow texts
// (code-page bytes, as they travel to and from the server) stay narrow: the bytes go through the
// conversion library as they are. Wide texts (what widgets hold) are narrowed with the source
// code page for the library and widened with the target one, so on screen "GB2312 shown as
// BIG5" means the simplified characters become the traditional ones. A wide character that the
// source code page cannot hold is kept as it is rather than lost to a "?".
#pragma once

#include "language/LangCommon.h"
#include "language/TranslatorU.h"
#include "platform/Variant.h"
#include "platform/widgets/Component.h"
#include "platform/widgets/Dialogs.h"

#include <memory>
#include <optional>

namespace qm {

class TCustomComboBox;
class TCustomForm;
class TFont;
class TListView;
class TStrings;

class TCodeConverter : public TNonVisualComponent {
  Q_OBJECT
  Q_PROPERTY(qm::design::TDesignType DesignType READ DesignType WRITE SetDesignType)

 public:
  // Reads the client configuration and creates the translator when UIConvertMode is not 0;
  // raises ETranslatorError when the conversion library is needed and cannot be loaded.
  explicit TCodeConverter(TComponent* owner);
  ~TCodeConverter() override;

  std::unique_ptr<TTranslator> Translator;  // exists when UIConvertMode is not 0
  QString SystemCodePage = QStringLiteral("936");
  QString UICodePage = QStringLiteral("936");
  QString DBCodePage = QStringLiteral("936");
  quint8 UIConvertMode = 0;  // 0 nothing, 2 GB2312 shown as BIG5, 4 fonts only
  quint8 DBConvertMode = 0;  // 0 nothing, else the direction from the database to the screen

  // Which configuration LoadCodePages reads. Changing it does not read again.
  TDesignType DesignType() const { return designType_; }
  void SetDesignType(TDesignType value) { designType_ = value; }

  // Copies the code pages and conversion modes from the client or server configuration.
  void LoadCodePages();
  // Converts every text and font of the form and of the components it owns; nothing without a
  // translator.
  void ConvertForm(TCustomForm* form);

  // A copy of the value with its texts converted in the direction; arrays of one or two
  // dimensions cell by cell (nested arrays too), other values as their text. Empty and Null
  // values, direction 0 and a converter without translator give the copy unchanged. Raises
  // what taking a value as text raises.
  Variant ConvertValue(int direction, const Variant& value);
  // From the database code page to the screen's (DBConvertMode); failures pass on.
  Variant ConvertDBToUI(const Variant& value);
  // From the screen's code page to the database's; on any failure the value unchanged.
  Variant ConvertUIToDB(const Variant& value);
  // Form texts to the screen's code page (UIConvertMode); failures pass on.
  Variant ConvertToUI(const Variant& value);
#if QM_FRAMEWORK_GENERATION >= 2
  // The screen's texts back to the code page forms are authored in; on any failure the value
  // unchanged.
  Variant ConvertFromUI(const Variant& value);
#endif
  // Direction 1 (BIG5 to GB2312) and 2 (GB2312 to BIG5) on a text; empty stays empty.
  QString BIG5ToGBText(const QString& text);
  QString GBToBIG5Text(const QString& text);

  // Modes 0, 1 and 4: "SimSun" with the GB2312 character set (134); mode 2: "SimSun" with the
  // BIG5 character set (136); other modes and a null font change nothing.
  static void SetChineseFont(int mode, TFont* font);
  // The face name and character set SetChineseFont gives for the mode, if any.
  struct ChineseFont {
    QString Name;
    int Charset = 0;
  };
  static std::optional<ChineseFont> ChineseFontFor(int mode);

  // Shows a message box captioned like the owning form, in the Chinese font of the mode, and
  // answers its modal result; an empty text shows nothing and answers 0. Where GB2312 is the
  // screen's or the system's code page, six blanks widen the box for the Chinese text.
  TModalResult ShowConvertedMessage(const QString& text, TMsgDlgType type,
                                    TMsgDlgButtons buttons);

 private:
  Variant ConvertArray(int direction, const Variant& array);
  Variant ConvertCell(int direction, const Variant& cell);
  QString ConvertText(int direction, const QString& text);
  QString ConvertWide(int direction, const QString& text);
  std::string ConvertNarrow(int direction, std::string_view bytes);
  void ConvertTextProp(QObject* object, const char* name, int direction);
  void ConvertLines(TStrings* list, int direction);
  void ConvertWholeText(TStrings* list, int direction);
  void ConvertComponent(QObject* component);
  void ConvertGeneric(QObject* component);
  void ConvertStyle(QObject* component);
  void ConvertByKind(QObject* component);
  void ConvertListView(TListView* view);
  void ConvertSelectPanel(QObject* panel);
  void ConvertComboBox(TCustomComboBox* combo);
  void ConvertAlignGrid(QObject* grid);
  template <class... Index>
  void ConvertGridPart(QObject* grid, const char* fontMethod, const char* propertiesMethod,
                       Index... index);

  TDesignType designType_ = dtClient;
};

}  // namespace qm
