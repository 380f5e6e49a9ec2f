// The selection panel on real widgets: styles and their sizes, the style events, the user's
// choice, the exit check when the focus leaves, the lookup and list buttons, the published
// properties by name.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTreeWidget>

#include "controls/F2Button.h"
#include "controls/GSpdBtn.h"
#include "controls/SelectPnl.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/Forms.h"
#include "platform/widgets/Properties.h"
#include "platform/widgets/StdCtrls.h"
#include "language/CodeConverter.h"
#include "tests/language/LanguageTestSupport.h"
#include "tests/support/TestSupport.h"

namespace qm {
namespace {

// Fixture: a selection panel named spCustomer and a separate edit near the bottom of a shown,
// active form. Tests move focus to that edit to leave the panel.
class SelectPnlTest : public testing::Test {
 protected:
  void SetUp() override {
    form = CreateForm<TForm>(nullptr);
    form->SetBounds(0, 0, 500, 300);
    panel = new TSelectPanel(form, form);
    panel->SetName("spCustomer");
    other = new TEdit(form, form);
    other->SetBounds(0, 250, 100, 24);
    form->Show();
    QApplication::setActiveWindow(form);
  }
  // Deleting the form also deletes the panel and the edit it owns.
  void TearDown() override { delete form; }

  TForm* form = nullptr;
  TSelectPanel* panel = nullptr;
  TEdit* other = nullptr;
};

TEST_F(SelectPnlTest, StylesSwapTheSizeWithTheOtherLayout) {
  // The default range style has a one-row layout of 353x45.
  EXPECT_EQ(panel->size(), QSize(353, 45));
  EXPECT_EQ(GetPropText(panel, *GetPropInfo(panel, "Style")), "sp_Range");
  // Switching to a list style swaps sizes: the panel takes the list size of 200x105 and keeps
  // 353x45 as the other layout.
  panel->SetStyle(sp_Discrete);
  EXPECT_EQ(panel->size(), QSize(200, 105));
  EXPECT_EQ(QSize(panel->OtherWidth(), panel->OtherHeight()), QSize(353, 45));
  EXPECT_TRUE(panel->pnlList->isVisibleTo(panel));
  EXPECT_FALSE(panel->pnlRange->isVisibleTo(panel));
  panel->SetStyle(sp_UserChoice);
  // Both list styles show the list, so moving between them swaps nothing.
  EXPECT_EQ(panel->size(), QSize(200, 105)) << "no exchange between list styles";
  EXPECT_TRUE(panel->chkType->isVisibleTo(panel));
  panel->SetStyle(sp_Range);
  EXPECT_EQ(panel->size(), QSize(353, 45));
  // The vertical range is a two-row layout, and the size check below expects a switch to a list
  // style to keep it.
  panel->SetUseVertical(true);
  const QSize vertical = panel->size();
  panel->SetStyle(sp_Discrete);
  EXPECT_EQ(panel->size(), vertical) << "a two-row range keeps its size";
}

TEST_F(SelectPnlTest, StyleEventsMayRefuseOrRedirectAndSeeTheOldStyle) {
  TSelectStyle seen = sp_Discrete;
  // Style is read inside OnStyleChange, so the test sees which style is current while the handler
  // runs.
  panel->OnStyleChange = TStyleChangeEvent::Of(
      [&](QObject* sender, TSelectStyle, TSelectStyle) { seen = static_cast<TSelectPanel*>(sender)->Style(); });
  // The handler may refuse through accept or change the target through next. Discrete is refused.
  // UserChoice is redirected to Discrete after the refusal check has already passed, so the change
  // goes through.
  panel->OnStyleChanging = TStyleChangingEvent::Of(
      [](QObject*, TSelectStyle, TSelectStyle& next, bool& accept) {
        if (next == sp_Discrete) accept = false;
        if (next == sp_UserChoice) next = sp_Discrete;
      });
  panel->SetStyle(sp_Discrete);
  // A refused change leaves both the style and the size of the range layout.
  EXPECT_EQ(panel->Style(), sp_Range);
  EXPECT_EQ(panel->size(), QSize(353, 45));
  panel->SetStyle(sp_UserChoice);
  EXPECT_EQ(panel->Style(), sp_Discrete) << "the handler chose another style";
  EXPECT_EQ(seen, sp_Range) << "Style still reads the old style inside OnStyleChange";
}

TEST_F(SelectPnlTest, TheUserChoiceSwitchesBetweenRangeAndList) {
  // SetUserChoice is ignored unless the style is user choice.
  panel->SetUserChoice(false);
  EXPECT_TRUE(panel->UserChoice()) << "ignored outside the user-choice style";
  panel->SetStyle(sp_UserChoice);
  int typeClicks = 0;
  panel->OnTypeClick = TNotifyEvent::Of([&](QObject*) { ++typeClicks; });
  // Clicking the check box clears UserChoice, shows the list and fires OnTypeClick once.
  panel->chkType->Click();
  EXPECT_FALSE(panel->UserChoice());
  EXPECT_TRUE(panel->ListInUse());
  EXPECT_TRUE(panel->pnlList->isVisibleTo(panel));
  EXPECT_EQ(typeClicks, 1);
  // Setting the property by path to "True" checks the box again and brings back the range layout.
  SetPropByPath(panel, "UserChoice", "True");
  EXPECT_TRUE(panel->chkType->Checked());
  EXPECT_TRUE(panel->pnlRange->isVisibleTo(panel));
}

TEST_F(SelectPnlTest, LeavingThePanelReordersAReversedRange) {
  int exits = 0;
  panel->SetOnExit(TNotifyEvent::Of([&](QObject* sender) {
    EXPECT_EQ(sender, panel);
    ++exits;
  }));
  panel->edBegin->SetFocus();
  panel->edBegin->SetText(" B200 ");
  panel->edFinal->SetText("A100");
  // Focus moving between parts of the panel does not count as an exit.
  panel->edFinal->SetFocus();
  EXPECT_EQ(exits, 0) << "still inside the panel";
  other->SetFocus();
  // Processing events lets the focus change finish. The exit check then trims " B200 ", compares
  // the texts as strings and swaps them, then fires OnExit once with the panel as sender.
  QApplication::processEvents();
  EXPECT_EQ(panel->edBegin->GetText(), "A100");
  EXPECT_EQ(panel->edFinal->GetText(), "B200");
  EXPECT_EQ(exits, 1);
  // As numbers 99 < 100, so a direct ExitCheck keeps the order that a string comparison would
  // swap.
  SetPropByPath(panel, "ValueType", "vt_Number");
  panel->edBegin->SetText("99");
  panel->edFinal->SetText("100");
  panel->ExitCheck();
  EXPECT_EQ(panel->edBegin->GetText(), "99");
}

TEST_F(SelectPnlTest, ListButtonsLookUpDeleteAndClear) {
  panel->SetStyle(sp_Discrete);
  QObject* openedFor = nullptr;
  panel->OnOpenWinClick = TOpenWinClickEvent::Of([&](QObject*, QObject* part) { openedFor = part; });
  // The list button calls OnOpenWinClick with the ListBox as the part and focuses the ListBox.
  QTest::mouseClick(panel->btnList, Qt::LeftButton);
  EXPECT_EQ(openedFor, panel->ListBox);
  EXPECT_TRUE(panel->ListBox->Focused());

  ASSERT_TRUE(panel->ListBox->AddRow({"x", "y", "z"}));
  ASSERT_TRUE(panel->ListBox->AddRow({"w"}));
  EXPECT_EQ(panel->ListBox->Columns()->Count(), 3);
  // The one-column row "w" is padded with two empty subtexts to fit three columns.
  EXPECT_EQ(panel->ListBox->Rows().Rows[1].SubTexts, (QStringList{"", ""}));
  int selectedIndex = -1;
  panel->OnItemSelect = TListViewSelectItemEvent::Of(
      [&](QObject*, TListItem*, int index, bool on) { if (on) selectedIndex = index; });
  // Selecting a row passes its index to the panel's OnItemSelect.
  panel->ListBox->Items()->Item(1)->SetSelected(true);
  EXPECT_EQ(selectedIndex, 1) << "the selected row's index reaches the panel";
  panel->ListBox->Items()->Item(1)->SetSelected(false);
  panel->ListBox->Items()->Item(0)->SetSelected(true);
  bool asked = false;
  // The handler is called on delete and refuses, so both rows stay.
  panel->OnDeleteClick = TDeleteClickEvent::Of([&](QObject*, bool& accept) {
    asked = true;
    accept = false;
  });
  QTest::mouseClick(panel->btnDelete, Qt::LeftButton);
  EXPECT_TRUE(asked);
  EXPECT_EQ(panel->ListBox->Items()->Count(), 2) << "refused";
  // With no handler, the selected row 0 is deleted and "w" is left.
  panel->OnDeleteClick = {};
  QTest::mouseClick(panel->btnDelete, Qt::LeftButton);
  EXPECT_EQ(panel->ListBox->Items()->Count(), 1);
  EXPECT_EQ(panel->ListBox->Items()->Item(0)->Caption(), "w");
  QTest::mouseClick(panel->btnClear, Qt::LeftButton);
  EXPECT_EQ(panel->ListBox->Items()->Count(), 0);

  // Under case-insensitive checking only "b" and "A" are added; the other two are refused as
  // duplicates.
  SetPropByPath(panel, "CheckDuplicate", "cd_CaseInsensitive");
  EXPECT_TRUE(panel->SortListBox());
  for (const char* c : {"b", "A", "a", "B"}) panel->ListBox->AddRow({c});
  EXPECT_EQ(panel->ListBox->Items()->Count(), 2);
}

TEST_F(SelectPnlTest, HeaderClicksSortAndPartsPassTheirKeysOn) {
  panel->SetStyle(sp_Discrete);
  panel->SetShowColumnHeader(true);
  for (const char* c : {"b", "c", "a"}) panel->ListBox->AddRow({c});
  const auto captions = [&] {
    QStringList list;
    for (const TPanelRow& row : panel->ListBox->Rows().Rows) list << row.Caption;
    return list;
  };
  auto* column = static_cast<TListColumn*>(panel->ListBox->Columns()->Item(0));
  // The column click handler is called directly. The first call sorts ascending and the second
  // reverses the order.
  panel->ListBox->OnColumnClick()(panel->ListBox, column);
  EXPECT_EQ(captions(), (QStringList{"a", "b", "c"}));
  panel->ListBox->OnColumnClick()(panel->ListBox, column);
  EXPECT_EQ(captions(), (QStringList{"c", "b", "a"})) << "the second click reverses";

  QObject* keySender = nullptr;
  // Key events of the parts reach OnKeyDown with the part as sender.
  panel->SetOnKeyDown(TKeyEvent::Of([&](QObject* sender, int&, TShiftState) { keySender = sender; }));
  panel->SetStyle(sp_Range);
  panel->edFinal->SetFocus();
  // The key goes to whichever widget has focus, which may be an inner widget of edFinal.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_A);
  EXPECT_EQ(keySender, panel->edFinal) << "the part that had the key";
}

// A press inside the panel reaches its handlers once: from the edits and the list with the
// part as sender in the part's coordinates; from any other part as the panel's own, in the
// panel's coordinates.
TEST_F(SelectPnlTest, MouseEventsOfThePartsReachThePanel) {
  panel->SetStyle(sp_Range);
  struct Heard {
    QString what;
    QObject* sender;
    QPoint at;
  };
  std::vector<Heard> heard;
  panel->SetOnMouseDown(TMouseEvent::Of(
      [&](QObject* sender, TMouseButton button, TShiftState, int x, int y) {
        heard.push_back({button == mbRight ? "right down" : "down", sender, {x, y}});
      }));
  panel->SetOnMouseUp(TMouseEvent::Of([&](QObject* sender, TMouseButton, TShiftState, int x,
                                          int y) { heard.push_back({"up", sender, {x, y}}); }));
  // target is the widget that receives the press; part is the control whose coordinates the edits
  // report.
  const struct {
    const char* name;
    QWidget* target;  // the widget the system delivers the press to
    TControl* part;
    bool asPanel;
  } rows[] = {
      {"begin edit", panel->edBegin->Face(), panel->edBegin, false},
      {"final label", panel->lblFinal, panel->lblFinal, true},
      {"range area", panel->pnlRange, panel->pnlRange, true},
      {"lookup button", panel->btnFinal, panel->btnFinal, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    heard.clear();
    const QPoint inside(3, 4);
    QTest::mousePress(row.target, Qt::LeftButton, {}, inside);
    QTest::mouseRelease(row.target, Qt::LeftButton, {}, inside);
    // The press at (3,4) in the target is mapped into the part. Parts that report as the panel are
    // then mapped again into panel coordinates.
    const QPoint partAt = row.target->mapTo(row.part, inside);
    const QPoint expected = row.asPanel ? row.part->mapTo(panel, partAt) : partAt;
    QObject* sender = row.asPanel ? static_cast<QObject*>(panel) : row.part;
    // Exactly two events: each press and release reaches the handlers once, not once per nested
    // widget.
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].what, "down");
    EXPECT_EQ(heard[0].sender, sender);
    EXPECT_EQ(heard[0].at, expected);
    EXPECT_EQ(heard[1].what, "up");
  }
  panel->SetStyle(sp_Discrete);
  panel->ListBox->AddRow({"a"});
  heard.clear();
  // A right press on the list's viewport arrives as "right down" with the ListBox as sender.
  QTest::mousePress(panel->ListBox->TreeWidget()->viewport(), Qt::RightButton, {}, QPoint(5, 5));
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].what, "right down");
  EXPECT_EQ(heard[0].sender, panel->ListBox);
}

TEST_F(SelectPnlTest, TheEditMaskKeepsTheTextAndKnowsItsEmptyText) {
  panel->edBegin->SetText("2024");
  // A mask set after the text keeps its leading digits, and the empty mask text is the mask's
  // literals with blanks.
  panel->SetEditMask("9999/99/99;1; ");
  EXPECT_EQ(panel->EmptyMaskText(), "    /  /  ");
  EXPECT_TRUE(panel->edBegin->GetText().startsWith("2024"));
  // The mask is passed to both edits.
  EXPECT_EQ(panel->edFinal->EditMask(), "9999/99/99;1; ");
}

TEST_F(SelectPnlTest, WordsAndHintsArePublishedLists) {
  TStrings words;
  words.SetLines({"从", "自", "不用"});
  // The list is set through the published property. Only its first two lines are kept.
  ASSERT_TRUE(panel->setProperty("BeginWords", QVariant::fromValue(&words)));
  EXPECT_EQ(panel->BeginWords(), (QStringList{"从", "自"})) << "two entries are kept";
  // The one-row layout shows entry 0 and the two-row user-choice layout shows entry 1.
  EXPECT_EQ(panel->lblBegin->Caption(), "从") << "the one-row layout shows entry 0";
  panel->SetStyle(sp_UserChoice);
  EXPECT_EQ(panel->lblBegin->Caption(), "自") << "the two-row layout shows entry 1";
  // Entry 1 of the child hints becomes edBegin's hint.
  panel->ChildHintsList()->Put(1, "起始客户");
  EXPECT_EQ(panel->edBegin->Hint(), "起始客户");

  TStrings captions;
  captions.SetLines({"客户编号", "客户名称"});
  // One column is made per caption line, and each gets a width above zero.
  ASSERT_TRUE(panel->setProperty("ColumnCaptions", QVariant::fromValue(&captions)));
  EXPECT_EQ(panel->Columns()->Count(), 2);
  EXPECT_EQ(panel->ColumnCaptions()->Lines(), captions.Lines());
  EXPECT_GT(static_cast<TListColumn*>(panel->Columns()->Item(1))->Width(), 0);
}

TEST_F(SelectPnlTest, TheConverterTurnsItsWordsHintsAndListToBig5) {
  test::Installation installation(test::CodePages{QStringLiteral("936"), QStringLiteral("950")});
  // The two begin words are the same, so the first conversion check does not depend on which entry
  // is shown.
  panel->SetBeginWords({"起始", "起始"});
  panel->SetHintWord("区间选择");
  panel->ListBox->AddRow({"单据", "资料"});
  TCodeConverter converter(nullptr);
  ASSERT_EQ(converter.UIConvertMode, 2);
  converter.ConvertForm(form);
  // Begin words keep their characters, while the hint word and the list captions come back
  // converted.
  EXPECT_EQ(panel->BeginWords(), (QStringList{"起始", "起始"}));
  EXPECT_EQ(panel->HintWord(), "區間選擇");
  // Child hint 1 is rebuilt from the converted hint word, so edBegin's hint shows the converted
  // form too.
  EXPECT_EQ(panel->ChildHints().value(1), "區間選擇-起始信息");
  EXPECT_EQ(panel->edBegin->Hint(), "區間選擇-起始信息");
  EXPECT_EQ(panel->ListBox->Items()->Item(0)->Caption(), "單據");
}

}  // namespace
}  // namespace qm
