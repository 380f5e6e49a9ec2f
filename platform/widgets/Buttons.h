// Buttons with glyphs: speed buttons (tool-bar buttons that paint themselves, optionally
// grouped like radio buttons) and bit buttons (push buttons with a glyph and a kind).
//
// A glyph is a bitmap holding NumGlyphs equal images side by side: up, disabled, down (while
// pressed) and down (held down by the group). Pixels of the glyph's transparent colour, the
// colour of its bottom-left pixel, are not drawn.
#pragma once

#include "platform/widgets/StdCtrls.h"

#include <QImage>

namespace qm {

// Image `index` (from 0) of a glyph holding `numGlyphs` images, its transparent colour left
// out; a null image when the glyph is empty.
QImage GlyphImage(const TBitmap& glyph, int numGlyphs, int index);

// A button drawn by itself that never takes the focus. With a GroupIndex, pressing it keeps it
// down and releases the other buttons of the group on the same parent; AllowAllUp lets the
// last one of a group be released too.
class TSpeedButton : public TControl {
  Q_OBJECT
  Q_PROPERTY(bool AllowAllUp READ AllowAllUp WRITE SetAllowAllUp)
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(bool Down READ Down WRITE SetDown)
  Q_PROPERTY(bool Flat READ Flat WRITE SetFlat)
  Q_PROPERTY(qm::TFont* Font READ Font WRITE SetFont)
  Q_PROPERTY(qm::TBitmap* Glyph READ Glyph WRITE SetGlyph)
  Q_PROPERTY(int GroupIndex READ GroupIndex WRITE SetGroupIndex)
  Q_PROPERTY(qm::TButtonLayout Layout READ Layout WRITE SetLayout)
  Q_PROPERTY(int Margin READ Margin WRITE SetMargin)
  Q_PROPERTY(int NumGlyphs READ NumGlyphs WRITE SetNumGlyphs)
  Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
  Q_PROPERTY(int Spacing READ Spacing WRITE SetSpacing)
  Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
  Q_PROPERTY(qm::TNotifyEvent OnClick READ OnClick WRITE SetOnClick)
  Q_PROPERTY(qm::TNotifyEvent OnDblClick READ OnDblClick WRITE SetOnDblClick)

 public:
  TSpeedButton(TComponent* owner, TWinControl* parent);

  TBitmap* Glyph() const { return glyph_; }
  // Copies the bitmap; a glyph whose width is 1 to 4 times its height sets NumGlyphs.
  void SetGlyph(TBitmap* glyph);
  int NumGlyphs() const { return numGlyphs_; }
  void SetNumGlyphs(int value);
  bool Down() const { return down_; }
  // Only grouped buttons go down; a down button goes up only when AllowAllUp is set.
  void SetDown(bool value);
  int GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int value);
  // Shared by the whole group.
  bool AllowAllUp() const { return allowAllUp_; }
  void SetAllowAllUp(bool value);
  bool Flat() const { return flat_; }
  void SetFlat(bool value);
  TButtonLayout Layout() const { return layout_; }
  void SetLayout(TButtonLayout value);
  // -1: glyph and caption centred.
  int Margin() const { return margin_; }
  void SetMargin(int value);
  // -1: the caption centred in the room beside the glyph.
  int Spacing() const { return spacing_; }
  void SetSpacing(int value);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);

 protected:
  void TextChanged() override { update(); }
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  enum class State { Up, Down, Exclusive };
  void UpdateExclusive();
  void GlyphChanged();
  int GlyphIndex() const;
  TBitmap* glyph_;
  int numGlyphs_ = 1;
  bool down_ = false;
  int groupIndex_ = 0;
  bool allowAllUp_ = false;
  bool flat_ = false;
  TButtonLayout layout_ = blGlyphLeft;
  int margin_ = -1;
  int spacing_ = 4;
  bool transparent_ = true;
  State state_ = State::Up;
  bool dragging_ = false;
  bool mouseInside_ = false;
};

// A push button with a glyph. A Kind other than bkCustom gives the button the kind's caption,
// modal result, default or cancel role and standard image; changing any of them makes the
// kind read bkCustom again. bkClose closes the form on a click.
class TBitBtn : public TButton {
  Q_OBJECT
  Q_PROPERTY(qm::TBitmap* Glyph READ Glyph WRITE SetGlyph)
  Q_PROPERTY(qm::TBitBtnKind Kind READ Kind WRITE SetKind)
  Q_PROPERTY(qm::TButtonLayout Layout READ Layout WRITE SetLayout)
  Q_PROPERTY(int Margin READ Margin WRITE SetMargin)
  Q_PROPERTY(int NumGlyphs READ NumGlyphs WRITE SetNumGlyphs)
  Q_PROPERTY(int Spacing READ Spacing WRITE SetSpacing)

 public:
  TBitBtn(TComponent* owner, TWinControl* parent);

  TBitmap* Glyph() const { return glyph_; }
  void SetGlyph(TBitmap* glyph);
  int NumGlyphs() const { return numGlyphs_; }
  void SetNumGlyphs(int value);
  TBitBtnKind Kind() const;
  void SetKind(TBitBtnKind kind);
  TButtonLayout Layout() const { return layout_; }
  void SetLayout(TButtonLayout value);
  int Margin() const { return margin_; }
  void SetMargin(int value);
  int Spacing() const { return spacing_; }
  void SetSpacing(int value);
  void Click() override;

  // The image the button shows in its present state (its own glyph, else the kind's).
  QImage ShownGlyph() const;

 private:
  void GlyphChanged();
  void Paint(QPainter& painter, bool down) const;
  TBitmap* glyph_;
  int numGlyphs_ = 1;
  TBitBtnKind kind_ = bkCustom;
  TButtonLayout layout_ = blGlyphLeft;
  int margin_ = -1;
  int spacing_ = 4;
};

}  // namespace qm
