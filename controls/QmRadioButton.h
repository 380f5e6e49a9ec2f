// TQmRadioButton: a radio button whose round button the platform draws while the control
// draws its caption itself, at an offset that follows the font size.
#pragma once

#include "platform/widgets/Controls.h"

class QRadioButton;

namespace qm {

namespace detail {
class QmRadioFace;
}

class TQmRadioButton : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(qm::TAlignment Alignment READ Alignment WRITE SetAlignment)
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
  Q_PROPERTY(qm::TColor Color READ Color WRITE SetColor)
  Q_PROPERTY(bool Ctl3D READ Ctl3D WRITE SetCtl3D)
  Q_PROPERTY(qm::TFont* Font READ Font WRITE SetFont)
  Q_PROPERTY(bool ParentColor READ ParentColor WRITE SetParentColor)
  Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
  Q_PROPERTY(qm::TNotifyEvent OnClick READ OnClick WRITE SetOnClick)
  Q_PROPERTY(qm::TNotifyEvent OnDblClick READ OnDblClick WRITE SetOnDblClick)

 public:
  TQmRadioButton(TComponent* owner, TWinControl* parent);

  bool Checked() const { return checked_; }
  // Checking unchecks the other TQmRadioButtons of the same parent (not the platform's radio
  // buttons) and runs the click; the button is a tab stop only while checked.
  void SetChecked(bool value);
  // taLeftJustify: the caption left of the button.
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  bool Ctl3D() const { return ctl3D_; }
  void SetCtl3D(bool value);

  // Distance of the caption from the button's side for a font of `points` points.
  static int CaptionOffset(int points);
  // Where the caption is drawn, in client coordinates.
  QRect CaptionRect() const;

  QRadioButton* RadioButton() const;

 protected:
  friend class detail::QmRadioFace;
  // The native button was clicked: it checks the button.
  virtual void NativeClick();
  // Announced after the button became checked.
  virtual void Changed() {}
  // Paints the caption over the native one.
  void PaintCaption(QPainter& painter) const;
  void TextChanged() override;
  bool ClicksDisabled() const { return clicksDisabled_; }
  void SetClicksDisabled(bool value) { clicksDisabled_ = value; }

 private:
  detail::QmRadioFace* face_;
  bool checked_ = false;
  bool ctl3D_ = true;
  bool clicksDisabled_ = false;
  TAlignment alignment_ = taRightJustify;
};

}  // namespace qm
