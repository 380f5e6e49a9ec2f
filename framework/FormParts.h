// Helpers with which the framework's forms create their components in code (MakePart and
// MakeBarePanel are controls/Parts.h): labels, radio buttons and spin edits with their settings.
#pragma once

#include "controls/Parts.h"
#include "controls/QmRadioButton.h"
#include "controls/QmSpin.h"
#include "platform/widgets/Spin.h"
#include "platform/widgets/StdCtrls.h"

namespace qm {

// A label with its caption.
inline TLabel* MakeLabel(TComponent* owner, TWinControl* parent, const char* name,
                         const char* caption) {
  auto* label = MakePart<TLabel>(owner, parent, name);
  label->SetCaption(QString::fromUtf8(caption));
  return label;
}

// A radio button (the framework's own) with its caption and hint.
inline TQmRadioButton* MakeRadio(TComponent* owner, TWinControl* parent, const char* name,
                               const char* caption, const char* hint = "") {
  auto* radio = MakePart<TQmRadioButton>(owner, parent, name);
  radio->SetCaption(QString::fromUtf8(caption));
  radio->SetHint(QString::fromUtf8(hint));
  return radio;
}

// A spin edit (the framework's own) with its range and value.
inline TQmSpinEdit* MakeSpin(TComponent* owner, TWinControl* parent, const char* name, int min,
                           int max, int value) {
  auto* edit = MakePart<TQmSpinEdit>(owner, parent, name);
  edit->SetMinValue(min);
  edit->SetMaxValue(max);
  edit->SetValue(value);
  return edit;
}

}  // namespace qm
