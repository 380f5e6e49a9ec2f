// Access to a selection panel's parts by name, for the job form's option handling: the panel
// class is recognised by name so that the form works with any panel that publishes its parts
// as owned components ("edBegin", "edFinal", "ListBox") and its "Style" and "UserChoice".
#pragma once

#include "platform/widgets/Controls.h"
#include "platform/widgets/Properties.h"

namespace qm {

inline bool IsSelectPanel(const QObject* object) { return InheritsFrom(object, "TSelectPanel"); }

// A part of a selection panel by its name; null when the panel has none.
inline TWinControl* PanelPart(QObject* panel, const char* part) {
  TComponent* owner = ComponentOf(panel);
  TComponent* c = owner ? owner->FindComponent(QLatin1String(part)) : nullptr;
  return c ? qobject_cast<TWinControl*>(c->Object()) : nullptr;
}

// The panel's style name ("sp_Range", "sp_Discrete", "sp_UserChoice").
inline QString PanelStyle(QObject* panel) {
  const auto info = GetPropInfo(panel, QStringLiteral("Style"));
  return info ? GetPropText(panel, *info) : QString();
}

// Range entry: range style, or user-choice style with the user's choice on.
inline bool PanelTakesRange(QObject* panel) {
  const QString style = PanelStyle(panel);
  return style == QLatin1String("sp_Range") ||
         (style == QLatin1String("sp_UserChoice") &&
          GetOrdPropByName(panel, QStringLiteral("UserChoice")) != 0);
}

}  // namespace qm
