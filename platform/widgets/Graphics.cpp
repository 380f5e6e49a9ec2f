/*
 * Implements the library's integer kinds and graphics objects on Qt: name tables for colours,
 * cursors and character sets, text conversion of colours, and the mapping of the colour encoding
 * to QColor, with system colours read from the application palette. TFont keeps the library's
 * signed height and turns it into a QFont on demand, and emits Changed only when a setter really
 * changes a value. TBitmap holds a QImage and announces every replacement.
 */
#include "platform/widgets/Graphics.h"

#include <QGuiApplication>
#include <QPalette>

#include <cmath>

namespace qm {

const IdentTable& ColorIdents() {
  // The table is built once on the first call. Its order matters to IntToIdent, which returns the
  // first name that has a value.
  static const IdentTable table = {
      {"clBlack", clBlack}, {"clMaroon", clMaroon}, {"clGreen", clGreen},
      {"clOlive", clOlive}, {"clNavy", clNavy}, {"clPurple", clPurple},
      {"clTeal", clTeal}, {"clGray", clGray}, {"clSilver", clSilver},
      {"clRed", clRed}, {"clLime", clLime}, {"clYellow", clYellow},
      {"clBlue", clBlue}, {"clFuchsia", clFuchsia}, {"clAqua", clAqua},
      {"clWhite", clWhite}, {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6},
      {"clCream", 0xF0FBFF}, {"clMedGray", 0xA4A0A0},
      {"clScrollBar", clSystemColor | 0}, {"clBackground", clSystemColor | 1},
      {"clActiveCaption", clSystemColor | 2}, {"clInactiveCaption", clSystemColor | 3},
      {"clMenu", clSystemColor | 4}, {"clWindow", clWindow},
      {"clWindowFrame", clSystemColor | 6}, {"clMenuText", clSystemColor | 7},
      {"clWindowText", clWindowText}, {"clCaptionText", clSystemColor | 9},
      {"clActiveBorder", clSystemColor | 10}, {"clInactiveBorder", clSystemColor | 11},
      {"clAppWorkSpace", clSystemColor | 12}, {"clHighlight", clHighlight},
      {"clHighlightText", clSystemColor | 14}, {"clBtnFace", clBtnFace},
      {"clBtnShadow", clBtnShadow}, {"clGrayText", clGrayText}, {"clBtnText", clBtnText},
      {"clInactiveCaptionText", clSystemColor | 19}, {"clBtnHighlight", clBtnHighlight},
      {"cl3DDkShadow", clSystemColor | 21}, {"cl3DLight", clSystemColor | 22},
      {"clInfoText", clInfoText}, {"clInfoBk", clInfoBk},
      {"clNone", clNone}, {"clDefault", clDefault}};
  return table;
}

const IdentTable& CursorIdents() {
  static const IdentTable table = {
      {"crDefault", 0}, {"crNone", -1}, {"crArrow", -2}, {"crCross", -3}, {"crIBeam", -4},
      {"crSizeNESW", -6}, {"crSizeNS", -7}, {"crSizeNWSE", -8}, {"crSizeWE", -9},
      {"crUpArrow", -10}, {"crHourGlass", -11}, {"crDrag", -12}, {"crNoDrop", -13},
      {"crHSplit", -14}, {"crVSplit", -15}, {"crMultiDrag", -16}, {"crSQLWait", -17},
      {"crNo", -18}, {"crAppStart", -19}, {"crHelp", -20}, {"crHandPoint", -21},
      {"crSizeAll", -22}};
  return table;
}

const IdentTable& CharsetIdents() {
  static const IdentTable table = {
      {"ANSI_CHARSET", 0}, {"DEFAULT_CHARSET", 1}, {"SYMBOL_CHARSET", 2},
      {"MAC_CHARSET", 77}, {"SHIFTJIS_CHARSET", 128}, {"HANGEUL_CHARSET", 129},
      {"JOHAB_CHARSET", 130}, {"GB2312_CHARSET", 134}, {"CHINESEBIG5_CHARSET", 136},
      {"GREEK_CHARSET", 161}, {"TURKISH_CHARSET", 162}, {"VIETNAMESE_CHARSET", 163},
      {"HEBREW_CHARSET", 177}, {"ARABIC_CHARSET", 178}, {"BALTIC_CHARSET", 186},
      {"RUSSIAN_CHARSET", 204}, {"THAI_CHARSET", 222}, {"EASTEUROPE_CHARSET", 238},
      {"OEM_CHARSET", 255}};
  return table;
}

std::optional<qint32> IdentToInt(const IdentTable& table, const QString& ident) {
  // Surrounding spaces are trimmed and case is ignored, so " clbtnface " finds clBtnFace. An
  // unknown or empty name gives nullopt.
  const QString trimmed = ident.trimmed();
  for (const auto& [name, value] : table)
    if (trimmed.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return value;
  return std::nullopt;
}

std::optional<QString> IntToIdent(const IdentTable& table, qint32 value) {
  for (const auto& [name, v] : table)
    if (v == value) return QString::fromLatin1(name);
  return std::nullopt;
}

QString ColorToString(TColor color) {
  if (auto name = IntToIdent(ColorIdents(), color)) return *name;
  // Values without a name print as 8 upper-case hex digits of the unsigned value, so 0x123456
  // gives "$00123456".
  return QStringLiteral("$%1").arg(static_cast<quint32>(color.Value), 8, 16, QLatin1Char('0'))
      .toUpper();
}

std::optional<TColor> StringToColor(const QString& text) {
  // A name wins over a number. Otherwise "$" or "0x" means hex, and anything else is read as
  // decimal.
  if (auto value = IdentToInt(ColorIdents(), text)) return TColor(*value);
  const QString t = text.trimmed();
  bool ok = false;
  qint64 value = 0;
  if (t.startsWith(QLatin1Char('$')))
    value = t.mid(1).toLongLong(&ok, 16);
  else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
    value = t.mid(2).toLongLong(&ok, 16);
  else
    value = t.toLongLong(&ok, 10);
  // The range admits both the signed and the unsigned 32-bit reading. "$FF000005" is 4278190085,
  // which as a qint32 equals clWindow.
  if (!ok || value < INT32_MIN || value > UINT32_MAX) return std::nullopt;
  return TColor(static_cast<qint32>(static_cast<quint32>(value)));
}

QColor ToQColor(TColor color) {
  const quint32 v = static_cast<quint32>(color.Value);
  // A top byte of 0xFF marks a system colour; its low byte picks the palette role below.
  if ((v & 0xFF000000u) == 0xFF000000u) {
    const QPalette palette = QGuiApplication::palette();
    switch (v & 0xFF) {
      // Title bar colours have no palette role; the classic desktop's are used.
      case 2: return QColor(0, 0, 128);
      case 3: return QColor(128, 128, 128);
      case 9: return QColor(255, 255, 255);
      case 19: return QColor(192, 192, 192);
      case 5: return palette.color(QPalette::Base);
      case 8: return palette.color(QPalette::Text);
      case 13: return palette.color(QPalette::Highlight);
      case 14: return palette.color(QPalette::HighlightedText);
      case 16: return palette.color(QPalette::Dark);
      case 17: return palette.color(QPalette::Disabled, QPalette::Text);
      case 18: return palette.color(QPalette::ButtonText);
      case 20: return palette.color(QPalette::Light);
      case 23: return palette.color(QPalette::ToolTipText);
      case 24: return palette.color(QPalette::ToolTipBase);
      // Indices without a case, including clBtnFace's 15, use the Button role.
      default: return palette.color(QPalette::Button);
    }
  }
  // clNone and clDefault give an invalid QColor, which callers can test for.
  if (color.Value == clNone || color.Value == clDefault) return QColor();
  // Red sits in the low byte, so clRed (0x0000FF) gives (255,0,0).
  return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                static_cast<int>((v >> 16) & 0xFF));
}

TColor FromQColor(const QColor& color) {
  // Alpha is dropped, and the result is always a plain RGB value, never a system colour.
  return TColor(color.red() | (color.green() << 8) | (color.blue() << 16));
}

TFont::TFont(QObject* parent) : QObject(parent) {}

void TFont::Change() { Q_EMIT Changed(); }

void TFont::SetCharset(TFontCharset value) {
  // Setting a value equal to the current one returns without emitting Changed; the other setters
  // work the same way.
  if (value.Value == charset_.Value) return;
  charset_ = value;
  Change();
}

void TFont::SetColor(TColor value) {
  if (value.Value == color_.Value) return;
  color_ = value;
  Change();
}

void TFont::SetHeight(int value) {
  if (value == height_) return;
  height_ = value;
  Change();
}

void TFont::SetName(const QString& value) {
  if (value == name_) return;
  name_ = value;
  Change();
}

// The default height of -11 gives lround(8.25), which is 8 points.
int TFont::Size() const { return static_cast<int>(std::lround(-height_ * 72.0 / 96.0)); }

// The size goes through SetHeight, so Changed fires only if the pixel height differs; 8 points
// gives -lround(10.67), which is -11.
void TFont::SetSize(int points) { SetHeight(-static_cast<int>(std::lround(points * 96.0 / 72.0))); }

void TFont::SetStyle(TFontStyles value) {
  if (value == style_) return;
  style_ = value;
  Change();
}

void TFont::Assign(const TFont& other) {
  // Fields are copied directly, and Changed fires once even when nothing differed.
  name_ = other.name_;
  height_ = other.height_;
  color_ = other.color_;
  charset_ = other.charset_;
  style_ = other.style_;
  Change();
}

QFont TFont::ToQFont() const {
  QFont font(name_);
  // A negative height is a pixel size. A positive cell height is scaled by 4/5 with a floor of 1,
  // so 20 gives 16 and 1 gives 1. Zero keeps QFont's default size.
  if (height_ < 0)
    font.setPixelSize(-height_);
  else if (height_ > 0)
    font.setPixelSize(std::max(1, height_ * 4 / 5));
  font.setBold(style_.testFlag(fsBold));
  font.setItalic(style_.testFlag(fsItalic));
  font.setUnderline(style_.testFlag(fsUnderline));
  font.setStrikeOut(style_.testFlag(fsStrikeOut));
  return font;
}

TBitmap::TBitmap(QObject* parent) : QObject(parent) {}

void TBitmap::SetImage(const QImage& image) {
  image_ = image;
  // Changed is emitted on every call, even for an identical image.
  Q_EMIT Changed();
}

QColor TBitmap::TransparentColor() const {
  // A null image has no transparent colour and gives an invalid QColor; otherwise the colour comes
  // from the bottom-left pixel, (0, height-1).
  if (image_.isNull()) return QColor();
  return image_.pixelColor(0, image_.height() - 1);
}

}  // namespace qm
