/*
 * Drives TStringGrid on a form, a string grid whose face is a QTableWidget. The tests cover cell
 * storage and bounds, program and mouse moves of the current cell, counts against fixed counts,
 * editing by typed keys, and Tab between cells. The fixture fills each cell with "col,row" text.
 * Every cell OnSelectCell is asked about is recorded in asked and answered with allowSelect, so a
 * test can veto moves and check exactly which moves were asked, in order. The grid API takes (col,
 * row), while the Qt model takes (row, col).
 */
#include "platform/widgets/Grids.h"

#include "platform/Errors.h"
#include "platform/widgets/Forms.h"
#include "platform/widgets/Properties.h"
#include "platform/widgets/StdCtrls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include <tuple>
#include <vector>

namespace qm {
namespace {

// A 4 x 3 grid with one fixed row and column, on a form.
class StringGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = CreateForm<TForm>(nullptr);
    form->SetBounds(0, 0, 400, 300);
    grid = new TStringGrid(form, form);
    grid->SetBounds(0, 0, 380, 200);
    grid->SetColCount(4);
    grid->SetRowCount(3);
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 3; ++r) grid->SetCells(c, r, QStringLiteral("%1,%2").arg(c).arg(r));
    // can is an out-parameter. Setting it false vetoes the move, and the grid keeps its current
    // cell.
    grid->SetOnSelectCell(TSelectCellEvent::Of([this](QObject*, int col, int row, bool& can) {
      asked.emplace_back(col, row);
      can = allowSelect;
    }));
  }
  // The form has no owner. Freeing it frees the grid too.
  void TearDown() override { form->Free(); }
  void Show() {
    form->show();
    QApplication::setActiveWindow(form);
    // ASSERT inside a void helper only returns from Show, so a failure here lets the test go on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  }
  QTableWidget* Face() const { return grid->TableWidget(); }
  void ClickCell(int col, int row) {
    // The model index is (row, col), the reverse of the grid API, and the click lands in the
    // centre of the cell.
    const QRect cell = Face()->visualRect(Face()->model()->index(row, col));
    QTest::mouseClick(Face()->viewport(), Qt::LeftButton, {}, cell.center());
  }
  // Returned as (col, row) to match the grid's own order.
  std::pair<int, int> Current() const { return {grid->Col(), grid->Row()}; }

  TForm* form = nullptr;
  TStringGrid* grid = nullptr;
  std::vector<std::pair<int, int>> asked;
  bool allowSelect = true;
};

TEST_F(StringGridTest, CellsReadBackAndStayInsideTheGrid) {
  EXPECT_EQ(grid->Cells(2, 1), "2,1");
  // A write outside the 4 x 3 grid is dropped, and reading outside it, including a negative
  // column, gives empty text.
  grid->SetCells(9, 9, "outside");
  EXPECT_EQ(grid->Cells(9, 9), "");
  EXPECT_EQ(grid->Cells(-1, 0), "");
  // The same cell through the table: item(row 1, column 2).
  EXPECT_EQ(Face()->item(1, 2)->text(), "2,1");
}

TEST_F(StringGridTest, ProgramMovesOfTheCurrentCellAskOnSelectCell) {
  // The current cell starts at the first non-fixed cell, (1, 1).
  EXPECT_EQ(Current(), std::make_pair(1, 1));
  grid->SetCol(3);
  grid->SetRow(2);
  EXPECT_EQ(Current(), std::make_pair(3, 2));
  EXPECT_EQ(Face()->currentIndex(), Face()->model()->index(2, 3));
  allowSelect = false;
  grid->SetCol(2);
  EXPECT_EQ(Current(), std::make_pair(3, 2));
  // SetCol(3) asks (3, 1) because the row is still 1. SetRow(2) asks (3, 2). The vetoed SetCol(2)
  // is still asked, as (2, 2).
  EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{3, 1}, {3, 2}, {2, 2}}));
  // Column 4 equals ColCount, so it is out of range and raises, as a negative row does.
  EXPECT_THROW(grid->SetCol(4), EInvalidOperation);
  EXPECT_THROW(grid->SetRow(-1), EInvalidOperation);
}

// The steps of the job form's Enter rule: one column right, and from the last column to the
// first non-fixed column of the next row, appending the row when there is none.
TEST_F(StringGridTest, AppendingARowKeepsTheCellsForTheEnterRule) {
  grid->SetCol(3);
  grid->SetRow(2);
  // Worked: RowCount goes from 3 to 4, the row moves from 2 to 3, and the column goes to
  // FixedCols, which is 1, giving (1, 3). The old row's cells survive the append.
  grid->SetRowCount(grid->RowCount() + 1);
  grid->SetRow(grid->Row() + 1);
  grid->SetCol(grid->FixedCols());
  EXPECT_EQ(Current(), std::make_pair(1, 3));
  EXPECT_EQ(grid->RowCount(), 4);
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(grid->Cells(c, 2), QStringLiteral("%1,2").arg(c));
    EXPECT_EQ(grid->Cells(c, 3), "");
  }
  EXPECT_EQ(grid->RowHeights(3), grid->DefaultRowHeight());
}

TEST_F(StringGridTest, CountsAndFixedCountsLimitEachOther) {
  // FixedCols must stay below ColCount: 4 of 4 raises.
  EXPECT_THROW(grid->SetFixedCols(4), EInvalidOperation);
  grid->SetCol(3);
  asked.clear();
  // Column 3 no longer exists, so the current column is clamped to 1 without asking OnSelectCell.
  grid->SetColCount(2);  // the current cell moves back inside without asking
  EXPECT_EQ(Current(), std::make_pair(1, 1));
  // With one column left, FixedCols drops to 0 and the current column to 0, while column 0's text
  // is kept.
  grid->SetColCount(1);
  EXPECT_EQ(grid->FixedCols(), 0);
  EXPECT_EQ(grid->Col(), 0);
  EXPECT_EQ(grid->Cells(0, 1), "0,1");
  // Set through the property layer as a string. Two fixed rows push the current row to 2, again
  // without asking.
  SetPropByPath(grid, "FixedRows", "2");
  EXPECT_EQ(grid->Row(), 2);
  EXPECT_TRUE(asked.empty());
}

TEST_F(StringGridTest, UserClicksSkipFixedCellsAndAsk) {
  Show();
  ClickCell(2, 2);
  EXPECT_EQ(Current(), std::make_pair(2, 2));
  // The click on fixed cell (0, 0) becomes a request for the nearest ordinary cell, (1, 1), and
  // that request is what is asked.
  ClickCell(0, 0);  // a fixed cell: the nearest ordinary cell is asked for
  EXPECT_EQ(Current(), std::make_pair(1, 1));
  allowSelect = false;
  ClickCell(3, 2);
  EXPECT_EQ(Current(), std::make_pair(1, 1));
  // After a vetoed click, the table's current index and selection must be back on the grid's cell,
  // not on the clicked one.
  EXPECT_EQ(Face()->currentIndex(), Face()->model()->index(1, 1));
  EXPECT_EQ(Face()->selectionModel()->selectedIndexes(),
            QModelIndexList({Face()->model()->index(1, 1)}));
  EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{2, 2}, {1, 1}, {3, 2}}));
}

TEST_F(StringGridTest, TypingEditsTheCurrentCellOnlyWhenEditingIsOn) {
  struct Row {
    const char* name;
    TGridOptions options;
    bool edits;
  };
  // goRowSelect turns editing off even when goEditing is set.
  const Row rows[] = {{"without goEditing", TGridOptions(), false},
                      {"with goEditing", TGridOptions(goEditing), true},
                      {"goRowSelect wins over goEditing", goEditing | goRowSelect, false}};
  Show();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::tuple<int, int, QString>> edits;
    grid->SetOnSetEditText(
        TSetEditEvent::Of([&edits](QObject*, int col, int r, const QString& text) {
          edits.emplace_back(col, r, text);
        }));
    grid->SetOptions(row.options);
    grid->SetCells(2, 1, "old");
    grid->SetCol(2);
    grid->SetRow(1);
    grid->SetFocus();
    // Keys go to the focused widget, which may be the grid's cell editor once editing starts.
    for (char c : {'x', 'y'}) QTest::keyClick(QApplication::focusWidget(), c);
    EXPECT_EQ(grid->EditorMode(), row.edits);
    EXPECT_EQ(grid->Cells(2, 1), row.edits ? "xy" : "old");
    if (row.edits) {
      EXPECT_EQ(edits.back(), std::make_tuple(2, 1, QString("xy")));
      // Closes the editor so the next row starts from the same state.
      grid->SetEditorMode(false);
    } else {
      EXPECT_TRUE(edits.empty());
    }
    // edits is local to this iteration and captured by reference, so the handler is cleared before
    // it goes out of scope.
    grid->SetOnSetEditText(TSetEditEvent());
  }
}

TEST_F(StringGridTest, TabMovesBetweenCellsOnlyWithGoTabs) {
  auto* next = new TEdit(form, form);
  next->SetTop(250);
  Show();
  grid->SetOptions(grid->Options() | goTabs);
  grid->SetCol(3);
  grid->SetRow(2);
  grid->SetFocus();
  // With goTabs, Tab from the last cell (3, 2) wraps to the first non-fixed cell (1, 1).
  QTest::keyClick(Face(), Qt::Key_Tab);  // from the last cell back to the first one
  EXPECT_EQ(Current(), std::make_pair(1, 1));
  // Shift-Tab wraps the other way, back to (3, 2).
  QTest::keyClick(Face(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(Current(), std::make_pair(3, 2));
  grid->SetOptions(grid->Options() & ~TGridOptions(goTabs));
  // Without goTabs, Tab leaves the grid for the next control, and the current cell stays put.
  QTest::keyClick(Face(), Qt::Key_Tab);
  EXPECT_EQ(Current(), std::make_pair(3, 2));
  EXPECT_TRUE(next->LineEdit()->hasFocus());
}

}  // namespace
}  // namespace qm
