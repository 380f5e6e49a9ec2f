// TCellEditGrid: a string grid whose columns can have their own cell editors, as the
// recipients list needs them: an edit with an ellipsis button that asks the form for a lookup,
// a drop-down list of fixed texts, and check cells that hold "Y" or "N". Cells can show a hint
// of their own.
#pragma once

#if QM_FRAMEWORK_GENERATION >= 2

#include "platform/widgets/Grids.h"

#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStringList>

namespace qm {

// The hint of cell (ACol, ARow): the handler sets the text and whether it is shown.
QM_DECLARE_EVENT(TShowHintCellEvent, QObject*, int, int, QString&, bool&);

class TCellEditGrid : public TStringGrid {
  Q_OBJECT
  Q_PROPERTY(qm::TNotifyEvent OnEditButtonClick READ OnEditButtonClick WRITE SetOnEditButtonClick)
  Q_PROPERTY(qm::TShowHintCellEvent OnShowHintCell READ OnShowHintCell WRITE SetOnShowHintCell)

 public:
  // How the cells of a column are edited.
  enum class TCellEditor { Text, Ellipsis, PickList, Check };

  TCellEditGrid(TComponent* owner, TWinControl* parent);

  // The editor of a column's cells; a pick list offers `items`.
  void SetColumnEditor(int col, TCellEditor editor, const QStringList& items = {});
  TCellEditor ColumnEditor(int col) const { return editors_.value(col, TCellEditor::Text); }
  QStringList PickList(int col) const { return pickLists_.value(col); }

  // Whether a check cell holds "Y".
  bool CellChecked(int col, int row) const;
  // Turns a check cell over ("Y" and "N"), as a click or the space bar does.
  void ToggleCheck(int col, int row);
  // Removes a row below the fixed ones, moving the rows under it up; the only one left is
  // cleared instead.
  void DeleteRow(int row);
  // The hint that cell (col, row) shows; empty for none.
  QString CellHint(int col, int row);
  // The cell editor of this grid's own kinds that is open, or null.
  QWidget* OpenEditor() const;

  TNotifyEvent OnEditButtonClick() const { return onEditButtonClick_; }
  void SetOnEditButtonClick(const TNotifyEvent& handler) { onEditButtonClick_ = handler; }
  TShowHintCellEvent OnShowHintCell() const { return onShowHintCell_; }
  void SetOnShowHintCell(const TShowHintCellEvent& handler) { onShowHintCell_ = handler; }

  // The space bar turns a check cell over.
  void KeyDown(int& key, TShiftState shift) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class EditorDelegate;
  friend class EditorDelegate;

  // The open editor changed the cell's text.
  void EditorChanged(int col, int row, const QString& text);
  void EditorOpened(QWidget* editor, const QModelIndex& index);
  // Brings the open editor up to date with its cell, changed from elsewhere.
  void RefreshEditor(const QModelIndex& topLeft, const QModelIndex& bottomRight);
  void CloseEditor();
  // The focus that reaches the grid goes on into the editor of the current cell, if one is
  // open (an editor opened while the grid had no focus does not have it).
  void FocusCellEditor();
  bool IsCheckCell(int col, int row) const;

  EditorDelegate* delegate_;
  QHash<int, TCellEditor> editors_;
  QHash<int, QStringList> pickLists_;
  QPointer<QWidget> editor_;
  QPersistentModelIndex editorIndex_;
  TNotifyEvent onEditButtonClick_;
  TShowHintCellEvent onShowHintCell_;
};

}  // namespace qm

Q_DECLARE_METATYPE(qm::TShowHintCellEvent)

#endif  // QM_FRAMEWORK_GENERATION >= 2
