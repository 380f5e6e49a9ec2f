/*
 * Implements the string grid on top of a Qt table widget. The grid keeps its own current cell
 * (col_, row_), fixed counts and options, and three nested helpers route Qt's behaviour back
 * through it. A user move reaches the Selection model's setCurrentIndex, which hands it to
 * UserMove. UserMove asks SelectCell, and MoveTo then updates col_/row_ and pushes them back to
 * the view through SyncCurrent, with moving_ raised so Selection lets the grid's own changes
 * through. Editing runs through the Delegate: each typed change is stored in the cell and reported
 * through SetEditText.
 */
#include "platform/widgets/Grids.h"

#include "platform/Errors.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <algorithm>

namespace qm {

namespace {

// Raised by the setters that take a column or row index outside the grid, and by negative fixed
// counts.
EInvalidOperation OutOfRange() {
  return EInvalidOperation(QStringLiteral("Grid index out of range"));
}

// A shown bar appears only when the content overflows; a hidden bar never appears.
Qt::ScrollBarPolicy Policy(bool shown) {
  return shown ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
}

}  // namespace

void RegisterGridsEvents() {
  // The function-local static runs the registrations once per process however many grids are
  // built, and C++ makes its initialisation thread-safe.
  static const bool done = [] {
    RegisterEventType<TSelectCellEvent>();
    RegisterEventType<TSetEditEvent>();
    RegisterEventType<TGetEditEvent>();
    return true;
  }();
  Q_UNUSED(done);
}

// The grid's Qt widget: cells are edited in place only when the grid allows it.
class TStringGrid::Face final : public QTableWidget {
 public:
  explicit Face(TStringGrid* grid) : grid_(grid) {}
  using QTableWidget::edit;
  // True while an in-place editor is open on the view.
  bool Editing() const { return state() == EditingState; }

 protected:
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override {
    // asked is true only for triggers the view is set to honour; any other call, a call while
    // already editing, or an invalid index goes to Qt unchanged, and Qt applies its own checks.
    const bool asked = trigger == AllEditTriggers || (editTriggers() & trigger);
    if (!asked || Editing() || !index.isValid()) return QTableWidget::edit(index, trigger, event);
    // A matching trigger is still refused when the options forbid editing or the cell is fixed,
    // e.g. a double-click on (0, 2) with one fixed column returns false.
    if (!grid_->CanEditShow() || grid_->IsFixed(index.column(), index.row())) return false;
    return QTableWidget::edit(index, trigger, event);
  }

 private:
  TStringGrid* grid_;
};

// Keeps the face's selection equal to the grid's current cell (or row) and turns the user's
// moves of the current cell into requests to the grid.
class TStringGrid::Selection final : public QItemSelectionModel {
 public:
  Selection(QAbstractItemModel* model, TStringGrid* grid)
      : QItemSelectionModel(model, grid), grid_(grid) {}
  using QItemSelectionModel::select;

  // The grid is going: the face, destroyed after it, gets the plain selection from now on.
  void Release() { grid_ = nullptr; }

  // Qt calls this for clicks and arrow keys. Unless the grid itself is moving (moving_ non-zero)
  // or has been released, the move becomes a UserMove request instead, so OnSelectCell can veto it
  // and UserMove resynchronises the view either way.
  void setCurrentIndex(const QModelIndex& index, SelectionFlags command) override {
    if (!grid_ || grid_->moving_ || !index.isValid())
      QItemSelectionModel::setCurrentIndex(index, command);
    else
      grid_->UserMove(index.column(), index.row());
  }
  // Any selection the view makes on its own is replaced by the grid's current cell or row, so a
  // drag or a Ctrl-click cannot widen it.
  void select(const QItemSelection& selection, SelectionFlags command) override {
    if (!grid_ || grid_->moving_) QItemSelectionModel::select(selection, command);
    else grid_->SelectCurrent();
  }

 private:
  TStringGrid* grid_;
};

// Draws fixed cells as titles and hands the in-place editor's text to the grid.
class TStringGrid::Delegate final : public QStyledItemDelegate {
 public:
  explicit Delegate(TStringGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}
  // These describe the last editor created; the QPointer becomes null once Qt deletes that editor,
  // which is how SetCells and SetEditorMode tell whether one is alive.
  QPointer<QLineEdit> Editor;
  int EditCol = -1;
  int EditRow = -1;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    if (grid_->IsFixed(index.column(), index.row())) return PaintFixed(painter, option, index);
    QStyleOptionViewItem shown(option);
    // current is the grid's own current cell, not Qt's current index.
    const bool current = index.column() == grid_->col_ && index.row() == grid_->row_;
    const TGridOptions options = grid_->options_;
    // While the grid has the focus its current cell keeps the cell colours (with the focus
    // frame) unless asked otherwise, as the platform draws it.
    if (current && grid_->face_->hasFocus() && !options.testFlag(goRowSelect) &&
        !options.testFlag(goDrawFocusSelected)) {
      // Dropping the selected state and painting the base colour makes the cell look ordinary
      // apart from the focus frame.
      shown.state &= ~QStyle::State_Selected;
      painter->fillRect(option.rect, option.palette.brush(QPalette::Base));
    }
    QStyledItemDelegate::paint(painter, shown, index);
  }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                        const QModelIndex& index) const override {
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    // createEditor is const in Qt's interface, but the delegate must record which editor is open,
    // hence the cast.
    auto* self = const_cast<Delegate*>(this);
    self->Editor = editor;
    self->EditCol = index.column();
    self->EditRow = index.row();
    const int col = index.column();
    const int row = index.row();
    // The lambda captures the cell by value and uses the grid as its context object, so Qt
    // disconnects it when the grid goes; each keystroke stores the text and raises OnSetEditText.
    connect(editor, &QLineEdit::textEdited, grid_, [grid = grid_, col, row](const QString& text) {
      grid->EditorTextChanged(col, row, text);
    });
    return editor;
  }

  // The editor starts from GetEditText, so OnGetEditText may change what is shown without changing
  // the cell.
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (auto* line = qobject_cast<QLineEdit*>(editor))
      line->setText(grid_->GetEditText(index.column(), index.row()));
  }

  // textEdited has already stored each typed change, so text is passed on here only when it still
  // differs from the cell, and OnSetEditText is not raised twice for the same text.
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (line && line->text() != grid_->Cells(index.column(), index.row()))
      grid_->EditorTextChanged(index.column(), index.row(), line->text());
  }

 private:
  // Fixed cells get a raised look: light top and left edges and dark bottom and right edges over
  // FixedColor, with the text inset two pixels on each side.
  void PaintFixed(QPainter* painter, const QStyleOptionViewItem& option,
                  const QModelIndex& index) const {
    const QRect r = option.rect;
    painter->save();
    painter->fillRect(r, ToQColor(grid_->fixedColor_));
    painter->setPen(option.palette.color(QPalette::Light));
    painter->drawLine(r.topLeft(), r.topRight());
    painter->drawLine(r.topLeft(), r.bottomLeft());
    painter->setPen(option.palette.color(QPalette::Dark));
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->setFont(option.font);
    painter->setPen(option.palette.color(QPalette::ButtonText));
    painter->drawText(r.adjusted(2, 0, -2, 0), static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter),
                      grid_->Cells(index.column(), index.row()));
    painter->restore();
  }

  TStringGrid* grid_;
};

// Starts at five columns and rows, with one fixed of each and the current cell at (1, 1).
TStringGrid::TStringGrid(TComponent* owner, TWinControl* parent)
    : TWinControl(owner, parent), face_(new Face(this)), delegate_(new Delegate(this)),
      selection_(nullptr) {
  RegisterGridsEvents();
  // The headers are hidden because the fixed cells take their role and scroll with the rest.
  face_->horizontalHeader()->hide();
  face_->verticalHeader()->hide();
  for (QHeaderView* header : {face_->horizontalHeader(), face_->verticalHeader()}) {
    // Fixed mode keeps the user from dragging sizes, and a minimum of 1 lets sizes set through the
    // properties go below Qt's default minimum.
    header->setMinimumSectionSize(1);
    header->setSectionResizeMode(QHeaderView::Fixed);
  }
  face_->horizontalHeader()->setDefaultSectionSize(defaultColWidth_);
  face_->verticalHeader()->setDefaultSectionSize(defaultRowHeight_);
  face_->setColumnCount(5);
  face_->setRowCount(5);
  face_->setTabKeyNavigation(false);
  face_->setSelectionMode(QAbstractItemView::SingleSelection);
  face_->setItemDelegate(delegate_);
  // Qt does not delete a replaced selection model, so the view's own model is deleted after
  // Selection takes its place.
  QItemSelectionModel* old = face_->selectionModel();
  selection_ = new Selection(face_->model(), this);
  face_->setSelectionModel(selection_);
  delete old;
  SetFace(face_);
  // The view receives its mouse events on the viewport, so clicks are read there and raised as
  // OnClick and OnDblClick in eventFilter.
  face_->viewport()->installEventFilter(this);
  SetTabStop(true);
  SetColor(clWindow);
  SetBounds(0, 0, 320, 120);
  // Applies the initial options to the face (grid lines, edit triggers), and SyncCurrent then puts
  // Qt's current cell on the grid's.
  SetOptions(options_);
  SyncCurrent();
}

TStringGrid::~TStringGrid() {
  // The face goes after this part of the object (its model resets the selection as it goes);
  // it must not call back into it.
  selection_->Release();
  // The viewport may outlive this part of the object, so its events must no longer reach
  // eventFilter.
  face_->viewport()->removeEventFilter(this);
}

QTableWidget* TStringGrid::TableWidget() const { return face_; }

QString TStringGrid::Cells(int col, int row) const {
  // QTableWidget indexes by (row, column) while the grid takes (col, row); a cell without an item
  // reads as an empty string.
  const QTableWidgetItem* item = face_->item(row, col);
  return item ? item->text() : QString();
}

void TStringGrid::SetCells(int col, int row, const QString& text) {
  StoreCell(col, row, text);
  // An editor open on the same cell is made to show the new text. setText does not emit
  // textEdited, so this does not loop back into EditorTextChanged.
  QLineEdit* editor = delegate_->Editor;
  if (editor && EditorMode() && delegate_->EditCol == col && delegate_->EditRow == row &&
      editor->text() != text)
    editor->setText(text);
}

void TStringGrid::StoreCell(int col, int row, const QString& text) {
  if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) return;
  QTableWidgetItem* item = face_->item(row, col);
  if (!item) {
    // Empty text on a cell without an item creates nothing.
    if (text.isEmpty()) return;
    item = new QTableWidgetItem;
    face_->setItem(row, col, item);
  }
  item->setText(text);
}

void TStringGrid::SetCol(int value) {
  if (value < 0 || value >= ColCount()) throw OutOfRange();
  // Setting the same column asks nothing; unlike a user move, this may make a fixed column
  // current.
  if (value != col_ && SelectCell(value, row_)) MoveTo(value, row_);
}

void TStringGrid::SetRow(int value) {
  if (value < 0 || value >= RowCount()) throw OutOfRange();
  if (value != row_ && SelectCell(col_, value)) MoveTo(col_, value);
}

int TStringGrid::ColCount() const { return face_->columnCount(); }

void TStringGrid::SetColCount(int value) {
  // Counts below 1 become 1, and fixed columns that would fill the grid drop to one less, e.g.
  // ColCount 2 with FixedCols 3 gives FixedCols 1.
  value = std::max(1, value);
  if (value <= fixedCols_) fixedCols_ = value - 1;
  face_->setColumnCount(value);
  ClampCurrent();
}

int TStringGrid::RowCount() const { return face_->rowCount(); }

void TStringGrid::SetRowCount(int value) {
  value = std::max(1, value);
  if (value <= fixedRows_) fixedRows_ = value - 1;
  face_->setRowCount(value);
  ClampCurrent();
}

void TStringGrid::SetFixedCols(int value) {
  if (value < 0) throw OutOfRange();
  // A fixed count equal to the count would leave no cell that can be current.
  if (value >= ColCount())
    throw EInvalidOperation(QStringLiteral("Fixed column count must be less than column count"));
  fixedCols_ = value;
  ClampCurrent();
}

void TStringGrid::SetFixedRows(int value) {
  if (value < 0) throw OutOfRange();
  if (value >= RowCount())
    throw EInvalidOperation(QStringLiteral("Fixed row count must be less than row count"));
  fixedRows_ = value;
  ClampCurrent();
}

void TStringGrid::SetFixedColor(TColor value) {
  fixedColor_ = value;
  face_->viewport()->update();
}

void TStringGrid::SetDefaultColWidth(int value) {
  defaultColWidth_ = std::max(0, value);
  face_->horizontalHeader()->setDefaultSectionSize(defaultColWidth_);
  // Changing Qt's default does not resize existing sections, so each one is set explicitly.
  for (int c = 0; c < ColCount(); ++c) face_->setColumnWidth(c, defaultColWidth_);
}

void TStringGrid::SetDefaultRowHeight(int value) {
  defaultRowHeight_ = std::max(0, value);
  face_->verticalHeader()->setDefaultSectionSize(defaultRowHeight_);
  for (int r = 0; r < RowCount(); ++r) face_->setRowHeight(r, defaultRowHeight_);
}

int TStringGrid::ColWidths(int col) const {
  if (col < 0 || col >= ColCount()) throw OutOfRange();
  return face_->columnWidth(col);
}

void TStringGrid::SetColWidths(int col, int width) {
  if (col < 0 || col >= ColCount()) throw OutOfRange();
  face_->setColumnWidth(col, std::max(0, width));
}

int TStringGrid::RowHeights(int row) const {
  if (row < 0 || row >= RowCount()) throw OutOfRange();
  return face_->rowHeight(row);
}

void TStringGrid::SetRowHeights(int row, int height) {
  if (row < 0 || row >= RowCount()) throw OutOfRange();
  face_->setRowHeight(row, std::max(0, height));
}

void TStringGrid::SetOptions(TGridOptions value) {
  options_ = value;
  // Qt has a single grid-line switch, so either line option draws lines in both directions.
  face_->setShowGrid(value.testFlag(goVertLine) || value.testFlag(goHorzLine));
  ApplyEditTriggers();
  // An open editor is closed when editing is switched off or goRowSelect is turned on;
  // SelectCurrent then redraws the selection as a row or a single cell.
  if (!CanEditShow() && EditorMode()) SetEditorMode(false);
  SelectCurrent();
  face_->viewport()->update();
}

void TStringGrid::SetScrollBars(TScrollStyle value) {
  scrollBars_ = value;
  face_->setHorizontalScrollBarPolicy(Policy(value == ssHorizontal || value == ssBoth));
  face_->setVerticalScrollBarPolicy(Policy(value == ssVertical || value == ssBoth));
}

bool TStringGrid::EditorMode() const { return face_->Editing(); }

void TStringGrid::SetEditorMode(bool value) {
  if (value == EditorMode()) return;
  if (value) {
    // Opening is refused silently on a fixed cell or without editing. The public edit overload
    // calls Face's override with AllEditTriggers, so its checks apply as well.
    if (CanEditShow() && !IsFixed(col_, row_)) face_->edit(face_->model()->index(row_, col_));
    return;
  }
  // Committing first sends the editor's text to the cell through setModelData; then Qt is asked to
  // close the editor without moving.
  if (QWidget* editor = delegate_->Editor) {
    Q_EMIT delegate_->commitData(editor);
    Q_EMIT delegate_->closeEditor(editor, QAbstractItemDelegate::NoHint);
  }
}

void TStringGrid::KeyDown(int& key, TShiftState shift) {
  TWinControl::KeyDown(key, shift);
  const bool tab = key == Qt::Key_Tab || key == Qt::Key_Backtab;
  if (!tab || !options_.testFlag(goTabs) || shift.testFlag(ssAlt)) return;
  // Qt reports Shift+Tab as Backtab, so either Backtab or the Shift flag means backwards.
  TabMove(key == Qt::Key_Backtab || shift.testFlag(ssShift));
  key = 0;
}

bool TStringGrid::SelectCell(int col, int row) {
  bool allow = true;
  // allow starts true; the handler may only turn it off.
  onSelectCell_(this, col, row, allow);
  return allow;
}

void TStringGrid::SetEditText(int col, int row, const QString& value) {
  onSetEditText_(this, col, row, value);
}

QString TStringGrid::GetEditText(int col, int row) {
  // The cell text is the default, and the handler receives it by reference and may replace it.
  QString value = Cells(col, row);
  onGetEditText_(this, col, row, value);
  return value;
}

bool TStringGrid::CanEditShow() const {
  return options_.testFlag(goEditing) && !options_.testFlag(goRowSelect);
}

bool TStringGrid::eventFilter(QObject* watched, QEvent* event) {
  if (watched != face_->viewport()) return TWinControl::eventFilter(watched, event);
  if (event->type() == QEvent::MouseButtonDblClick) {
    OnDblClick()(this);
  } else if (event->type() == QEvent::MouseButtonRelease &&
             static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    Click();
  }
  // Always false, so the view still handles the event (selection, editing) after the grid has
  // raised its own.
  return false;
}

// A move of the user (a click, an arrow key): fixed cells are not entered, and OnSelectCell may
// keep the current cell where it is.
void TStringGrid::UserMove(int col, int row) {
  // Targets are clamped inside the grid and out of the fixed area, e.g. a click on (0, 3) with one
  // fixed column becomes (1, 3). If the clamped cell is unchanged or refused, SyncCurrent puts
  // Qt's current cell back on the grid's.
  col = std::clamp(col, fixedCols_, ColCount() - 1);
  row = std::clamp(row, fixedRows_, RowCount() - 1);
  if ((col != col_ || row != row_) && SelectCell(col, row)) MoveTo(col, row);
  else SyncCurrent();
}

// MoveTo does not ask OnSelectCell; every caller has asked already.
void TStringGrid::MoveTo(int col, int row) {
  col_ = col;
  row_ = row;
  SyncCurrent();
  face_->scrollTo(face_->model()->index(row, col));
  // With goAlwaysShowEditor each move opens the editor on the new cell, subject to the usual
  // editing checks.
  if (options_.testFlag(goAlwaysShowEditor)) SetEditorMode(true);
}

void TStringGrid::SyncCurrent() {
  // moving_ is a counter, so nested program moves pass through until the outermost one ends.
  // NoUpdate changes only the current index; SelectCurrent sets the selection next.
  ++moving_;
  selection_->setCurrentIndex(face_->model()->index(row_, col_), QItemSelectionModel::NoUpdate);
  --moving_;
  SelectCurrent();
  face_->viewport()->update();
}

void TStringGrid::SelectCurrent() {
  if (!selection_) return;
  QItemSelection shown;
  const QAbstractItemModel* model = face_->model();
  // With goRowSelect the selection runs along the current row from the first non-fixed column to
  // the last; otherwise it is the current cell alone.
  if (options_.testFlag(goRowSelect))
    shown.select(model->index(row_, fixedCols_), model->index(row_, ColCount() - 1));
  else
    shown.select(model->index(row_, col_), model->index(row_, col_));
  ++moving_;
  selection_->select(shown, QItemSelectionModel::ClearAndSelect);
  --moving_;
}

// After a change of the counts the current cell stays inside the grid and out of the fixed
// cells, without asking OnSelectCell, as the platform's grid moves it.
void TStringGrid::ClampCurrent() {
  // e.g. row_ 7 becomes 4 after RowCount drops to 5, and row_ 0 becomes 1 with one fixed row. The
  // clamp needs the fixed count below the count, which the setters keep.
  col_ = std::clamp(col_, fixedCols_, ColCount() - 1);
  row_ = std::clamp(row_, fixedRows_, RowCount() - 1);
  SyncCurrent();
}

void TStringGrid::TabMove(bool back) {
  int col = col_;
  int row = row_;
  // Tab steps along the row and wraps to the first non-fixed column of the next row, and from the
  // last row back to the first non-fixed row; in a 5x5 grid with one fixed of each, Tab at (4, 2)
  // goes to (1, 3) and at (4, 4) to (1, 1).
  if (back && --col < fixedCols_) {
    col = ColCount() - 1;
    if (--row < fixedRows_) row = RowCount() - 1;
  } else if (!back && ++col >= ColCount()) {
    col = fixedCols_;
    if (++row >= RowCount()) row = fixedRows_;
  }
  // A grid with one non-fixed cell wraps onto that same cell, so nothing is asked or moved.
  if ((col != col_ || row != row_) && SelectCell(col, row)) MoveTo(col, row);
}

// The cell is updated before OnSetEditText runs, so a handler reading Cells sees the new text.
void TStringGrid::EditorTextChanged(int col, int row, const QString& text) {
  StoreCell(col, row, text);
  SetEditText(col, row, text);
}

void TStringGrid::ApplyEditTriggers() {
  // Double-click, the platform's edit key and any printable key open the editor when editing is
  // allowed.
  face_->setEditTriggers(CanEditShow() ? QAbstractItemView::DoubleClicked |
                                             QAbstractItemView::EditKeyPressed |
                                             QAbstractItemView::AnyKeyPressed
                                       : QAbstractItemView::NoEditTriggers);
}

}  // namespace qm
