/*
 * Pairs a control with a native QRadioButton face. The face's clicks go to NativeClick and so to
 * SetChecked, which keeps one TQmRadioButton per parent checked. The face's painting is overlaid
 * with the control's own caption. Exclusivity, tab stop and click notification live in the
 * control, not in the face.
 */
#include "controls/QmRadioButton.h"

#include <QEvent>
#include <QPainter>
#include <QRadioButton>

namespace qm::detail {

// The native round button; the control checks it, draws the caption over it, and keeps its
// accelerator to focusing.
class QmRadioFace final : public QRadioButton {
 public:
  // Native auto-exclusivity is off because SetChecked unchecks the siblings itself.
  explicit QmRadioFace(TQmRadioButton* owner) : owner_(owner) { setAutoExclusive(false); }

 protected:
  // Replaces the native toggle: a click only checks, so clicking a checked button leaves it
  // checked.
  void nextCheckState() override { owner_->NativeClick(); }

  bool event(QEvent* event) override {
    switch (event->type()) {
      case QEvent::Shortcut:
        if (owner_->CanFocus()) owner_->SetFocus();
        return true;
      case QEvent::MouseButtonDblClick:
        owner_->OnDblClick()(owner_);
        return true;
      default: return QRadioButton::event(event);
    }
  }

  void paintEvent(QPaintEvent* event) override {
    // The caption is painted after the native paint, so it lies on top.
    QRadioButton::paintEvent(event);
    QPainter painter(this);
    owner_->PaintCaption(painter);
  }

 private:
  TQmRadioButton* owner_;
};

}  // namespace qm::detail

namespace qm {

TQmRadioButton::TQmRadioButton(TComponent* owner, TWinControl* parent)
    : TWinControl(owner, parent), face_(new detail::QmRadioFace(this)) {
  SetFace(face_);
  SetBounds(0, 0, 113, 17);
}

QRadioButton* TQmRadioButton::RadioButton() const { return face_; }

void TQmRadioButton::SetChecked(bool value) {
  if (value == checked_) return;
  // checked_ is set before the siblings are unchecked. Each sibling returns at the early test or
  // before its own loop, so the recursion ends there.
  checked_ = value;
  SetTabStop(value);
  face_->setChecked(value);
  if (!value) return;
  if (Parent())
    for (TControl* control : Parent()->Controls())
      if (auto* sibling = qobject_cast<TQmRadioButton*>(control); sibling && sibling != this)
        sibling->SetChecked(false);
  Changed();
  // Unchecking runs neither Changed nor Click; ClicksDisabled suppresses only Click.
  if (!clicksDisabled_) Click();
}

void TQmRadioButton::NativeClick() { SetChecked(true); }

void TQmRadioButton::SetAlignment(TAlignment value) {
  alignment_ = value;
  // Right-to-left layout moves the native indicator to the right side.
  face_->setLayoutDirection(value == taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
  face_->update();
}

void TQmRadioButton::SetCtl3D(bool value) {
  ctl3D_ = value;
  face_->update();
}

void TQmRadioButton::TextChanged() {
  face_->setText(Caption());
  face_->update();
}

int TQmRadioButton::CaptionOffset(int points) {
  struct Step {
    int upTo, offset;
  };
  // The first step whose limit holds the size wins: 9 points give 19 and 16 points give 20. Sizes
  // below 1 or above 80 give 44.
  static constexpr Step kSteps[] = {{8, 17},  {15, 19}, {17, 20}, {23, 21}, {29, 23}, {35, 25},
                                    {41, 27}, {43, 29}, {60, 31}, {80, 39}};
  if (points < 1) return 44;
  for (const Step& step : kSteps)
    if (points <= step.upTo) return step.offset;
  return 44;
}

QRect TQmRadioButton::CaptionRect() const {
  const int offset = CaptionOffset(Font()->Size());
  // Mirrored when the caption stands left of the button.
  return alignment_ == taLeftJustify ? rect().adjusted(0, 0, -offset, 0)
                                     : rect().adjusted(offset, 0, 0, 0);
}

void TQmRadioButton::PaintCaption(QPainter& painter) const {
  const QRect text = CaptionRect();
  // The fill reaches 4 pixels past the caption rect to cover the native caption beneath it.
  painter.fillRect(text.adjusted(-4, -4, 4, 4), ToQColor(Color()));
  painter.setFont(font());
  // A disabled button draws its caption in clGrayText instead of the font colour.
  painter.setPen(isEnabled() ? ToQColor(Font()->Color()) : ToQColor(clGrayText));
  const Qt::Alignment side = alignment_ == taLeftJustify ? Qt::AlignRight : Qt::AlignLeft;
  painter.drawText(text, side | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic,
                   Caption());
}

}  // namespace qm
