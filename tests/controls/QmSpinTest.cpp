// The spin edit of the option pages: signs after the first character are taken back, and an
// empty text reaches no change handler.
#include "controls/QmSpin.h"

#include "platform/widgets/Forms.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace qm {
namespace {

// Fixture: a spin edit limited to -99..99 on an active form, focused, whose change handler appends
// the current text at each change, so a test can compare the exact series of texts the handler
// saw.
class QmSpinTest : public testing::Test {
 protected:
  void SetUp() override {
    form = CreateForm<TForm>(nullptr);
    spin = new TQmSpinEdit(form, form);
    spin->SetMinValue(-99);
    spin->SetMaxValue(99);
    // The text is read inside the handler, so a sign that is typed and then taken back still
    // leaves its own entry, as the repeated "5" and "12" in the rows show.
    spin->SetOnChange(TNotifyEvent::Of([this](QObject*) { changes.push_back(spin->GetText()); }));
    form->show();
    QApplication::setActiveWindow(form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    spin->SetFocus();
  }
  void TearDown() override { form->Free(); }
  // Clears the edit, then types `keys` into it.
  void Type(const QString& keys) {
    // Clearing the text comes before clearing the list, so the change caused by emptying the edit
    // is not counted against the typed keys.
    spin->SetText(QString());
    changes.clear();
    QTest::keyClicks(spin->LineEdit(), keys);
  }
  TForm* form = nullptr;
  TQmSpinEdit* spin = nullptr;
  QStringList changes;
};

TEST_F(QmSpinTest, SignsAfterTheFirstCharacterAreTakenBack) {
  struct Row {
    const char* typed;
    const char* text;
    QStringList changes;
  };
  // Each row holds the keys typed, the final text and the texts recorded. "12+" records "1", "12"
  // and then "12" again when the '+' is removed. Letters never reach the text, so "abc" records
  // nothing and "4x2" ends as "42".
  const Row rows[] = {
      {"-5", "-5", {"-", "-5"}},
      {"5-", "5", {"5", "5"}},
      {"+7", "+7", {"+", "+7"}},
      {"12+", "12", {"1", "12", "12"}},
      {"abc", "", {}},
      {"4x2", "42", {"4", "42"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    Type(QString::fromLatin1(row.typed));
    EXPECT_EQ(spin->GetText(), row.text);
    EXPECT_EQ(changes, row.changes);
  }
  // The last row leaves "42", which is inside the -99..99 limits, so Value reads it unchanged.
  EXPECT_EQ(spin->Value(), 42);
}

TEST_F(QmSpinTest, ASignSetByTheProgramIsTakenBackToo) {
  spin->SetText(QStringLiteral("3-4"));
  EXPECT_EQ(spin->GetText(), "3") << "each removal checks the text again";
}

TEST_F(QmSpinTest, AnEmptyTextIsSilent) {
  Type(QStringLiteral("8"));
  changes.clear();
  QTest::keyClick(spin->LineEdit(), Qt::Key_Backspace);
  EXPECT_EQ(spin->GetText(), "");
  EXPECT_TRUE(changes.isEmpty());
  spin->SetText(QStringLiteral("  "));
  EXPECT_TRUE(changes.isEmpty()) << "blanks count as empty";
  // Up on an empty edit brings back a value and fires a change.
  QTest::keyClick(spin->LineEdit(), Qt::Key_Up);
  EXPECT_FALSE(changes.isEmpty()) << "the arrows give a value again";
}

}  // namespace
}  // namespace qm
