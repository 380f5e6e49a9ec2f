// Colours, cursors, character sets, fonts and bitmaps as the component library names them.
#pragma once

#include "platform/widgets/Enums.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace qm {

// A colour: 0x00BBGGRR, or a system colour (0xFF000000 | index), clNone, clDefault.
struct TColor {
  qint32 Value = 0;
  constexpr TColor() = default;
  constexpr TColor(qint32 value) : Value(value) {}
  constexpr operator qint32() const { return Value; }
};

// Mouse cursor number (crDefault 0, crArrow -2, crHandPoint -21, ...).
struct TCursor {
  qint32 Value = 0;
  constexpr TCursor() = default;
  constexpr TCursor(qint32 value) : Value(value) {}
  constexpr operator qint32() const { return Value; }
};

// Font character set (GB2312_CHARSET 134, CHINESEBIG5_CHARSET 136, ...).
struct TFontCharset {
  qint32 Value = 1;
  constexpr TFontCharset() = default;
  constexpr TFontCharset(qint32 value) : Value(value) {}
  constexpr operator qint32() const { return Value; }
};

inline constexpr qint32 clSystemColor = static_cast<qint32>(0xFF000000);
inline constexpr qint32 clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000,
                        clOlive = 0x008080, clNavy = 0x800000, clPurple = 0x800080,
                        clTeal = 0x808000, clGray = 0x808080, clSilver = 0xC0C0C0,
                        clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                        clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00,
                        clWhite = 0xFFFFFF, clNone = 0x1FFFFFFF, clDefault = 0x20000000;
inline constexpr qint32 clWindow = clSystemColor | 5, clWindowText = clSystemColor | 8,
                        clHighlight = clSystemColor | 13, clBtnFace = clSystemColor | 15,
                        clBtnShadow = clSystemColor | 16, clGrayText = clSystemColor | 17,
                        clBtnText = clSystemColor | 18, clBtnHighlight = clSystemColor | 20,
                        clInfoText = clSystemColor | 23, clInfoBk = clSystemColor | 24;
inline constexpr qint32 GB2312_CHARSET = 134, CHINESEBIG5_CHARSET = 136, DEFAULT_CHARSET = 1,
                        ANSI_CHARSET = 0;
inline constexpr qint32 crDefault = 0, crArrow = -2, crIBeam = -4, crHourGlass = -11,
                        crHandPoint = -21;

// Name-to-value tables of the integer types that have one.
using IdentTable = std::vector<std::pair<const char*, qint32>>;
const IdentTable& ColorIdents();
const IdentTable& CursorIdents();
const IdentTable& CharsetIdents();
std::optional<qint32> IdentToInt(const IdentTable& table, const QString& ident);  // any case
std::optional<QString> IntToIdent(const IdentTable& table, qint32 value);

// Colour text: its name ("clBtnFace") or "$00BBGGRR"; and back (a name or a number).
QString ColorToString(TColor color);
std::optional<TColor> StringToColor(const QString& text);
// The colour to paint with (system colours from the application palette).
QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);

// A font as controls publish it. Changes are announced so the owning control can apply them.
class TFont : public QObject {
  Q_OBJECT
  Q_PROPERTY(qm::TFontCharset Charset READ Charset WRITE SetCharset)
  Q_PROPERTY(qm::TColor Color READ Color WRITE SetColor)
  Q_PROPERTY(int Height READ Height WRITE SetHeight)
  Q_PROPERTY(QString Name READ Name WRITE SetName)
  Q_PROPERTY(int Size READ Size WRITE SetSize)
  Q_PROPERTY(qm::TFontStyles Style READ Style WRITE SetStyle)

 public:
  explicit TFont(QObject* parent = nullptr);

  TFontCharset Charset() const { return charset_; }
  void SetCharset(TFontCharset value);
  TColor Color() const { return color_; }
  void SetColor(TColor value);
  // Negative: character height in pixels; positive: cell height.
  int Height() const { return height_; }
  void SetHeight(int value);
  QString Name() const { return name_; }
  void SetName(const QString& value);
  int Size() const;  // points, derived from the height at 96 pixels per inch
  void SetSize(int points);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles value);

  void Assign(const TFont& other);
  QFont ToQFont() const;

 Q_SIGNALS:
  void Changed();

 private:
  void Change();
  QString name_ = QStringLiteral("MS Sans Serif");
  int height_ = -11;
  TColor color_ = clWindowText;
  TFontCharset charset_ = DEFAULT_CHARSET;
  TFontStyles style_;
};

// A bitmap: glyphs of buttons and images of image lists. The transparent colour is the colour
// of the bottom-left pixel, as the platform's glyphs use it.
class TBitmap : public QObject {
  Q_OBJECT
  Q_PROPERTY(int Width READ Width)
  Q_PROPERTY(int Height READ Height)

 public:
  explicit TBitmap(QObject* parent = nullptr);
  int Width() const { return image_.width(); }
  int Height() const { return image_.height(); }
  bool Empty() const { return image_.isNull(); }
  const QImage& Image() const { return image_; }
  void SetImage(const QImage& image);
  void Assign(const TBitmap& other) { SetImage(other.image_); }
  QColor TransparentColor() const;

 Q_SIGNALS:
  void Changed();

 private:
  QImage image_;
};

}  // namespace qm

Q_DECLARE_METATYPE(qm::TColor)
Q_DECLARE_METATYPE(qm::TCursor)
Q_DECLARE_METATYPE(qm::TFontCharset)
