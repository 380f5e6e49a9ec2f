// String grids: a table of texts whose first rows and columns may be fixed titles.
#pragma once

#include "platform/widgets/Controls.h"

class QTableWidget;

namespace qm {

// CanSelect may be set to false to keep the current cell.
QM_DECLARE_EVENT(TSelectCellEvent, QObject*, int, int, bool&);
// The text of cell (ACol, ARow) was edited to Value.
QM_DECLARE_EVENT(TSetEditEvent, QObject*, int, int, const QString&);
// The in-place editor opens on cell (ACol, ARow) with Value, which the handler may change.
QM_DECLARE_EVENT(TGetEditEvent, QObject*, int, int, QString&);

// A grid of texts. Fixed rows and columns are ordinary cells drawn in FixedColor that cannot
// be edited or made current by the user; they scroll with the others. The current cell (Col,
// Row) is the selection (its whole row with goRowSelect). Moving the current cell, by the user
// or by the program, asks OnSelectCell first. With goEditing the current cell is edited in
// place; the cell takes the text as it is typed (OnSetEditText follows each change).
class TStringGrid : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(qm::TAlign Align READ Align WRITE SetAlign)
  Q_PROPERTY(qm::TColor Color READ Color WRITE SetColor)
  Q_PROPERTY(qm::TFont* Font READ Font WRITE SetFont)
  Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
  Q_PROPERTY(int ColCount READ ColCount WRITE SetColCount)
  Q_PROPERTY(int RowCount READ RowCount WRITE SetRowCount)
  Q_PROPERTY(int FixedCols READ FixedCols WRITE SetFixedCols)
  Q_PROPERTY(int FixedRows READ FixedRows WRITE SetFixedRows)
  Q_PROPERTY(qm::TColor FixedColor READ FixedColor WRITE SetFixedColor)
  Q_PROPERTY(int DefaultColWidth READ DefaultColWidth WRITE SetDefaultColWidth)
  Q_PROPERTY(int DefaultRowHeight READ DefaultRowHeight WRITE SetDefaultRowHeight)
  Q_PROPERTY(qm::TGridOptions Options READ Options WRITE SetOptions)
  Q_PROPERTY(qm::TScrollStyle ScrollBars READ ScrollBars WRITE SetScrollBars)
  Q_PROPERTY(qm::TNotifyEvent OnClick READ OnClick WRITE SetOnClick)
  Q_PROPERTY(qm::TNotifyEvent OnDblClick READ OnDblClick WRITE SetOnDblClick)
  Q_PROPERTY(qm::TSelectCellEvent OnSelectCell READ OnSelectCell WRITE SetOnSelectCell)
  Q_PROPERTY(qm::TSetEditEvent OnSetEditText READ OnSetEditText WRITE SetOnSetEditText)
  Q_PROPERTY(qm::TGetEditEvent OnGetEditText READ OnGetEditText WRITE SetOnGetEditText)

 public:
  TStringGrid(TComponent* owner, TWinControl* parent);
  ~TStringGrid() override;

  // Cell texts; outside the grid they read empty and are not stored. Cells are kept when the
  // grid grows and lost with the rows or columns that it drops.
  QString Cells(int col, int row) const;
  void SetCells(int col, int row, const QString& text);

  // The current cell. Setting it asks OnSelectCell; outside the grid raises EInvalidOperation.
  int Col() const { return col_; }
  void SetCol(int value);
  int Row() const { return row_; }
  void SetRow(int value);

  // At least 1; fixed counts shrink to stay below them.
  int ColCount() const;
  void SetColCount(int value);
  int RowCount() const;
  void SetRowCount(int value);
  // Below ColCount (RowCount); other values raise EInvalidOperation.
  int FixedCols() const { return fixedCols_; }
  void SetFixedCols(int value);
  int FixedRows() const { return fixedRows_; }
  void SetFixedRows(int value);
  TColor FixedColor() const { return fixedColor_; }
  void SetFixedColor(TColor value);
  // Setting a default size gives every column (row) that size.
  int DefaultColWidth() const { return defaultColWidth_; }
  void SetDefaultColWidth(int value);
  int DefaultRowHeight() const { return defaultRowHeight_; }
  void SetDefaultRowHeight(int value);
  int ColWidths(int col) const;
  void SetColWidths(int col, int width);
  int RowHeights(int row) const;
  void SetRowHeights(int row, int height);
  TGridOptions Options() const { return options_; }
  void SetOptions(TGridOptions value);
  TScrollStyle ScrollBars() const { return scrollBars_; }
  void SetScrollBars(TScrollStyle value);

  // Whether the in-place editor is open; opening it needs goEditing without goRowSelect.
  bool EditorMode() const;
  void SetEditorMode(bool value);
  // Whether (col, row) lies in the fixed rows or columns.
  bool IsFixed(int col, int row) const { return col < fixedCols_ || row < fixedRows_; }

  TSelectCellEvent OnSelectCell() const { return onSelectCell_; }
  void SetOnSelectCell(const TSelectCellEvent& handler) { onSelectCell_ = handler; }
  TSetEditEvent OnSetEditText() const { return onSetEditText_; }
  void SetOnSetEditText(const TSetEditEvent& handler) { onSetEditText_ = handler; }
  TGetEditEvent OnGetEditText() const { return onGetEditText_; }
  void SetOnGetEditText(const TGetEditEvent& handler) { onGetEditText_ = handler; }

  // With goTabs, Tab and Shift+Tab move to the next and previous cell (wrapping through the
  // rows and back to the first cell) instead of leaving the grid.
  void KeyDown(int& key, TShiftState shift) override;

  QTableWidget* TableWidget() const;

 protected:
  // Asks OnSelectCell whether (col, row) may become the current cell.
  virtual bool SelectCell(int col, int row);
  // The text of the in-place editor changed the cell (OnSetEditText).
  virtual void SetEditText(int col, int row, const QString& value);
  // The text that the in-place editor starts with (OnGetEditText, from the cell).
  virtual QString GetEditText(int col, int row);
  bool CanEditShow() const;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Face;
  class Delegate;
  class Selection;

  void UserMove(int col, int row);
  void MoveTo(int col, int row);
  void SyncCurrent();
  void SelectCurrent();
  void ClampCurrent();
  void TabMove(bool back);
  void StoreCell(int col, int row, const QString& text);
  void EditorTextChanged(int col, int row, const QString& text);
  void ApplyEditTriggers();

  Face* face_;
  Delegate* delegate_;
  Selection* selection_;
  int col_ = 1;
  int row_ = 1;
  int fixedCols_ = 1;
  int fixedRows_ = 1;
  TColor fixedColor_ = clBtnFace;
  int defaultColWidth_ = 64;
  int defaultRowHeight_ = 24;
  TGridOptions options_ = TGridOptions(goFixedVertLine) | goFixedHorzLine | goVertLine |
                          goHorzLine | goRangeSelect;
  TScrollStyle scrollBars_ = ssBoth;
  int moving_ = 0;  // the control itself moves the face's current cell or selection
  TSelectCellEvent onSelectCell_;
  TSetEditEvent onSetEditText_;
  TGetEditEvent onGetEditText_;
};

// Registers the handler types of the grids with the property layer (done by the constructor).
void RegisterGridsEvents();

}  // namespace qm

Q_DECLARE_METATYPE(qm::TSelectCellEvent)
Q_DECLARE_METATYPE(qm::TSetEditEvent)
Q_DECLARE_METATYPE(qm::TGetEditEvent)
