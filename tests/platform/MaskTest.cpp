// Edit masks: the mask model (typing, deleting, text with and without literals, required
// positions, separators) and the mask edit driven through real key events on a form.
#include "platform/Locale.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/Forms.h"
#include "platform/widgets/Mask.h"
#include "platform/widgets/Properties.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace qm {
namespace {

// gtest prints std::string values readably in failure messages.
std::string Str(const QString& text) { return text.toStdString(); }

// Types `typed` from the start, each character at the caret the previous one left.
void TypeAll(TEditMask& mask, const QString& typed) {
  int caret = 0;
  for (const QChar c : typed)
    if (const auto next = mask.Type(caret, c)) caret = *next;
}

TEST(EditMaskTest, TypingAndSettingTextFollowTheMask) {
  struct Row {
    const char* name;
    const char* mask;
    const char* typed;  // typed from the start, or
    const char* text;   // set as Text when not null
    const char* editText;
    const char* value;  // Text afterwards
  };
  // Rules shown by the rows: the text after the first ';' chooses whether Text keeps literals (1)
  // or drops them (0). The last part is the blank character, and "_" is used when it is omitted.
  // Typing the separator "/" after "1" jumps past the literal, leaving "1_/2_". "!" fills from the
  // right: "12" in "!999" shows as "_12".
  const Row rows[] = {
      {"empty date keeps literals", "9999/99/99;1; ", "", nullptr, "    /  /  ", "    /  /  "},
      {"empty date without literals", "9999/99/99;0; ", "", nullptr, "    /  /  ", ""},
      {"typed date with literals", "9999/99/99;1; ", "20240105", nullptr, "2024/01/05",
       "2024/01/05"},
      {"typed date without literals", "9999/99/99;0; ", "20240105", nullptr, "2024/01/05",
       "20240105"},
      {"default blank, literals saved", "999", "", nullptr, "___", "   "},
      {"trailing blanks dropped", "9999/99/99;0;_", "2024", nullptr, "2024/__/__", "2024"},
      {"inner blank kept as space", "9999/99/99;1;_", "20241", nullptr, "2024/1_/__",
       "2024/1 /  "},
      {"refused characters dropped", "9999/99/99;1; ", "20a24", nullptr, "2024/  /  ",
       "2024/  /  "},
      {"separator jumps to the next part", "99/99;1;_", "1/2", nullptr, "1_/2_", "1 /2 "},
      {"case directives", ">LL<ll<>L;0;_", "abCDe", nullptr, "ABcde", "ABcde"},
      {"escaped literal saved", "\\A00;1;_", "12", nullptr, "A12", "A12"},
      {"escaped literal not saved", "\\A00;0;_", "12", nullptr, "A12", "12"},
      {"underscore is a space", "99_99;1;_", "1234", nullptr, "12 34", "12 34"},
      {"sign position", "#99;0;_", "-12", nullptr, "-12", "-12"},
      {"text matched at its literals", "9999/99/99;1; ", nullptr, "2024/1/5", "2024/1 /5 ",
       "2024/1 /5 "},
      {"text without literals gets them", "9999/99/99;1; ", nullptr, "20240105",
       "2024/01/05", "2024/01/05"},
      {"text placed one by one", "9999/99/99;0; ", nullptr, "20240105", "2024/01/05",
       "20240105"},
      {"blank date text", "9999/99/99;1; ", nullptr, "    /  /  ", "    /  /  ", "    /  /  "},
      {"reverse fills from the right", "!999;0;_", nullptr, "12", "_12", "12"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TEditMask mask(QString::fromUtf8(row.mask));
    // A row with text sets it as a whole. Otherwise the typed characters go in one by one.
    if (row.text)
      mask.SetText(QString::fromUtf8(row.text));
    else
      TypeAll(mask, QString::fromUtf8(row.typed));
    // EditText shows blanks with the mask's blank character. Text turns inner blanks into spaces,
    // drops trailing blanks when literals are not saved ("2024"), and keeps the full blank layout
    // when they are.
    EXPECT_EQ(Str(mask.EditText()), row.editText);
    EXPECT_EQ(Str(mask.Text()), row.value);
  }
}

// Separators of the process's formats, restored afterwards.
class ScopedSeparators {
 public:
  // The whole FormatSettings is copied before any change, so the destructor can restore every
  // field when the test scope ends.
  ScopedSeparators(QChar date, QChar time) : saved_(Formats()) {
    Formats().DateSeparator = date;
    Formats().TimeSeparator = time;
  }
  ~ScopedSeparators() { Formats() = saved_; }

 private:
  FormatSettings saved_;
};

TEST(EditMaskTest, SeparatorsAreThePlatformsSeparators) {
  ScopedSeparators separators(QLatin1Char('-'), QLatin1Char('.'));
  TEditMask mask("9999/99/99 99:99;1;_");
  // The mask's "/" and ":" are shown as the current date and time separators, not as themselves.
  EXPECT_EQ(Str(mask.EditText()), "____-__-__ __.__");
  mask.SetText("2024-1-5 8.30");
  // Text is matched part by part at the platform separators. The short parts are padded with
  // blanks: "1" becomes "1 " and "8" becomes " 8 " around the literals.
  EXPECT_EQ(Str(mask.Text()), "2024-1 -5  8 .30");
}

TEST(EditMaskTest, BackspaceAndDeleteBlankPositions) {
  TEditMask mask("9999/99/99;1;_");
  mask.SetText("2024/01/05");
  // From caret 5, just after the literal at 4, Backspace skips the literal, blanks position 3 and
  // returns 3.
  EXPECT_EQ(mask.Backspace(5), 3);  // over the literal to the last digit of the year
  EXPECT_EQ(Str(mask.EditText()), "202_/01/05");
  // Position 4 is a literal, so Delete blanks the next editable position, 5.
  mask.Delete(4);  // the literal is skipped
  EXPECT_EQ(Str(mask.EditText()), "202_/_1/05");
  // At position 0 there is nothing to remove, and the caret stays at 0.
  EXPECT_EQ(mask.Backspace(0), 0);
  // Blanks every editable position from 6 on and leaves the literal at 7, so Text shows spaces.
  mask.Clear(6, 10);
  EXPECT_EQ(Str(mask.EditText()), "202_/__/__");
  EXPECT_EQ(Str(mask.Text()), "202 /  /  ");
  // A letter at a digit position is refused and gives no caret.
  EXPECT_FALSE(mask.Type(3, QLatin1Char('x')).has_value());
  // The digit fills position 3, and the caret jumps over the literal to 5.
  EXPECT_EQ(mask.Type(3, QLatin1Char('4')), 5);
}

// FirstInvalid is the first required position ("0" or "L") still blank, or -1. In "1 /23",
// position 1 is blank. In "L0" with "a", the letter fills position 0 and the digit at 1 is
// missing.
TEST(EditMaskTest, RequiredPositionsMustBeFilled) {
  struct Row {
    const char* name;
    const char* mask;
    const char* text;
    int firstInvalid;
  };
  const Row rows[] = {
      {"nothing typed", "000;1;_", "", 0},
      {"last digit missing", "000;1;_", "12", 2},
      {"complete", "000;1;_", "123", -1},
      {"optional only", "999;1;_", "", -1},
      {"letter required", "L0;1;_", "a", 1},
      {"blank inside", "00/00;1;_", "1 /23", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TEditMask mask(row.mask);
    mask.SetText(row.text);
    EXPECT_EQ(mask.FirstInvalid(), row.firstInvalid);
    if (row.firstInvalid < 0) {
      EXPECT_NO_THROW(mask.ValidateEdit());
    } else {
      try {
        // ValidateEdit raises EDBEditError whenever FirstInvalid is not -1.
        mask.ValidateEdit();
        ADD_FAILURE() << "no error raised";
      } catch (const EDBEditError& error) {
        EXPECT_EQ(Str(error.Message()), "Invalid input value. Use escape key to abandon changes");
      }
    }
  }
}

TEST(EditMaskTest, ChangingTheMaskKeepsTheTypedCharacters) {
  TEditMask mask("9999/99/99;1;_");
  mask.SetText("2024/01/05");
  // Changing only the save flag keeps the characters and changes only what Text returns.
  mask.SetMask("9999/99/99;0; ");
  EXPECT_EQ(Str(mask.EditText()), "2024/01/05");
  EXPECT_EQ(Str(mask.Text()), "20240105");
  // A shorter mask keeps the characters that still fit.
  mask.SetMask("9999/99;1;_");
  EXPECT_EQ(Str(mask.EditText()), "2024/01");
  mask.SetMask("");
  EXPECT_FALSE(mask.IsMasked());
  // Removing the mask leaves the typed characters without the literal.
  EXPECT_EQ(Str(mask.Text()), "202401");
}

// A shown form with a mask edit inside a panel and a plain edit to move to.
class MaskEditTest : public testing::Test {
 protected:
  void SetUp() override {
    form = CreateForm<TForm>(nullptr);
    form->SetBounds(0, 0, 400, 300);
    panel = new TPanel(form, form);
    panel->SetName("pnlDates");
    // The mask edit sits in the panel, so leaving it also leaves the panel, while next is on the
    // form itself.
    maskEdit = new TMaskEdit(form, panel);
    maskEdit->SetName("meDate");
    next = new TEdit(form, form);
    next->SetName("edNext");
    next->SetTop(100);
    for (TWinControl* c : std::initializer_list<TWinControl*>{panel, maskEdit, next}) {
      // Each control logs "enter:name" and "exit:name" into the shared log.
      c->SetOnEnter(TNotifyEvent::Of([this, c](QObject*) { log << "enter:" + c->Name(); }));
      c->SetOnExit(TNotifyEvent::Of([this, c](QObject*) { log << "exit:" + c->Name(); }));
    }
  }
  void TearDown() override { form->Free(); }

  void ShowAndFocusMaskEdit() {
    form->show();
    QApplication::setActiveWindow(form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    maskEdit->SetFocus();
    // Waits up to 2000 ms for the focus, then clears the log so tests see only later moves.
    ASSERT_TRUE(QTest::qWaitFor([&] { return maskEdit->Focused(); }, 2000));
    log.clear();
  }
  QLineEdit* Face() const { return maskEdit->LineEdit(); }

  TForm* form = nullptr;
  TPanel* panel = nullptr;
  TMaskEdit* maskEdit = nullptr;
  TEdit* next = nullptr;
  QStringList log;
};

TEST_F(MaskEditTest, TypedKeysFollowTheMask) {
  maskEdit->SetEditMask("9999/99/99;1; ");
  int changes = 0;
  maskEdit->SetOnChange(TNotifyEvent::Of([&changes](QObject*) { ++changes; }));
  ShowAndFocusMaskEdit();
  Face()->setCursorPosition(0);
  QTest::keyClicks(Face(), "2024");
  // After four digits, the caret is past the "/" at 4.
  EXPECT_EQ(Face()->cursorPosition(), 5);  // past the separator
  // The "x" is refused and the next digits carry on in the month.
  QTest::keyClicks(Face(), "x0105");
  EXPECT_EQ(Str(maskEdit->GetText()), "2024/01/05");
  EXPECT_EQ(Str(Face()->text()), "2024/01/05");
  // One change per accepted digit, eight in all. The refused "x" does not count.
  EXPECT_EQ(changes, 8);
  QTest::keyClick(Face(), Qt::Key_Backspace);
  // Backspace at the end blanks the day's last digit with the blank " ".
  EXPECT_EQ(Str(maskEdit->EditText()), "2024/01/0 ");
  QTest::keyClick(Face(), Qt::Key_Left);
  QTest::keyClick(Face(), Qt::Key_Left);
  EXPECT_EQ(Face()->cursorPosition(), 6);
  QTest::keyClick(Face(), Qt::Key_Left);
  EXPECT_EQ(Face()->cursorPosition(), 5);
  QTest::keyClick(Face(), Qt::Key_Left);
  EXPECT_EQ(Face()->cursorPosition(), 3);  // over the separator, before the year's last digit
  // Delete at 3 blanks the year's last digit.
  QTest::keyClick(Face(), Qt::Key_Delete);
  EXPECT_EQ(Str(maskEdit->GetText()), "202 /01/0 ");
}

TEST_F(MaskEditTest, EscBringsBackTheTextTheEditHadOnEntry) {
  maskEdit->SetEditMask("9999/99/99;1;_");
  maskEdit->SetText("2024/01/05");
  ShowAndFocusMaskEdit();
  Face()->setCursorPosition(0);
  QTest::keyClicks(Face(), "1999");
  EXPECT_TRUE(maskEdit->Modified());
  EXPECT_EQ(Str(maskEdit->GetText()), "1999/01/05");
  QTest::keyClick(Face(), Qt::Key_Escape);
  // Escape restores the text the edit had when it got the focus and clears Modified.
  EXPECT_EQ(Str(maskEdit->GetText()), "2024/01/05");
  EXPECT_FALSE(maskEdit->Modified());
}

TEST_F(MaskEditTest, LeavingWithABlankRequiredPositionKeepsTheFocus) {
  ScopedScriptedDialogs dialogs;
  maskEdit->SetEditMask("0000;1;_");
  ShowAndFocusMaskEdit();
  Face()->setCursorPosition(0);
  QTest::keyClicks(Face(), "12");
  // Two of four required digits are filled, so leaving must fail validation.
  next->SetFocus();
  QApplication::processEvents();
  // The validation error is shown once as an error message, through the scripted dialogs.
  ASSERT_EQ(dialogs->Messages().size(), 1u);
  EXPECT_EQ(dialogs->Messages()[0].Type, mtError);
  EXPECT_EQ(Str(dialogs->Messages()[0].Text),
            "Invalid input value. Use escape key to abandon changes");
  EXPECT_TRUE(maskEdit->Focused());
  // The caret is put on the first blank required position, 2.
  EXPECT_EQ(Face()->cursorPosition(), 2);
  EXPECT_TRUE(log.isEmpty()) << Str(log.join(' '));  // neither the edit nor its panel was left

  // With all four digits filled, the move succeeds and fires the exits from the inside out, then
  // the enter. No new message is raised.
  QTest::keyClicks(Face(), "34");
  next->SetFocus();
  QApplication::processEvents();
  EXPECT_TRUE(next->Focused());
  EXPECT_EQ(log, QStringList({"exit:meDate", "exit:pnlDates", "enter:edNext"}));
  EXPECT_EQ(dialogs->Messages().size(), 1u);
}

TEST_F(MaskEditTest, BlankTextFoundBySwitchingTheSaveField) {
  // How a job form finds the blank text of a date edit through the property layer.
  maskEdit->SetEditMask("9999/99/99;1; ");
  maskEdit->SetText("2024/01/05");
  const QString own = GetStrPropByName(maskEdit, "Text");
  // With literals not saved, setting Text to "" blanks every position. Switching back to saving
  // literals then reads the blank layout with its separators.
  SetStrPropByName(maskEdit, "EditMask", "9999/99/99;0; ");
  SetStrPropByName(maskEdit, "Text", "");
  SetStrPropByName(maskEdit, "EditMask", "9999/99/99;1; ");
  EXPECT_EQ(Str(GetStrPropByName(maskEdit, "Text")), "    /  /  ");
  // Restores the edit's own date through the same property layer.
  SetStrPropByName(maskEdit, "Text", own);
  EXPECT_EQ(Str(maskEdit->GetText()), "2024/01/05");
  EXPECT_EQ(Str(GetStrPropByName(maskEdit, "EditText")), "2024/01/05");
}

TEST_F(MaskEditTest, WithoutAMaskItIsAPlainEdit) {
  ShowAndFocusMaskEdit();
  // Without a mask, any character is accepted, "/" included, and leaving needs no validation.
  QTest::keyClicks(Face(), "ab/c");
  EXPECT_EQ(Str(maskEdit->GetText()), "ab/c");
  next->SetFocus();
  QApplication::processEvents();
  EXPECT_TRUE(next->Focused());
}

}  // namespace
}  // namespace qm
