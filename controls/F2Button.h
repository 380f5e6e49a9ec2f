// TF2Button: a lookup button bound to one input control. It places itself next to that
// control and, when clicked, asks the control's form to open the lookup for it, as F2 does.
#pragma once

#include "controls/GSpdBtn.h"

#include <QPointer>

namespace qm {

// The message a control's form receives for a lookup request (user messages + 10); the
// control travels in the second parameter.
inline constexpr unsigned WM_LOOKUP_REQUEST = WM_USER + 10;
// Posts the lookup request for `control` to the form that owns it.
void RequestLookup(TWinControl* control);

class TF2Button : public TGSpeedButton {
  Q_OBJECT
  Q_PROPERTY(qm::TWinControl* F2Control READ F2Control WRITE SetF2Control)
  Q_PROPERTY(bool AutoAlign READ AutoAlign WRITE SetAutoAlign)
  Q_PROPERTY(int Gap READ Gap WRITE SetGap)

 public:
  TF2Button(TComponent* owner, TWinControl* parent);
  ~TF2Button() override;

  TWinControl* F2Control() const { return f2Control_; }
  // Binds the button; a control that another TF2Button of the same parent points to is
  // refused with an error box.
  void SetF2Control(TWinControl* control);
  bool AutoAlign() const { return autoAlign_; }
  void SetAutoAlign(bool value);
  int Gap() const { return gap_; }
  void SetGap(int value);
  // Square, directly right of the control, when AutoAlign is set; it runs again whenever the
  // control moves or changes its size.
  void Realign();
  // The ordinary click, then the lookup request for the bound control.
  void Click() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<TWinControl> f2Control_;
  QPointer<QObject> watched_;  // the bound control, as the object whose events are watched
  bool autoAlign_ = true;
  int gap_ = 2;
};

}  // namespace qm
