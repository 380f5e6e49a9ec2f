// TQMForm: the root form of the job-form framework. It converts the form's texts into the
// user's code page once, applies the language packages named after the form's classes, and
// gives image buttons a generated disabled image.
#pragma once

#include "language/LangCommon.h"
#include "platform/widgets/Forms.h"

class QImage;

namespace qm {

class TBitmap;
class TCodeConverter;
class TQmLangController;

class TQMForm : public TForm {
  Q_OBJECT

 public:
  explicit TQMForm(TComponent* owner);

  TCodeConverter* QmConverter = nullptr;
  TQmLangController* LangController = nullptr;

  // Lets the converter convert every text of the form to the client code page, once.
  void ConvertFormTexts();
  bool Converted() const { return converted_; }
  // The converter's client (system) and language (user-interface) code pages: "936", "950",
  // "437".
  QString ClientCodePage() const;
  QString LanguageCodePage() const;
  // The language package text for (class name, key), else `def` (converted to the client code
  // page first when `convert` is set).
  QString LanguageText(const QString& className, const QString& key, bool convert,
                       const QString& def) const;

  // Slot 56: applies the packages of the target's class, or of its whole class chain below the
  // platform form (base first, so the more derived packages win).
  virtual void ApplyLanguagePackages(TComponent* target, bool wholeChain);
  // Slot 57: the same, with the chain stopping below this root form too.
  virtual void ApplyOwnLanguagePackages(TComponent* target, bool wholeChain);

  // A glyph twice as wide: the image at the left and its disabled look at the right.
  static QImage MakeDisabledGlyph(const QImage& glyph);

 protected:
  // The form's creation and show handlers (OnCreate, OnShow); descendants extend them.
  virtual void FormCreate(QObject* sender);
  virtual void FormShow(QObject* sender);

 private:
  void ApplyPackages(TComponent* target, bool wholeChain, const char* stopBelow);
  void PrepareGlyphs();
  bool converted_ = false;
  bool applyLanguagesOnShow_ = true;
};

}  // namespace qm
