// Spin edits: limits as the library applies them, free typing, the arrows and leaving.
#include "platform/widgets/Forms.h"
#include "platform/widgets/Properties.h"
#include "platform/widgets/Spin.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

namespace qm {
namespace {

std::string Str(const QString& text) { return text.toStdString(); }

// Each test gets a form holding the spin and a plain edit set 50 pixels lower; the edit is where
// focus goes to make the spin exit, and TearDown frees the form, which owns both controls.
class SpinTest : public testing::Test {
 protected:
  void SetUp() override {
    form = CreateForm<TForm>(nullptr);
    form->SetBounds(0, 0, 300, 200);
    spin = new TSpinEdit(form, form);
    spin->SetName("sePeriodHour");
    next = new TEdit(form, form);
    next->SetTop(50);
  }
  void TearDown() override { form->Free(); }

  // Waits up to two seconds for focus, then clears any selection and moves the caret to the end,
  // so keys typed afterwards append to the text.
  void ShowAndFocusSpin() {
    form->show();
    QApplication::setActiveWindow(form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    spin->SetFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return spin->Focused(); }, 2000));
    spin->LineEdit()->deselect();
    spin->LineEdit()->end(false);
  }

  TForm* form = nullptr;
  TSpinEdit* spin = nullptr;
  TEdit* next = nullptr;
};

// Rows share one spin and set both limits afresh before Value; min 0 and max 23 turn 30 into 23
// and -5 into 0, while equal limits, 0 and 0 or 5 and 5, apply no clamp at all.
TEST_F(SpinTest, ValueIsBroughtIntoTheLimitsUnlessTheyAreEqual) {
  struct Row {
    const char* name;
    int min, max, value, expected;
  };
  const Row rows[] = {
      {"above", 0, 23, 30, 23},
      {"below", 0, 23, -5, 0},
      {"inside", 1, 999, 7, 7},
      {"no limits", 0, 0, 500, 500},
      {"equal limits are none", 5, 5, -7, -7},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    spin->SetMinValue(row.min);
    spin->SetMaxValue(row.max);
    SetOrdPropByName(spin, "Value", row.value);
    EXPECT_EQ(spin->Value(), row.expected);
    EXPECT_EQ(Str(GetStrPropByName(spin, "Text")), std::to_string(row.expected));
  }
}

TEST_F(SpinTest, TextThatIsNoNumberReadsAsMinValue) {
  spin->SetMinValue(1);
  spin->SetMaxValue(999);
  spin->SetText("");
  EXPECT_EQ(spin->Value(), 1);
  EXPECT_EQ(Str(spin->GetText()), "");
  spin->SetText("007");
  EXPECT_EQ(spin->Value(), 7);
  EXPECT_EQ(Str(spin->SpinBox()->text()), "007");
}

// From 20 with step 5 and max 23, Up stops at 23 rather than 25 and Down then gives 18, counting
// two changes; once read-only, the arrow changes nothing.
TEST_F(SpinTest, ArrowKeysStepByIncrementWithinTheLimits) {
  spin->SetMaxValue(23);
  spin->SetIncrement(5);
  spin->SetValue(20);
  int changes = 0;
  spin->SetOnChange(TNotifyEvent::Of([&changes](QObject*) { ++changes; }));
  ShowAndFocusSpin();
  QTest::keyClick(spin->SpinBox(), Qt::Key_Up);
  EXPECT_EQ(spin->Value(), 23);
  QTest::keyClick(spin->SpinBox(), Qt::Key_Down);
  EXPECT_EQ(spin->Value(), 18);
  EXPECT_EQ(changes, 2);
  spin->SetReadOnly(true);
  QTest::keyClick(spin->SpinBox(), Qt::Key_Up);
  EXPECT_EQ(spin->Value(), 18);
}

// The letter in 99x is refused, and 99 exceeds max 23 yet stays while typing; the exit handler
// still sees 99, and the clamp to 23 comes only after it.
TEST_F(SpinTest, TypedValueIsKeptUntilLeavingAfterOnExit) {
  spin->SetMaxValue(23);
  QString seenOnExit;
  spin->SetOnExit(TNotifyEvent::Of([&](QObject*) { seenOnExit = spin->GetText(); }));
  ShowAndFocusSpin();
  spin->LineEdit()->selectAll();
  QTest::keyClicks(spin->SpinBox(), "99x");
  EXPECT_EQ(Str(spin->GetText()), "99");
  next->SetFocus();
  QApplication::processEvents();
  EXPECT_EQ(Str(seenOnExit), "99");
  EXPECT_EQ(Str(spin->GetText()), "23");
}

// Once the editor is disabled, backspace and 5 change nothing, while Up still steps 12 to 13.
TEST_F(SpinTest, DisabledEditorRefusesTypingButNotTheArrows) {
  spin->SetMaxLength(2);
  ShowAndFocusSpin();
  spin->LineEdit()->selectAll();
  QTest::keyClicks(spin->SpinBox(), "123");
  EXPECT_EQ(Str(spin->GetText()), "12");
  spin->SetEditorEnabled(false);
  QTest::keyClicks(spin->SpinBox(), "\b5");
  EXPECT_EQ(Str(spin->GetText()), "12");
  QTest::keyClick(spin->SpinBox(), Qt::Key_Up);
  EXPECT_EQ(Str(spin->GetText()), "13");
}

}  // namespace
}  // namespace qm
