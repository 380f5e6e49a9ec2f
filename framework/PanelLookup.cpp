/*
 * Finds the selection panel a control sits in and fills one of its parts from the form's lookup
 * window. LookupIntoPanel accepts only the panel's begin edit, final edit or list. An edit takes
 * the first cell of the answer. The list takes every answered row, turned into text cells by
 * RowTexts.
 */
#include "framework/PanelLookup.h"

#include "controls/SelectPnl.h"
#include "framework/BaseGene.h"

#include <vector>

namespace qm {

namespace {

// A row that is not an array becomes a single text, so a one-column answer still gives the list
// one cell per row.
QStringList RowTexts(const Variant& row) {
  QStringList texts;
  if (!row.IsArray()) {
    texts << VarToStr(row);
    return texts;
  }
  for (int i = 0; i < row.CellCount(); ++i) texts << VarToStr(row.Cell(i));
  return texts;
}

}  // namespace

TSelectPanel* PanelOfPart(TWinControl* part) {
  // The walk starts at the part's parent, so a panel is never its own part; a null part gives
  // null.
  for (QObject* up = part ? part->parent() : nullptr; up; up = up->parent())
    if (auto* panel = qobject_cast<TSelectPanel*>(up)) return panel;
  return nullptr;
}

bool LookupIntoPanel(TfrmBaseGene& form, TSelectPanel& panel, TWinControl* part,
                     const QString& table, const QString& key, const Variant& parameters) {
  const bool list = part == panel.ListBox;
  TKivMaskEdit* edit = part == panel.edBegin   ? panel.edBegin
                       : part == panel.edFinal ? panel.edFinal
                                               : nullptr;
  if (!list && !edit) return false;
  Variant answer;
  // The list flag goes to the window; only an edit passes its trimmed text, while the list passes
  // an empty one.
  form.ShowLookupWindow(table, key, parameters, answer, list,
                        edit ? edit->GetText().trimmed() : QString());
  // A cancelled or empty answer leaves the part untouched and answers false.
  if (!answer.IsArray() || answer.CellCount() == 0) return false;
  if (edit) {
    edit->SetText(VarToStr(answer.Cell(0)));
    return true;
  }
  std::vector<QStringList> rows;
  for (int i = 0; i < answer.CellCount(); ++i) rows.push_back(RowTexts(answer.Cell(i)));
  // The answer is whatever the list's AddRows reports.
  return panel.ListBox->AddRows(rows);
}

}  // namespace qm
