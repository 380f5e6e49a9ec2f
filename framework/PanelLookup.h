// The lookup window for the parts of a selection panel. A job form calls it from its F2 key
// action when the part asking is one of a panel's: the begin or final edit takes the first
// column of the row the user picks; the list takes every row picked, as rows of its own.
#pragma once

#include "platform/Variant.h"

#include <QString>

namespace qm {

class TfrmBaseGene;
class TSelectPanel;
class TWinControl;

// The panel that `part` (an edit or the list of a selection panel) belongs to, or null.
TSelectPanel* PanelOfPart(TWinControl* part);

// Opens the form's lookup window on `table` and `key` with `parameters` for `part` of `panel`
// and takes what the user picks. Answers whether anything was taken (nothing when the user
// cancelled, picked nothing, or `part` is none of the panel's three lookup parts).
bool LookupIntoPanel(TfrmBaseGene& form, TSelectPanel& panel, TWinControl* part,
                     const QString& table, const QString& key, const Variant& parameters);

}  // namespace qm
