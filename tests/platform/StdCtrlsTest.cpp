// Standard controls: what each class publishes, combo box selection rules, memo lines, check
// boxes, radio buttons and group boxes, driven through their Qt widgets.
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/Forms.h"
#include "platform/widgets/Properties.h"
#include "platform/widgets/StdCtrls.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOption>
#include <QTest>

#include <functional>

namespace qm {
namespace {

std::string Str(const QString& text) { return text.toStdString(); }

// Builds on the shared form fixture, which supplies form, ShowActive and Focus; log collects the
// names passed to Logger in the order their events fire, so tests can compare sequences and
// counts.
class StdCtrlsTest : public test::FormTest {
 protected:
  TNotifyEvent Logger(const QString& entry) {
    return TNotifyEvent::Of([this, entry](QObject*) { log << entry; });
  }
  // The form is owner and parent of each combo made here, so rows in a loop each get a fresh combo
  // beside the earlier ones.
  TComboBox* MakeCombo(TComboBoxStyle style, const QStringList& items) {
    auto* combo = new TComboBox(form, form);
    combo->SetStyle(style);
    combo->Items()->SetLines(items);
    return combo;
  }

  QStringList log;
};

// Properties are looked up by name through the same interface the property readers use; a row with
// a type name must find the property with exactly that type, and a null row must find nothing, as
// with Caption on an edit or Text on a label.
TEST_F(StdCtrlsTest, EachClassPublishesWhatTheLibraryPublishes) {
  struct Row {
    const char* name;
    std::function<QObject*(TForm*)> make;
    const char* property;
    const char* typeName;  // null: not published
  };
  const Row rows[] = {
      {"edit text", [](TForm* f) { return new TEdit(f, f); }, "Text", "String"},
      {"edit colour", [](TForm* f) { return new TEdit(f, f); }, "Color", "TColor"},
      {"edit caption", [](TForm* f) { return new TEdit(f, f); }, "Caption", nullptr},
      {"label caption", [](TForm* f) { return new TLabel(f, f); }, "Caption", "String"},
      {"label text", [](TForm* f) { return new TLabel(f, f); }, "Text", nullptr},
      {"button colour", [](TForm* f) { return new TButton(f, f); }, "Color", nullptr},
      {"memo lines", [](TForm* f) { return new TMemo(f, f); }, "Lines", "TStrings"},
      {"memo text", [](TForm* f) { return new TMemo(f, f); }, "Text", nullptr},
      {"memo scroll bars", [](TForm* f) { return new TMemo(f, f); }, "ScrollBars", "TScrollStyle"},
      {"combo items", [](TForm* f) { return new TComboBox(f, f); }, "Items", "TStrings"},
      {"combo style", [](TForm* f) { return new TComboBox(f, f); }, "Style", "TComboBoxStyle"},
      {"combo text", [](TForm* f) { return new TComboBox(f, f); }, "Text", "String"},
      {"combo item index", [](TForm* f) { return new TComboBox(f, f); }, "ItemIndex", nullptr},
      {"check box checked", [](TForm* f) { return new TCheckBox(f, f); }, "Checked", "Boolean"},
      {"check box state", [](TForm* f) { return new TCheckBox(f, f); }, "State", "TCheckBoxState"},
      {"check box text", [](TForm* f) { return new TCheckBox(f, f); }, "Text", nullptr},
      {"radio checked", [](TForm* f) { return new TRadioButton(f, f); }, "Checked", "Boolean"},
      {"radio caption", [](TForm* f) { return new TRadioButton(f, f); }, "Caption", "String"},
      {"group box caption", [](TForm* f) { return new TGroupBox(f, f); }, "Caption", "String"},
      {"group box text", [](TForm* f) { return new TGroupBox(f, f); }, "Text", nullptr},
      {"group box on exit", [](TForm* f) { return new TGroupBox(f, f); }, "OnExit", "TNotifyEvent"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QObject* control = row.make(form);
    const auto info = GetPropInfo(control, QString::fromLatin1(row.property));
    // ASSERT ends the test at the first row whose presence disagrees, and TypeName is read only
    // when the property exists.
    ASSERT_EQ(info.has_value(), row.typeName != nullptr);
    if (info) {
      EXPECT_EQ(Str(info->TypeName()), row.typeName);
    }
  }
}

TEST_F(StdCtrlsTest, ComboLineWrittenByIndexGrowsTheListAndKeepsTheSelection) {
  TComboBox* combo = MakeCombo(csDropDownList, {"1.KX-ERP"});
  combo->SetItemIndex(0);
  // A language package writes Items_3 through the published list.
  auto* items = qobject_cast<TStrings*>(GetObjectPropByName(combo, "Items"));
  ASSERT_NE(items, nullptr);
  while (items->Count() <= 3) items->Add(QString());
  items->Put(3, "4.New");
  EXPECT_EQ(items->Lines(), QStringList({"1.KX-ERP", "", "", "4.New"}));
  EXPECT_EQ(combo->ComboBox()->count(), 4);
  EXPECT_EQ(Str(combo->ComboBox()->itemText(3)), "4.New");
  EXPECT_EQ(combo->ItemIndex(), 0);
  EXPECT_EQ(Str(combo->GetText()), "1.KX-ERP");
}

// Each row starts a fresh combo with a, b, c and b selected, applies one change through Items, and
// checks that the Qt box mirrors the list line by line and that Text is the selected line or
// empty.
TEST_F(StdCtrlsTest, ComboSelectionFollowsChangesOfItems) {
  struct Row {
    const char* name;
    std::function<void(TStrings*)> change;
    int index;  // selection after the change; the selection before is "b" (index 1)
  };
  // The selection moves with b when lines shift around it (insert at 0 gives 2, delete 0 gives 0),
  // and is lost when b itself is deleted or replaced or the whole list is cleared or rewritten,
  // even with the same lines.
  const Row rows[] = {
      {"whole text replaced", [](TStrings* s) { s->SetText("a\r\nb\r\nc"); }, -1},
      {"cleared", [](TStrings* s) { s->Clear(); }, -1},
      {"line added", [](TStrings* s) { s->Add("d"); }, 1},
      {"line inserted before", [](TStrings* s) { s->Insert(0, "z"); }, 2},
      {"line inserted after", [](TStrings* s) { s->Insert(2, "z"); }, 1},
      {"line before deleted", [](TStrings* s) { s->Delete(0); }, 0},
      {"selected line deleted", [](TStrings* s) { s->Delete(1); }, -1},
      {"other line replaced", [](TStrings* s) { s->Put(2, "x"); }, 1},
      {"selected line replaced", [](TStrings* s) { s->Put(1, "x"); }, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TComboBox* combo = MakeCombo(csDropDownList, {"a", "b", "c"});
    combo->SetItemIndex(1);
    row.change(combo->Items());
    EXPECT_EQ(combo->ItemIndex(), row.index);
    EXPECT_EQ(combo->ComboBox()->count(), combo->Items()->Count());
    for (int i = 0; i < combo->Items()->Count(); ++i)
      EXPECT_EQ(combo->ComboBox()->itemText(i), combo->Items()->Strings(i));
    EXPECT_EQ(combo->GetText(), row.index < 0 ? QString() : combo->Items()->Strings(row.index));
  }
}

// In a drop-down list Text is only the selected item: writing Text selects the matching line, an
// unknown text clears the selection, and index 7 with three items leaves none selected.
TEST_F(StdCtrlsTest, TextOfADropDownListIsTheSelectedItem) {
  TComboBox* combo = MakeCombo(csDropDownList, {"1.订单 ", "2.订单变更 ", "3.销货 "});
  EXPECT_EQ(combo->ItemIndex(), -1);
  EXPECT_EQ(Str(combo->GetText()), "");
  combo->SetItemIndex(1);
  EXPECT_EQ(Str(GetStrPropByName(combo, "Text")), "2.订单变更 ");
  SetStrPropByName(combo, "Text", "3.销货 ");
  EXPECT_EQ(combo->ItemIndex(), 2);
  combo->SetText("no such item");
  EXPECT_EQ(combo->ItemIndex(), -1);
  combo->SetItemIndex(7);
  EXPECT_EQ(combo->ItemIndex(), -1);
}

// Switching to an owner-drawn style makes the Qt box non-editable and csSimple makes it editable
// again, while the item at index 1 stays selected and shown as Text.
TEST_F(StdCtrlsTest, ChangingTheStyleKeepsItemsAndSelection) {
  TComboBox* combo = MakeCombo(csDropDown, {"a", "b"});
  combo->SetItemIndex(1);
  ASSERT_TRUE(combo->ComboBox()->isEditable());
  SetPropByPath(combo, "Style", "csOwnerDrawVariable");
  EXPECT_FALSE(combo->ComboBox()->isEditable());
  EXPECT_EQ(combo->ItemIndex(), 1);
  EXPECT_EQ(Str(combo->GetText()), "b");
  combo->SetStyle(csSimple);
  EXPECT_TRUE(combo->ComboBox()->isEditable());
  EXPECT_EQ(Str(combo->GetText()), "b");
}

// Setting ItemIndex from code runs no handler; a Down key chooses item 1 and fires OnClick before
// OnChange, and opening and closing the popup fires OnDropDown.
TEST_F(StdCtrlsTest, UserChoiceRunsOnClickAndOnChangeButTheProgramsDoesNot) {
  TComboBox* combo = MakeCombo(csDropDownList, {"a", "b", "c"});
  combo->SetOnClick(Logger("click"));
  combo->SetOnChange(Logger("change"));
  ShowActive();
  Focus(combo);
  combo->SetItemIndex(0);
  EXPECT_TRUE(log.isEmpty());
  QTest::keyClick(combo->ComboBox(), Qt::Key_Down);
  EXPECT_EQ(combo->ItemIndex(), 1);
  EXPECT_EQ(log, QStringList({"click", "change"}));
  combo->SetOnDropDown(Logger("drop down"));
  combo->ComboBox()->showPopup();
  combo->ComboBox()->hidePopup();
  EXPECT_EQ(log.last(), "drop down");
}

// Typed text selects the item it matches regardless of case, 2.tavix finding 2.Tavix, yet keeps
// its own spelling; one more letter breaks the match and clears the selection. Each of the eight
// keystrokes runs OnChange once and none runs OnClick.
TEST_F(StdCtrlsTest, TypingInAnEditableComboSelectsTheItemItMatches) {
  TComboBox* combo = MakeCombo(csDropDown, {"1.KX-ERP", "2.Tavix"});
  combo->SetOnChange(Logger("change"));
  combo->SetOnClick(Logger("click"));
  ShowActive();
  Focus(combo);
  QTest::keyClicks(combo->ComboBox()->lineEdit(), "2.tavix");
  EXPECT_EQ(combo->ItemIndex(), 1);
  EXPECT_EQ(Str(combo->GetText()), "2.tavix");  // the typed text stays as typed
  QTest::keyClick(combo->ComboBox()->lineEdit(), Qt::Key_X);
  EXPECT_EQ(combo->ItemIndex(), -1);
  EXPECT_EQ(Str(combo->GetText()), "2.tavixx");
  EXPECT_EQ(log.count("change"), 8);
  EXPECT_EQ(log.count("click"), 0);
}

// The editor of an editable box is found on the screen as the box is, and takes the box's
// colours given before and after it was shown.
TEST_F(StdCtrlsTest, EditableComboShowsItsEditorInTheColoursOfTheBox) {
  auto* combo = new TComboBox(form, form);
  combo->SetColor(clYellow);
  combo->SetOnChange(Logger("change"));
  ShowActive();
  // The editor is searched among the control's descendants; the two typed letters then give two
  // OnChange calls.
  auto* edit = combo->findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->isVisible());
  EXPECT_EQ(edit->palette().color(QPalette::Base), ToQColor(clYellow));
  combo->SetColor(clAqua);
  EXPECT_EQ(edit->palette().color(QPalette::Base), ToQColor(clAqua));
  Focus(combo);
  QTest::keyClicks(edit, "ab");
  EXPECT_EQ(Str(combo->GetText()), "ab");
  EXPECT_EQ(log, QStringList({"change", "change"}));
}

// Turning Sorted on reorders the existing lines and keeps b selected; later Adds are placed in
// order with C after b, so the order ignores case, and the digit comes first.
TEST_F(StdCtrlsTest, SortedComboKeepsItsItemsInOrder) {
  TComboBox* combo = MakeCombo(csDropDownList, {"b", "a"});
  combo->SetItemIndex(0);  // "b"
  combo->SetSorted(true);
  EXPECT_EQ(combo->Items()->Lines(), QStringList({"a", "b"}));
  EXPECT_EQ(Str(combo->GetText()), "b");
  combo->Items()->Add("C");
  combo->Items()->Add("0");
  EXPECT_EQ(combo->Items()->Lines(), QStringList({"0", "a", "b", "C"}));
  EXPECT_EQ(Str(combo->ComboBox()->itemText(3)), "C");
  EXPECT_EQ(Str(combo->GetText()), "b");
}

// Two Adds, one SetText and one typed letter give the four OnChange calls. Text joins lines with
// CRLF while the Qt widget holds LF, and a trailing CRLF adds no empty line.
TEST_F(StdCtrlsTest, MemoLinesAndTextFollowEachOther) {
  auto* memo = new TMemo(form, form);
  memo->SetOnChange(Logger("change"));
  memo->Lines()->Add("one");
  memo->Lines()->Add("two");
  EXPECT_EQ(Str(memo->GetText()), "one\r\ntwo");
  EXPECT_EQ(Str(memo->PlainTextEdit()->toPlainText()), "one\ntwo");
  memo->SetText("a\r\nb\r\n");
  EXPECT_EQ(memo->Lines()->Lines(), QStringList({"a", "b"}));
  ShowActive();
  Focus(memo);
  memo->SetCaretPos(QPoint(1, 1));
  QTest::keyClicks(memo->PlainTextEdit(), "x");
  EXPECT_EQ(memo->Lines()->Lines(), QStringList({"a", "bx"}));
  EXPECT_EQ(log.count("change"), 4);
}

// MaxLength limits keys only: seven typed letters keep five, but SetText stores a
// sixteen-character line whole.
TEST_F(StdCtrlsTest, MemoRefusesTypingPastMaxLengthButNotTheProgram) {
  auto* memo = new TMemo(form, form);
  memo->SetMaxLength(5);
  ShowActive();
  Focus(memo);
  QTest::keyClicks(memo->PlainTextEdit(), "abcdefg");
  EXPECT_EQ(Str(memo->GetText()), "abcde");
  memo->SetText("longer than five");
  EXPECT_EQ(memo->Lines()->Count(), 1);
  EXPECT_EQ(Str(memo->Lines()->Strings(0)), "longer than five");
}

TEST_F(StdCtrlsTest, CaretLineCountsFromZero) {
  auto* memo = new TMemo(form, form);
  memo->SetText("first\r\nsecond\r\nthird");
  ShowActive();
  Focus(memo);
  memo->SetCaretPos(QPoint(0, 0));
  EXPECT_EQ(memo->CaretPos(), QPoint(0, 0));
  QTest::keyClick(memo->PlainTextEdit(), Qt::Key_Down);
  QTest::keyClick(memo->PlainTextEdit(), Qt::Key_End);
  EXPECT_EQ(memo->CaretPos(), QPoint(6, 1));
  memo->SetCaretPos(QPoint(99, 2));
  EXPECT_EQ(memo->CaretPos(), QPoint(5, 2));
}

TEST_F(StdCtrlsTest, EnterBreaksTheLineOnlyInAMemoThatWantsReturns) {
  auto* memo = new TMemo(form, form);
  auto* ok = new TButton(form, form);
  ok->SetDefault(true);
  ok->SetOnClick(Logger("ok"));
  ShowActive();
  Focus(memo);
  QTest::keyClicks(memo->PlainTextEdit(), "a");
  QTest::keyClick(memo->PlainTextEdit(), Qt::Key_Return);
  EXPECT_EQ(memo->Lines()->Count(), 1);
  EXPECT_EQ(memo->CaretPos().y(), 1);
  EXPECT_TRUE(log.isEmpty());
  memo->SetWantReturns(false);
  QTest::keyClick(memo->PlainTextEdit(), Qt::Key_Return);
  EXPECT_EQ(memo->CaretPos().y(), 1);
  EXPECT_EQ(log, QStringList({"ok"}));
}

// Clicks go to the centre of the indicator rectangle the style reports, so each lands on the box.
// Two-state boxes alternate starting from unchecked; with grayed allowed the cycle is grayed,
// checked, unchecked, and each click runs OnClick once.
TEST_F(StdCtrlsTest, CheckBoxClicksStepTheStateAndEveryChangeRunsOnClick) {
  struct Row {
    const char* name;
    bool allowGrayed;
    std::vector<TCheckBoxState> states;
  };
  const Row rows[] = {
      {"two states", false, {cbChecked, cbUnchecked, cbChecked}},
      {"grayed allowed", true, {cbGrayed, cbChecked, cbUnchecked}},
  };
  ShowActive();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto* box = new TCheckBox(form, form);
    box->SetCaption("完成后通知");
    box->SetAllowGrayed(row.allowGrayed);
    int clicks = 0;
    box->SetOnClick(TNotifyEvent::Of([&clicks](QObject*) { ++clicks; }));
    QStyleOptionButton option;
    option.initFrom(box->CheckBox());
    const QPoint indicator = box->CheckBox()->style()
                                 ->subElementRect(QStyle::SE_CheckBoxIndicator, &option,
                                                  box->CheckBox())
                                 .center();
    for (std::size_t i = 0; i < row.states.size(); ++i) {
      QTest::mouseClick(box->CheckBox(), Qt::LeftButton, {}, indicator);
      EXPECT_EQ(box->State(), row.states[i]);
      EXPECT_EQ(box->Checked(), row.states[i] == cbChecked);
      EXPECT_EQ(box->CheckBox()->checkState(), row.states[i] == cbChecked  ? Qt::Checked
                                               : row.states[i] == cbGrayed ? Qt::PartiallyChecked
                                                                           : Qt::Unchecked);
    }
    EXPECT_EQ(clicks, static_cast<int>(row.states.size()));
    // Only a write that changes the state runs OnClick, so the two writes of 1 add one call unless
    // the last click already left the box checked, and the second write adds none.
    SetOrdPropByName(box, "Checked", 1);
    SetOrdPropByName(box, "Checked", 1);
    const int programClicks = row.states.back() == cbChecked ? 0 : 1;
    EXPECT_EQ(clicks, static_cast<int>(row.states.size()) + programClicks);
  }
}

// Three radios share the left panel with a checked box, and one radio sits alone in the right
// panel.
TEST_F(StdCtrlsTest, CheckingARadioButtonUnchecksItsSiblingsOnly) {
  auto* left = new TPanel(form, form);
  auto* right = new TPanel(form, form);
  right->SetLeft(200);
  std::vector<TRadioButton*> buttons;
  for (int i = 0; i < 3; ++i) {
    buttons.push_back(new TRadioButton(form, left));
    buttons.back()->SetTop(i * 20);
    buttons.back()->SetOnClick(Logger(QString("click%1").arg(i)));
  }
  auto* other = new TRadioButton(form, right);
  other->SetChecked(true);
  auto* box = new TCheckBox(form, left);
  box->SetChecked(true);
  ShowActive();

  // Checking from code runs OnClick too, so the log holds click0 before click1; the user click
  // then unchecks only the other left radio, leaving the right radio and the check box alone.
  buttons[0]->SetChecked(true);
  buttons[1]->RadioButton()->click();
  EXPECT_EQ(log, QStringList({"click0", "click1"}));
  EXPECT_FALSE(buttons[0]->Checked());
  EXPECT_TRUE(buttons[1]->Checked());
  EXPECT_FALSE(buttons[0]->RadioButton()->isChecked());
  EXPECT_TRUE(other->Checked());
  EXPECT_TRUE(box->Checked());
  // Of the group, only the checked button stays a tab stop.
  EXPECT_TRUE(buttons[1]->TabStop());
  EXPECT_FALSE(buttons[0]->TabStop());
  // A click on the checked button keeps it checked and clicks nothing.
  buttons[1]->RadioButton()->click();
  EXPECT_TRUE(buttons[1]->RadioButton()->isChecked());
  EXPECT_EQ(log.size(), 2);
}

// The point 15,25 inside the edit's bounds finds the edit above the frame, a click away from the
// edit reaches the group's OnClick, and the group box itself takes no focus.
TEST_F(StdCtrlsTest, GroupBoxFrameLiesUnderItsControls) {
  auto* group = new TGroupBox(form, form);
  group->SetCaption("周期");
  group->SetOnClick(Logger("group"));
  auto* edit = new TEdit(form, group);
  edit->SetBounds(10, 20, 100, 21);
  ShowActive();
  EXPECT_EQ(Str(group->GroupBox()->title()), "周期");
  EXPECT_EQ(group->childAt(15, 25), edit->LineEdit());
  EXPECT_FALSE(group->CanFocus());
  QTest::mouseClick(group->GroupBox(), Qt::LeftButton, {}, QPoint(150, 80));
  EXPECT_EQ(log, QStringList({"group"}));
}

}  // namespace
}  // namespace qm
