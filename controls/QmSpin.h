// TQmSpinEdit: a spin edit that takes back a sign typed after the first character and keeps
// its change event from the form while it is empty.
#pragma once

#include "platform/widgets/Spin.h"

namespace qm {

class TQmSpinEdit : public TSpinEdit {
  Q_OBJECT

 public:
  TQmSpinEdit(TComponent* owner, TWinControl* parent) : TSpinEdit(owner, parent) {}

 protected:
  // A "+" or "-" anywhere but first removes the last character (the check runs again on the
  // new text); OnChange runs only for a text that is not blank.
  void Change() override;
};

}  // namespace qm
