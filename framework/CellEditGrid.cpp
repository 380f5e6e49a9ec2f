/*
 * Extends the string grid with per-column editors served by one shared delegate. Ellipsis and
 * PickList columns get an edit with a button or a combo box, and Check columns are drawn as check
 * indicators that are turned over rather than edited. Each editor writes its text straight into
 * the cells through EditorChanged. EditorOpened records the editor and its cell so that
 * OpenEditor, RefreshEditor and CloseEditor can find it again, and the model's dataChanged signal
 * keeps an open editor in step with its cell. An event filter sends focus into the current editor,
 * answers tooltips from the OnShowHintCell handler and toggles check cells on a left click.
 */
#include "framework/CellEditGrid.h"

#if QM_FRAMEWORK_GENERATION >= 2

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QToolTip>

namespace qm {

namespace {

// CellChecked compares only against kChecked, so an empty cell or any other text reads as
// unchecked, and the first toggle writes "Y".
const QString kChecked = QStringLiteral("Y");
const QString kUnchecked = QStringLiteral("N");

// An edit with a small button at its right that asks for a lookup.
class EllipsisEditor final : public QWidget {
 public:
  // Focus given to the editor passes on to the line edit. The button takes no focus, so clicking
  // it leaves the focus in the edit.
  explicit EllipsisEditor(QWidget* parent)
      : QWidget(parent), Edit(new QLineEdit(this)), Button(new QToolButton(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Edit->setFrame(false);
    Button->setText(QStringLiteral("..."));
    Button->setFocusPolicy(Qt::NoFocus);
    Button->setCursor(Qt::ArrowCursor);
    layout->addWidget(Edit);
    layout->addWidget(Button);
    setFocusProxy(Edit);
  }
  QLineEdit* Edit;
  QToolButton* Button;

 protected:
  // The button stays square to the editor's height but is never narrower than 12 pixels: a
  // 20-pixel row gives a 20-wide button, a 10-pixel row a 12-wide one.
  void resizeEvent(QResizeEvent* event) override {
    Button->setFixedWidth(std::max(12, height()));
    QWidget::resizeEvent(event);
  }
};

void RegisterCellEditGridEvents() {
  // The static local is initialized once per process, so however many grids are built, the event
  // type is registered a single time.
  static const bool done = [] {
    RegisterEventType<TShowHintCellEvent>();
    return true;
  }();
  Q_UNUSED(done);
}

}  // namespace

// The editors and the look of the columns that are not plain text; everything else, fixed
// cells included, is left to the grid's own delegate.
class TCellEditGrid::EditorDelegate final : public QStyledItemDelegate {
 public:
  explicit EditorDelegate(TCellEditGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

  // Check cells are drawn by the style as an item with a check indicator and no text, so the
  // stored "Y"/"N" never shows. Every other cell of a delegated column, including the fixed cells
  // of a Check column, is drawn by the table's default delegate.
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    if (!grid_->IsCheckCell(index.column(), index.row()))
      return Plain()->paint(painter, option, index);
    QStyleOptionViewItem shown(option);
    initStyleOption(&shown, index);
    shown.text.clear();
    shown.features |= QStyleOptionViewItem::HasCheckIndicator;
    shown.checkState = grid_->CellChecked(index.column(), index.row()) ? Qt::Checked
                                                                        : Qt::Unchecked;
    const QWidget* view = option.widget;
    QStyle* style = view ? view->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &shown, painter, view);
  }

  // Each editor writes back as the user types or picks, not only when the view commits. The
  // lambdas capture the cell's column and row by value when the editor is made. Check columns (and
  // Text, should one reach here) get no editor.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                        const QModelIndex& index) const override {
    const int col = index.column();
    const int row = index.row();
    QWidget* editor = nullptr;
    switch (grid_->ColumnEditor(col)) {
      case TCellEditor::Ellipsis: {
        auto* ellipsis = new EllipsisEditor(parent);
        connect(ellipsis->Edit, &QLineEdit::textEdited, grid_,
                [grid = grid_, col, row](const QString& text) {
                  grid->EditorChanged(col, row, text);
                });
        // The handler receives only the grid as sender, not the cell the button belongs to.
        connect(ellipsis->Button, &QToolButton::clicked, grid_,
                [grid = grid_] { grid->onEditButtonClick_(grid); });
        editor = ellipsis;
        break;
      }
      case TCellEditor::PickList: {
        auto* list = new QComboBox(parent);
        list->addItems(grid_->PickList(col));
        // activated fires only on a user's choice, including re-picking the same item;
        // EditorChanged then ignores the unchanged text.
        connect(list, &QComboBox::activated, grid_, [grid = grid_, list, col, row](int item) {
          grid->EditorChanged(col, row, list->itemText(item));
        });
        editor = list;
        break;
      }
      default: return nullptr;  // check cells are turned over, not edited
    }
    grid_->EditorOpened(editor, index);
    return editor;
  }

  // The line edit is only reset when its text differs. setText moves the cursor to the end, so
  // without this check the refresh after each keystroke would jump the cursor. For a combo, a text
  // not in the list gives index -1, so no item is shown.
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    const QString text = grid_->Cells(index.column(), index.row());
    if (auto* ellipsis = dynamic_cast<EllipsisEditor*>(editor)) {
      if (ellipsis->Edit->text() != text) ellipsis->Edit->setText(text);
    } else if (auto* list = qobject_cast<QComboBox*>(editor)) {
      list->setCurrentIndex(list->findText(text));
    }
  }

  // A combo with no selection writes nothing, so a cell whose text is not among the items keeps it
  // when the list closes.
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    QString text;
    if (auto* ellipsis = dynamic_cast<EllipsisEditor*>(editor)) {
      text = ellipsis->Edit->text();
    } else if (auto* list = qobject_cast<QComboBox*>(editor); list && list->currentIndex() >= 0) {
      text = list->currentText();
    } else {
      return;
    }
    grid_->EditorChanged(index.column(), index.row(), text);
  }

  // Committing first sends the editor's text through setModelData before the view closes the
  // editor; NoHint leaves the current cell where it is.
  void Close(QWidget* editor) {
    Q_EMIT commitData(editor);
    Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
  }

 private:
  QAbstractItemDelegate* Plain() const { return grid_->TableWidget()->itemDelegate(); }
  TCellEditGrid* grid_;
};

// One delegate, parented to the grid, is shared by every non-text column. Any cell change made
// elsewhere reaches RefreshEditor through dataChanged.
TCellEditGrid::TCellEditGrid(TComponent* owner, TWinControl* parent)
    : TStringGrid(owner, parent), delegate_(new EditorDelegate(this)) {
  RegisterCellEditGridEvents();
  TableWidget()->installEventFilter(this);
  connect(TableWidget()->model(), &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
            RefreshEditor(topLeft, bottomRight);
          });
}

void TCellEditGrid::SetColumnEditor(int col, TCellEditor editor, const QStringList& items) {
  // Any open editor is closed before the kind changes, so no old-kind editor stays on the column.
  // A Text column drops the column delegate and goes back to the table's default editing. The
  // repaint makes check indicators appear or vanish at once.
  CloseEditor();
  editors_.insert(col, editor);
  pickLists_.insert(col, items);
  TableWidget()->setItemDelegateForColumn(col, editor == TCellEditor::Text ? nullptr : delegate_);
  TableWidget()->viewport()->update();
}

bool TCellEditGrid::IsCheckCell(int col, int row) const {
  return ColumnEditor(col) == TCellEditor::Check && !IsFixed(col, row);
}

bool TCellEditGrid::CellChecked(int col, int row) const { return Cells(col, row) == kChecked; }

void TCellEditGrid::ToggleCheck(int col, int row) {
  // The row bound keeps toggles off rows past the end. "Y" becomes "N"; anything else, including
  // "", becomes "Y".
  if (!IsCheckCell(col, row) || row >= RowCount()) return;
  const QString value = CellChecked(col, row) ? kUnchecked : kChecked;
  SetCells(col, row, value);
  SetEditText(col, row, value);
}

void TCellEditGrid::EditorChanged(int col, int row, const QString& text) {
  // Repeated reports of the same text, such as a re-picked item or a commit after typing, change
  // nothing.
  if (Cells(col, row) == text) return;
  SetCells(col, row, text);
  SetEditText(col, row, text);
}

void TCellEditGrid::EditorOpened(QWidget* editor, const QModelIndex& index) {
  // The QPointer turns null once the view deletes the editor, and the persistent index turns
  // invalid if its cell's row is removed from the model.
  editor_ = editor;
  editorIndex_ = index;
}

// The view closes editors of its own accord (when the current cell moves) and deletes them
// later: an editor is open only while the view still has it at its cell.
QWidget* TCellEditGrid::OpenEditor() const {
  // The pointer check catches an editor already deleted. The indexWidget comparison catches one
  // the view has closed but not yet deleted, or has replaced at that cell.
  if (!editor_ || !editorIndex_.isValid()) return nullptr;
  return TableWidget()->indexWidget(editorIndex_) == editor_ ? editor_.data() : nullptr;
}

void TCellEditGrid::RefreshEditor(const QModelIndex& topLeft, const QModelIndex& bottomRight) {
  QWidget* editor = OpenEditor();
  if (!editor) return;
  const int row = editorIndex_.row(), col = editorIndex_.column();
  // Only a range covering the editor's cell reloads it. With the editor at column 2, row 5, a
  // change from (0,5) to (3,5) reloads it; a change in row 6 does not.
  if (row >= topLeft.row() && row <= bottomRight.row() && col >= topLeft.column() &&
      col <= bottomRight.column())
    delegate_->setEditorData(editor, editorIndex_);
}

void TCellEditGrid::CloseEditor() {
  if (QWidget* editor = OpenEditor()) delegate_->Close(editor);
  // Editor mode is turned off even when none of this grid's editors is open.
  SetEditorMode(false);
}

void TCellEditGrid::FocusCellEditor() {
  // This goes by the current cell rather than editorIndex_, so it also reaches the table's own
  // default text editor.
  const QModelIndex current = TableWidget()->model()->index(Row(), Col());
  if (QWidget* editor = TableWidget()->indexWidget(current)) editor->setFocus();
}

void TCellEditGrid::DeleteRow(int row) {
  // Fixed rows and rows past the end are ignored. The editor is closed before the cells shift, so
  // it cannot write its text into the row that moves under it; with goAlwaysShowEditor it is
  // reopened afterwards. With 1 fixed row and 4 rows, deleting row 2 moves row 3 up and leaves 3
  // rows; with 2 rows, deleting row 1 copies nothing and clears row 1.
  if (row < FixedRows() || row >= RowCount()) return;
  const bool reopen = Options().testFlag(goAlwaysShowEditor) && EditorMode();
  CloseEditor();
  for (int r = row; r + 1 < RowCount(); ++r)
    for (int c = 0; c < ColCount(); ++c) SetCells(c, r, Cells(c, r + 1));
  if (RowCount() - 1 > FixedRows()) {
    SetRowCount(RowCount() - 1);
  } else {
    for (int c = 0; c < ColCount(); ++c) SetCells(c, RowCount() - 1, QString());
  }
  if (reopen) SetEditorMode(true);
}

QString TCellEditGrid::CellHint(int col, int row) {
  QString hint;
  bool show = true;
  // The handler starts with an empty hint and show set to true; setting show to false hides the
  // hint even when text was filled in.
  onShowHintCell_(this, col, row, hint, show);
  return show ? hint : QString();
}

void TCellEditGrid::KeyDown(int& key, TShiftState shift) {
  // The base handles the key first. A space with no modifiers on a current check cell then toggles
  // it, and the key is zeroed so it counts as handled.
  TStringGrid::KeyDown(key, shift);
  if (key == Qt::Key_Space && shift == TShiftState() && IsCheckCell(Col(), Row())) {
    ToggleCheck(Col(), Row());
    key = 0;
  }
}

bool TCellEditGrid::eventFilter(QObject* watched, QEvent* event) {
  if (watched == TableWidget() && event->type() == QEvent::FocusIn) FocusCellEditor();
  QWidget* viewport = TableWidget()->viewport();
  // Tooltip events are consumed whether a hint is shown or hidden, so the view never shows a
  // tooltip of its own.
  if (watched == viewport && event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = TableWidget()->indexAt(help->pos());
    const QString hint = index.isValid() ? CellHint(index.column(), index.row()) : QString();
    if (hint.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), hint, viewport);
    return true;
  }
  if (watched == viewport && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    // The press made the cell current (unless the grid kept another): the click turns it over.
    const QModelIndex index =
        TableWidget()->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    // A release over any cell other than the current one does nothing, and ToggleCheck itself
    // ignores cells that are not check cells. The event still goes on to the base filter.
    if (index.isValid() && index.column() == Col() && index.row() == Row())
      ToggleCheck(index.column(), index.row());
  }
  return TStringGrid::eventFilter(watched, event);
}

}  // namespace qm

#endif  // QM_FRAMEWORK_GENERATION >= 2
