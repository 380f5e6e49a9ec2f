// TBitCheckBox: a check box drawn entirely by the control from three exchangeable images
// (checked, grayed, unchecked), with its caption beside the image.
#pragma once

#include "platform/widgets/Controls.h"

class QPainter;

namespace qm {

// Fills `bitmap` with the module's check box image "CHECKED", "GRAYED" or "UNCHECKED"
// (19 x 14 pixels, 16 colours, the bottom-left pixel's colour transparent); false for any
// other name.
bool LoadCheckBoxImage(TBitmap* bitmap, const QString& name);

// Presses and releases the left mouse button on `control` at `at` (client coordinates), as
// the mouse would: the control reacts as to a user's click.
void PressAndRelease(QWidget* control, const QPoint& at);

class TBitCheckBox : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(qm::TAlignment Alignment READ Alignment WRITE SetAlignment)
  Q_PROPERTY(bool AllowGrayed READ AllowGrayed WRITE SetAllowGrayed)
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
  Q_PROPERTY(qm::TBitmap* CheckedGlyph READ CheckedGlyph WRITE SetCheckedGlyph)
  Q_PROPERTY(int CheckedNumGlyphs READ CheckedNumGlyphs WRITE SetCheckedNumGlyphs)
  Q_PROPERTY(qm::TColor Color READ Color WRITE SetColor)
  Q_PROPERTY(bool Ctl3D READ Ctl3D WRITE SetCtl3D)
  Q_PROPERTY(qm::TFont* Font READ Font WRITE SetFont)
  Q_PROPERTY(qm::TBitmap* GrayedGlyph READ GrayedGlyph WRITE SetGrayedGlyph)
  Q_PROPERTY(int GrayedNumGlyphs READ GrayedNumGlyphs WRITE SetGrayedNumGlyphs)
  Q_PROPERTY(bool ParentColor READ ParentColor WRITE SetParentColor)
  Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
  Q_PROPERTY(qm::TCheckBoxState State READ State WRITE SetState)
  Q_PROPERTY(qm::TBitmap* UncheckedGlyph READ UncheckedGlyph WRITE SetUncheckedGlyph)
  Q_PROPERTY(int UncheckedNumGlyphs READ UncheckedNumGlyphs WRITE SetUncheckedNumGlyphs)
  Q_PROPERTY(qm::TNotifyEvent OnClick READ OnClick WRITE SetOnClick)
  Q_PROPERTY(qm::TNotifyEvent OnDblClick READ OnDblClick WRITE SetOnDblClick)

 public:
  TBitCheckBox(TComponent* owner, TWinControl* parent);

  TCheckBoxState State() const { return state_; }
  void SetState(TCheckBoxState value);
  bool Checked() const { return state_ == cbChecked; }
  void SetChecked(bool value) { SetState(value ? cbChecked : cbUnchecked); }
  bool AllowGrayed() const { return allowGrayed_; }
  void SetAllowGrayed(bool value) { allowGrayed_ = value; }
  // taRightJustify: image at the left, caption right of it; otherwise caption at the left,
  // image at the right edge.
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  bool Ctl3D() const { return ctl3D_; }
  void SetCtl3D(bool value);

  // The image of each state. Assigning copies the bitmap (none or an empty one: the module's
  // image again); a width holding the height a whole number of times, or at least twice, sets
  // the number of images.
  TBitmap* CheckedGlyph() const { return glyphs_[cbChecked]; }
  void SetCheckedGlyph(TBitmap* glyph) { SetGlyph(cbChecked, glyph); }
  TBitmap* GrayedGlyph() const { return glyphs_[cbGrayed]; }
  void SetGrayedGlyph(TBitmap* glyph) { SetGlyph(cbGrayed, glyph); }
  TBitmap* UncheckedGlyph() const { return glyphs_[cbUnchecked]; }
  void SetUncheckedGlyph(TBitmap* glyph) { SetGlyph(cbUnchecked, glyph); }
  // Images side by side, 1 or 2: the first for the enabled box, the second for the disabled.
  int CheckedNumGlyphs() const { return numGlyphs_[cbChecked]; }
  void SetCheckedNumGlyphs(int value) { SetNumGlyphs(cbChecked, value); }
  int GrayedNumGlyphs() const { return numGlyphs_[cbGrayed]; }
  void SetGrayedNumGlyphs(int value) { SetNumGlyphs(cbGrayed, value); }
  int UncheckedNumGlyphs() const { return numGlyphs_[cbUnchecked]; }
  void SetUncheckedNumGlyphs(int value) { SetNumGlyphs(cbUnchecked, value); }

  // Unchecked -> grayed (when allowed) or checked; checked -> unchecked; grayed -> checked.
  virtual void AdvanceState();
  // A click by mouse or Space: AdvanceState, OnClick, then the box takes the focus.
  void Click() override;
  void SetEnabled(bool value) override;

  // Where the caption and the image are drawn, in client coordinates.
  QRect TextRect() const;
  QRect ImageRect() const;

 protected:
  void TextChanged() override;
  void FontChanged() override;
  void ColorChanged() override;
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void SetGlyph(TCheckBoxState state, TBitmap* glyph);
  void SetNumGlyphs(TCheckBoxState state, int value);
  void UpdateAccelerator();
  void DrawCaption(QPainter& painter, const QRect& rect) const;
  TCheckBoxState state_ = cbUnchecked;
  bool allowGrayed_ = false;
  TAlignment alignment_ = taRightJustify;
  bool ctl3D_ = true;
  TBitmap* glyphs_[3];
  int numGlyphs_[3] = {1, 1, 1};
  int accelerator_ = 0;
};

}  // namespace qm
