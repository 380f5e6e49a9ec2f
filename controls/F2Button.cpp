/*
 * Binds a speed button to one control through an event filter. Each move or resize of the control
 * realigns the button, and a click focuses the control and posts a lookup request to the form that
 * owns it. The QPointer members become null when the control is destroyed, so the destructor and
 * Realign stop touching it.
 */
#include "controls/F2Button.h"

#include "platform/widgets/Dialogs.h"

#include <QEvent>

namespace qm {

void RequestLookup(TWinControl* control) {
  if (!control || !control->Owner()) return;
  // Posted, not sent: the form handles the request later from its event queue, with the control's
  // address in the last parameter.
  PostMessage(control->Owner()->Object(), WM_LOOKUP_REQUEST, 0,
              reinterpret_cast<qintptr>(control));
}

TF2Button::TF2Button(TComponent* owner, TWinControl* parent) : TGSpeedButton(owner, parent) {
  SetFlat(true);
  SetGlyphIndex(8);
}

TF2Button::~TF2Button() {
  if (f2Control_) f2Control_->removeEventFilter(this);
}

void TF2Button::SetF2Control(TWinControl* control) {
  if (control == f2Control_) return;
  if (control && Parent()) {
    for (TComponent* c : Parent()->OwnedComponents()) {
      auto* other = qobject_cast<TF2Button*>(c->Object());
      if (other && other != this && other->F2Control() == control) {
        MessageDlg(QStringLiteral("不能同时有两个 F2Button 指到同一个 Edit."), mtError, mbOK);
        return;
      }
    }
  }
  // The filter moves from the old control to the new one, so only one control's events reach the
  // button.
  if (f2Control_) f2Control_->removeEventFilter(this);
  f2Control_ = control;
  watched_ = control;
  if (control) control->installEventFilter(this);
  Realign();
}

bool TF2Button::eventFilter(QObject* watched, QEvent* event) {
  // Compared as an object only: the control may be half destroyed when its last events pass.
  const bool moved = event->type() == QEvent::Move || event->type() == QEvent::Resize;
  if (moved && watched == static_cast<QObject*>(watched_)) Realign();
  return TGSpeedButton::eventFilter(watched, event);
}

void TF2Button::SetAutoAlign(bool value) {
  autoAlign_ = value;
  Realign();
}

void TF2Button::SetGap(int value) {
  value = std::clamp(value, 0, 255);
  if (value == gap_) return;
  gap_ = value;
  Realign();
}

void TF2Button::Realign() {
  if (!f2Control_ || !autoAlign_) return;
  const int size = f2Control_->Height();
  // The side equals the control's height: control left 10, width 100, gap 2 and height 21 give a
  // 21 x 21 button at x 112.
  SetBounds(f2Control_->Left() + f2Control_->Width() + gap_, f2Control_->Top(), size, size);
}

void TF2Button::Click() {
  TGSpeedButton::Click();
  TWinControl* control = f2Control_;
  // Base click first, so OnClick runs even when no lookup follows.
  if (!control || !control->Enabled()) return;
  if (control->CanFocus()) control->SetFocus();
  // A control that would not take the focus gets no lookup request.
  if (control->Focused()) RequestLookup(control);
}

}  // namespace qm
