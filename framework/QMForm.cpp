/*
 * Base form of the framework. The constructor creates the code converter and the language
 * controller, sets the default font, key preview, centring and hints, and binds FormCreate and
 * FormShow. FormCreate clears ImeName on owned components, switches fonts under code page 437, and
 * in generation 2 gives single-image buttons a disabled image. FormShow then reads the language
 * packages of the class chain. FormCreate resets the conversion flag, so ConvertFormTexts belongs
 * after it.
 */
#include "framework/QMForm.h"

#include "language/CodeConverter.h"
#include "language/LanguageController.h"
#include "platform/widgets/Graphics.h"
#include "platform/widgets/Properties.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>

namespace qm {

namespace {

// Every component owned by `owner`, and the components those own, in ownership order.
void CollectComponents(TComponent* owner, std::vector<TComponent*>& list) {
  // Depth first: each component is followed by the ones it owns, so a panel's parts come right
  // after the panel.
  for (TComponent* c : owner->OwnedComponents()) {
    list.push_back(c);
    CollectComponents(c, list);
  }
}

QString ClassNameOf(const QMetaObject* meta) {
  // Drops the namespace, turning "qm::TQMForm" into "TQMForm", so names match package names and
  // the stopAt text.
  return QString::fromLatin1(meta->className()).section(QLatin1String("::"), -1);
}

}  // namespace

TQMForm::TQMForm(TComponent* owner) : TForm(owner) {
  QmConverter = new TCodeConverter(this);
  QmConverter->SetName(QStringLiteral("QmConverter"));
  LangController = new TQmLangController(this);
  LangController->SetName(QStringLiteral("LangController"));
  Font()->SetName(QStringLiteral("宋体"));
  Font()->SetHeight(-13);
  SetKeyPreview(true);
  SetPosition(poScreenCenter);
  SetShowHint(true);
  // FormCreate is virtual, so a descendant's override runs through this binding.
  SetOnCreate(TNotifyEvent::Of(this, &TQMForm::FormCreate));
  SetOnShow(TNotifyEvent::Of(this, &TQMForm::FormShow));
}

void TQMForm::FormCreate(QObject*) {
  // Resetting here means ConvertFormTexts converts once after each creation.
  converted_ = false;
  applyLanguagesOnShow_ = true;
  const bool english = LanguageCodePage() == QLatin1String("437");
  // Only directly owned components are touched here, while PrepareGlyphs walks the whole ownership
  // tree.
  for (TComponent* c : OwnedComponents()) {
    QObject* object = c->Object();
    if (HasPublishedProp(object, QStringLiteral("ImeName")))
      SetStrPropByName(object, QStringLiteral("ImeName"), QString());
    if (!english) continue;
    if (auto* font = qobject_cast<TFont*>(GetObjectPropByName(object, QStringLiteral("Font")))) {
      font->SetCharset(GB2312_CHARSET);
      font->SetName(QStringLiteral("Tahoma"));
    }
  }
#if QM_FRAMEWORK_GENERATION >= 2
  PrepareGlyphs();
#endif
}

// Image buttons with a single image get a second, disabled one.
void TQMForm::PrepareGlyphs() {
  std::vector<TComponent*> components;
  CollectComponents(this, components);
  for (TComponent* c : components) {
    QObject* button = c->Object();
    auto* glyph = qobject_cast<TBitmap*>(GetObjectPropByName(button, QStringLiteral("Glyph")));
    // Skips empty glyphs, buttons without NumGlyphs, and buttons that already have more than one
    // image. Once NumGlyphs is set to 2, a later call leaves the button alone.
    if (!glyph || glyph->Empty() || !HasPublishedProp(button, QStringLiteral("NumGlyphs")) ||
        GetOrdPropByName(button, QStringLiteral("NumGlyphs")) != 1)
      continue;
    glyph->SetImage(MakeDisabledGlyph(glyph->Image()));
    SetOrdPropByName(button, QStringLiteral("NumGlyphs"), 2);
  }
}

QImage TQMForm::MakeDisabledGlyph(const QImage& glyph) {
  // RGB888 drops alpha, so transparency is a colour key: the bottom-left pixel read below.
  const QImage source = glyph.convertToFormat(QImage::Format_RGB888);
  const int w = source.width(), h = source.height();
  const QRgb transparent = source.pixel(0, h - 1);
  // 1-2: a mask in the transparent colour; dark pixels and the outline of the image are black.
  QImage mask(w, h, QImage::Format_RGB888);
  mask.fill(transparent);
  const auto at = [&](int x, int y) {
    // Clamping makes a border pixel compare with itself, so the image border alone does not mark
    // an edge.
    return source.pixel(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1));
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const QRgb p = source.pixel(x, y);
      if (p == transparent) continue;
      // A pixel is dark when its channel sum is below 384. For example, (100,100,100) sums to 300
      // and is dark, while (200,150,50) sums to 400 and is not.
      const bool dark = qRed(p) + qGreen(p) + qBlue(p) < 384;
      const bool edge = at(x, y - 1) == transparent || at(x, y + 1) == transparent ||
                        at(x - 1, y) == transparent || at(x + 1, y) == transparent;
      if (dark || edge) mask.setPixel(x, y, qRgb(0, 0, 0));
    }
  }
  // 3: the stencil of the black pixels, drawn on the button face: highlight shifted by one
  // pixel right and down, then shadow.
  QImage stencil(w, h, QImage::Format_ARGB32);
  stencil.fill(Qt::transparent);
  const auto drawStencil = [&](QPainter& painter, const QColor& colour, int shift) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (mask.pixel(x, y) == qRgb(0, 0, 0) && x + shift < w && y + shift < h)
          painter.fillRect(x + shift, y + shift, 1, 1, colour);
  };
  QImage disabled(w, h, QImage::Format_RGB888);
  disabled.fill(ToQColor(clBtnFace));
  {
    QPainter painter(&disabled);
    // Highlight is drawn shifted first and shadow on top, so highlight shows only at the
    // lower-right side of each shape.
    drawStencil(painter, ToQColor(clBtnHighlight), 1);
    drawStencil(painter, ToQColor(clBtnShadow), 0);
  }
  // 4: twice as wide, in the transparent colour: the source at the left, disabled at the right.
  QImage doubled(w * 2, h, QImage::Format_RGB888);
  doubled.fill(transparent);
  QPainter painter(&doubled);
  painter.drawImage(0, 0, source);
  // The source fills the left half and the disabled look the right, the layout that NumGlyphs 2
  // describes.
  painter.drawImage(w, 0, disabled);
  return doubled;
}

void TQMForm::FormShow(QObject*) {
  // FormCreate sets this flag; the whole class chain down to TForm is read.
  if (applyLanguagesOnShow_) ApplyLanguagePackages(this, true);
}

void TQMForm::ConvertFormTexts() {
  if (converted_) return;
  QmConverter->ConvertForm(this);
  converted_ = true;
}

QString TQMForm::ClientCodePage() const { return QmConverter->SystemCodePage; }
QString TQMForm::LanguageCodePage() const { return QmConverter->UICodePage; }

QString TQMForm::LanguageText(const QString& className, const QString& key, bool convert,
                              const QString& def) const {
  // The default is converted before it serves as the fallback for GetLangString.
  const QString text = convert ? VarToStr(QmConverter->ConvertToUI(def)) : def;
  return GetLangString(dtClient, className, key, text);
}

void TQMForm::ApplyLanguagePackages(TComponent* target, bool wholeChain) {
  ApplyPackages(target, wholeChain, "TForm");
}

void TQMForm::ApplyOwnLanguagePackages(TComponent* target, bool wholeChain) {
  ApplyPackages(target, wholeChain, "TQMForm");
}

// With stopAt "TForm" the chain includes TQMForm; with "TQMForm" it starts at the first
// descendant.
void TQMForm::ApplyPackages(TComponent* target, bool wholeChain, const char* stopAt) {
  if (!target) return;
  QStringList chain;
  const QMetaObject* meta = target->Object()->metaObject();
  if (wholeChain) {
    // For TfrmPortalUser with "TForm" the walk meets TfrmPortalUser, TfrmQMDialog and TQMForm,
    // then stops. Prepending gives [TQMForm, TfrmQMDialog, TfrmPortalUser], so base packages are
    // read first. The walk also ends at TForm, or at a null meta, if stopAt is never met.
    for (; meta && ClassNameOf(meta) != QLatin1String(stopAt) &&
           ClassNameOf(meta) != QLatin1String("TForm");
         meta = meta->superClass())
      chain.prepend(ClassNameOf(meta));
  } else {
    chain << ClassNameOf(meta);
  }
  // One reading of the configuration for the whole chain.
  const QString languageDir = GetLanguageDir(LangController->DesignType());
  for (const QString& name : chain) {
    LangController->SetLangPackageName(name, languageDir);
    // A class without a package file is skipped silently.
    if (!QFileInfo::exists(LangController->FileName())) continue;
    try {
      LangController->SetActive(true);
      LangController->GetReader()->ReadComponent(target);
    } catch (const Exception&) {
      // A package that cannot be read leaves the form's own texts; the next one still applies.
    }
  }
}

}  // namespace qm
