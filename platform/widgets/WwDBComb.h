// The combo boxes of the data-aware component pack the job forms were designed with. Language
// packages treat them apart from the plain combo box; the data link of the pack (DataSource,
// DataField) has no counterpart here, so they behave as combo boxes.
#pragma once

#include "platform/widgets/StdCtrls.h"

namespace qm {

class TwwDBCustomComboBox : public TCustomComboBox {
  Q_OBJECT

 public:
  TwwDBCustomComboBox(TComponent* owner, TWinControl* parent) : TCustomComboBox(owner, parent) {}
};

class TwwDBComboBox : public TwwDBCustomComboBox {
  Q_OBJECT

 public:
  TwwDBComboBox(TComponent* owner, TWinControl* parent) : TwwDBCustomComboBox(owner, parent) {}
};

}  // namespace qm
