// Helpers with which the framework's forms create their components in code, as a form
// designer would have declared them: named, owned by the form, placed on a parent.
#pragma once

#include "platform/widgets/Component.h"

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

}  // namespace qm
