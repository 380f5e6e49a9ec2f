// Helpers with which controls and forms create their parts in code, as a form designer would
// have declared them: named, owned, placed on a parent.
#pragma once

#include "platform/widgets/Component.h"
#include "platform/widgets/ExtCtrls.h"

#include <QLatin1String>

namespace qm {

class TWinControl;

// A control named `name`, owned by `owner` and placed on `parent`.
template <class T>
T* MakePart(TComponent* owner, TWinControl* parent, const char* name) {
  auto* component = new T(owner, parent);
  component->SetName(QLatin1String(name));
  return component;
}

// A non-visual component named `name`, owned by `owner`.
template <class T>
T* MakePart(TComponent* owner, const char* name) {
  auto* component = new T(owner);
  component->SetName(QLatin1String(name));
  return component;
}

// A panel without bevel or caption that only holds other controls.
inline TPanel* MakeBarePanel(TComponent* owner, TWinControl* parent, const char* name) {
  auto* panel = MakePart<TPanel>(owner, parent, name);
  panel->SetBevelOuter(bvNone);
  panel->SetCaption(QString());
  return panel;
}

}  // namespace qm
