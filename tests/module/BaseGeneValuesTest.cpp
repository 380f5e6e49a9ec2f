// Option values of the generic form, through the module's transfer form: date kinds and their
// texts, display dates as keys, the date check on leaving a field with the controls' own
// handlers kept, the print-date value, required controls, values restored by property name,
// the category captions and the checks of the job package.
#include "controls/BtChkBox.h"
#include "controls/QmRadioButton.h"
#include "controls/SelectPnl.h"
#include "framework/BaseGene.h"
#include "module/EXGR05CF.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/Mask.h"
#include "platform/widgets/StdCtrls.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QPointer>

namespace qm {
namespace {

// Fixture giving each test a fresh module form from SetUp. Messages the form raises are collected
// by the scripted dialogs and read back through Shown().
class BaseGeneValuesTest : public testing::Test {
 protected:
  void SetUp() override { form = NewForm<TfrmExgr05>(); }
  // The QPointer reads null once the form has been destroyed elsewhere, so Free runs only on a
  // form that still exists.
  void TearDown() override {
    if (form) form->Free();
  }
  // Templated on the form class so FaultyForm is built and initialised exactly like the plain
  // module form. The dialogs are cleared after InitWithParams, so a test's message checks see only
  // what its own steps raise.
  template <class Form>
  Form* NewForm() {
    auto* f = CreateForm<Form>(nullptr);
    f->SetModulePath("/opt/qmx/C_PKG/EXGR05C.so");
    f->HostObject = Variant(DispatchPtr(host));
    // EXPECT rather than ASSERT, since gtest's fatal assertions may only be used in functions
    // returning void.
    EXPECT_TRUE(f->InitWithParams(VarArrayOf({"DS", "DEMO", "DEMODB", 0, "host"})));
    dialogs->Clear();
    return f;
  }
  // Writes the date kind into Sys001 and the separator into Sys002 as text. DateKind(), the mask
  // getters and DisplayDateToKey read them on their next call, so a change takes effect without
  // reopening the form.
  void DateKind(int kind, const char* separator) {
    form->SystemSettings->SetValues("Sys001", QString::number(kind));
    form->SystemSettings->SetValues("Sys002", QString::fromLatin1(separator));
  }
  // Leaves a field as the focus change does; true when the exit was refused.
  bool Leave(TWinControl* control) {
    // The handler reports a refusal through the form's Handled field rather than a return value,
    // so the field is read straight after the call.
    form->OnDateFieldExit()(control);
    return form->Handled;
  }
  QStringList Shown() { return test::MessageTexts(*dialogs); }

  // Declared first, so it is constructed before the dialogs and the form and destroyed after them.
  test::PlatformFixture platform;
  ScopedScriptedDialogs dialogs;
  std::shared_ptr<test::TestHost> host = std::make_shared<test::TestHost>();
  QPointer<TfrmExgr05> form;
};

// Each row sets kind and separator and compares the four texts. A blank text is its mask's picture
// with every 9 turned into a space, so "9999/99/99" gives "    /  /  ". Kind 1 with an empty
// separator still gets '/' masks. Kinds 4 and 5 differ only in year width, two digits against
// three.
TEST_F(BaseGeneValuesTest, TheDateKindGivesMasksAndBlankTexts) {
  const struct {
    int kind;
    const char *separator, *mask, *blank, *ymMask, *ymBlank;
  } rows[] = {
      {1, "", "9999/99/99;1; ", "    /  /  ", "9999/99;1; ", "    /  "},
      {2, "-", "99-99-9999;1; ", "  -  -    ", "99-9999;1; ", "  -    "},
      {3, ".", "99.99.9999;1; ", "  .  .    ", "99.9999;1; ", "  .    "},
      {4, "/", "99/99/99;1; ", "  /  /  ", "99/99;1; ", "  /  "},
      {5, "/", "999/99/99;1; ", "   /  /  ", "999/99;1; ", "   /  "},
  };
  for (const auto& r : rows) {
    DateKind(r.kind, r.separator);
    EXPECT_EQ(form->DateKind(), r.kind);
    EXPECT_EQ(form->DateMask(), r.mask) << r.kind;
    EXPECT_EQ(form->BlankDateText(), r.blank) << r.kind;
    EXPECT_EQ(form->YearMonthMask(), r.ymMask) << r.kind;
    EXPECT_EQ(form->BlankYearMonthText(), r.ymBlank) << r.kind;
  }
  // A Sys001 that is not a number falls back to kind 1.
  form->SystemSettings->SetValues("Sys001", "x");
  EXPECT_EQ(form->DateKind(), 1) << "not a number";
}

// In these rows a short month or day is padded, so "2024/1/5" gives "20240105". A text that does
// not parse comes back unchanged ("2024/ab/05", "12-31-"), and the blank picture gives "". Kind 3
// reads the day first and kind 2 the month first. Kinds 4 and 5 add 1911 to the year, so 113 gives
// 2024 and 099 gives 2010. The unknown kind 6 gives "" even for a valid text.
TEST_F(BaseGeneValuesTest, DisplayDatesBecomeKeys) {
  const struct {
    int kind;
    const char *separator, *text, *key;
  } dates[] = {
      {1, "/", "2024/01/05", "20240105"},  {1, "/", "    /  /  ", ""},
      {1, "/", "2024/1/5", "20240105"},    {1, "/", "2024/ab/05", "2024/ab/05"},
      {2, "-", "12-31-2024", "20241231"},  {2, "-", "12-31-", "12-31-"},
      {3, "/", "31/12/2024", "20241231"},  {4, "/", "113/01/05", "20240105"},
      {5, "/", "113/01/05", "20240105"},   {5, "/", "099/12/31", "20101231"},
      {6, "/", "2024/01/05", ""},
      // An era year beyond 32 bits once counted from 1911 is kept whole, as any large year.
      {4, "/", "2147483647/01/05", "21474855580105"},
  };
  // The last row's year becomes 2147483647 + 1911 = 2147485558, which gives a fourteen-digit key.
  for (const auto& d : dates) {
    DateKind(d.kind, d.separator);
    EXPECT_EQ(form->DisplayDateToKey(d.text, false, "x"), d.key) << d.kind << " " << d.text;
  }
  // The default replaces an empty text only when the second argument is true. With false an empty
  // text gives "", which is why the rows above, passing "x", never return it.
  EXPECT_EQ(form->DisplayDateToKey("  ", true, "-1"), "-1") << "empty: the default";
  EXPECT_EQ(form->DisplayDateToKey("", false, "-1"), "");
  // Year-month keys follow the same rules. "2024/3" is padded to "202403" and era year 113 becomes
  // 2024. A month of 0 or a non-numeric year returns the text unchanged, and a bare separator
  // gives "".
  const struct {
    int kind;
    const char *text, *key;
  } months[] = {{1, "2024/3", "202403"}, {2, "03/2024", "202403"}, {4, "113/03", "202403"},
                {1, "/", ""},            {1, "2024/0", "2024/0"},   {1, "ab/03", "ab/03"},
                {5, "2147483647/03", "214748555803"}};
  for (const auto& m : months) {
    DateKind(m.kind, "/");
    EXPECT_EQ(form->DisplayYearMonthToKey(m.text), m.key) << m.kind << " " << m.text;
  }
}

// ed05 keeps a counting exit handler of its own. The four accepted rows each reach that handler
// once. The two refused ones, a year before 1753 and a 29 February in a non-leap year, show one
// E;000005 message and do not reach it, so the count is 4 after the loop.
TEST_F(BaseGeneValuesTest, LeavingADateFieldChecksTheDateBeforeTheFieldsOwnHandler) {
  int ownExits = 0;
  // Installed before ed05 becomes a date control; the rows below expect the form to call it after
  // each accepted check.
  form->ed05->SetOnExit(TNotifyEvent::Of([&](QObject*) { ++ownExits; }));
  form->SetDateControls("ed05");
  // Setting the module's list does not drop the framework's four controls; they are appended after
  // it.
  EXPECT_EQ(form->DateControls(), "ed05,edDate,meStartDate,meEndDate,edPrintDate")
      << "the module's date controls first, the framework's four last";
  // Entering an empty plain edit fills it with the blank picture of the current kind, here kind 1.
  form->OnDateFieldEnter()(form->ed05);
  EXPECT_EQ(form->ed05->GetText(), "    /  /  ") << "a plain edit gets the blank text";
  const struct {
    const char* text;
    bool refused;
  } rows[] = {{"1752/12/31", true}, {"1753/01/01", false}, {"2023/02/29", true},
              {"2024/02/29", false}, {"    /  /  ", false}, {"9999/12/31", false}};
  for (const auto& r : rows) {
    // Cleared on each row so that the message count covers only that row.
    dialogs->Clear();
    const int before = ownExits;
    form->ed05->SetText(r.text);
    EXPECT_EQ(Leave(form->ed05), r.refused) << r.text;
    EXPECT_EQ(Shown().size(), r.refused ? 1 : 0) << r.text;
    if (r.refused) {
      EXPECT_TRUE(Shown().front().startsWith("E;000005")) << r.text;
    }
    EXPECT_EQ(ownExits - before, r.refused ? 0 : 1) << r.text << ": the field's own handler";
  }
  // Taking ed05 out of the list and calling its OnExit directly moves the count from 4 to 5, which
  // shows its original handler was put back.
  form->SetDateControls("edDate,meStartDate,meEndDate,edPrintDate");
  form->ed05->OnExit()(form->ed05);
  EXPECT_EQ(ownExits, 5) << "the field's own handler is back once it is no date control";
}

// A combo box is refused with a message listing the three accepted control types, and the check
// returns false.
TEST_F(BaseGeneValuesTest, OnlyEditsAndPanelsTakeADateCheck) {
  EXPECT_FALSE(form->CheckDate(form->cbo01, false));
  ASSERT_EQ(Shown().size(), 1);
  EXPECT_EQ(Shown()[0], QStringLiteral("判断日期的函数第一个参数错误, 只能传下列三种物件:\r"
                                       "TSelectPanel, TMaskedit, TEdit"));
  EXPECT_TRUE(form->CheckDate(form->edPrintDate, true));
  EXPECT_EQ(form->edPrintDate->EditMask(), "9999/99/99;1; ") << "entering sets the mask";
  // Naming ed04 in YearMonthControls makes CheckYearMonth judge it as a year and month, so month
  // 13 fails and 12 passes.
  form->YearMonthControls = "ed04";
  form->ed04->SetText("2024/13");
  EXPECT_FALSE(form->CheckYearMonth(form->ed04, false));
  form->ed04->SetText("2024/12");
  EXPECT_TRUE(form->CheckYearMonth(form->ed04, false));
}

// The print date is the value element at index OptionCount, one past the module's own options, and
// its caption in JobPackage[1] names edPrintDate. Blank or incomplete texts still produce an
// element holding an empty string rather than an empty Variant. A full date is sent as its key.
TEST_F(BaseGeneValuesTest, ThePrintDateIsAlwaysAnElementOfTheValues) {
  const struct {
    const char *text, *value;
  } rows[] = {{"", ""}, {"2024/01/", ""}, {"/01/05", ""}, {"2024/01/05", "20240105"}};
  for (const auto& r : rows) {
    form->edPrintDate->SetText(r.text);
    ASSERT_TRUE(form->BuildJobPackage()) << r.text;
    const Variant& value = form->JobPackage[2][form->OptionCount];
    EXPECT_FALSE(value.IsEmpty()) << r.text;
    EXPECT_EQ(VarToStr(value), r.value) << r.text;
  }
  EXPECT_EQ(VarToStr(form->JobPackage[1][form->OptionCount][1]), "edPrintDate");
}

// own is read before any required setup so the colour given back later can be compared with it. A
// CheckRequired result of true means an empty required control was found. Only flag Y is tested,
// but every listed control is coloured.
TEST_F(BaseGeneValuesTest, RequiredControlsAreColouredCheckedAndGivenBack) {
  const TColor own = form->ed04->Color();
  int okClicks = 0;
  form->btnOk->SetOnClick(TNotifyEvent::Of([&](QObject*) { ++okClicks; }));
  form->SetRequiredControls("ed04;N;0");
  EXPECT_EQ(form->ed04->Color(), TColor(0xAFFFFF)) << "coloured whatever its flag";
  EXPECT_FALSE(form->CheckRequired(form->RequiredControls())) << "flag N is not tested";
  EXPECT_FALSE(form->CheckRequired("ed04;1")) << "a numeric flag is not tested";
  // The click runs the required check first and calls the button's own handler only when that
  // check passes.
  form->btnOk->Click();
  EXPECT_EQ(okClicks, 1) << "the button's own handler runs after the check";
  // An unknown name in the list is passed over without a message; ed04 is still empty, so the
  // click stops at it.
  form->SetRequiredControls("ed04;Y;0,noSuchControl");
  form->btnOk->Click();
  EXPECT_EQ(okClicks, 1) << "an empty required control stops the action";
  // Shown() holds everything since SetUp, so this single entry also shows that the first click
  // raised nothing.
  EXPECT_EQ(Shown(), QStringList{"E;000037  "});
  form->ed04->SetText("V1");
  form->btnOk->Click();
  EXPECT_EQ(okClicks, 2);
  // Replacing the list gives ed04, no longer named in it, its saved colour back.
  form->SetRequiredControls("ed05");
  EXPECT_EQ(form->ed04->Color(), own) << "its own colour back";
}

// Whether a selection panel counts as empty depends on its style: a discrete list is empty without
// rows, and a range is empty without both ends.
TEST_F(BaseGeneValuesTest, ARequiredSelectionPanelNeedsItsRangeOrItsRows) {
  auto* panel = new TSelectPanel(form, form->tsOption1);
  panel->SetName("spWho");
  panel->SetStyle(sp_Discrete);
  EXPECT_TRUE(form->CheckRequired("spWho;Y")) << "a list without rows is empty";
  panel->ListBox->AddRow({"01", "North"});
  EXPECT_FALSE(form->CheckRequired("spWho;Y"));
  panel->ListBox->AddRow({"02"});

  // Its value travels through the form's saved values like any other property.
  const QString saved = form->ReadPropertyText(panel, "Style");
  // The literal is split after each \x03 and \x04 so the digits that follow are not read as part
  // of the hex escape. The second row, added with one cell, is saved with an empty second cell.
  EXPECT_EQ(saved, QString("sp_Discrete\x03" "01\x01North\x04" "02\x01\x04"));
  auto* copy = new TSelectPanel(form, form->tsOption1);
  copy->SetName("spCopy");
  copy->SetStyle(sp_Discrete);
  // Names are separated by ';' and values by "\r\n", and they are paired in order, so the copy
  // gets the same rows.
  ASSERT_TRUE(form->ApplySavedValues("spCopy.Style;", saved + "\r\n"));
  EXPECT_EQ(copy->ListBox->Rows().Rows, panel->ListBox->Rows().Rows);

  // A value restored into a panel of another style fills its parts; the style stays.
  copy->SetStyle(sp_Range);
  copy->ListBox->Items()->Clear();
  ASSERT_TRUE(form->ApplySavedValues("spCopy.Style;", saved + "\r\n"));
  EXPECT_EQ(copy->Style(), sp_Range);
  EXPECT_EQ(copy->ListBox->Items()->Count(), 2);

  panel->SetStyle(sp_Range);
  EXPECT_TRUE(form->CheckRequired("spWho;Y")) << "a range without its ends is empty";
  panel->edBegin->SetText("A");
  panel->edFinal->SetText("B");
  EXPECT_FALSE(form->CheckRequired("spWho;Y"));
}

// Property names match without regard to case ("itemindex" and "ItemIndex"). A date control is
// read as its key, so "2024/01/05" is saved as "20240105" and is shown again, with its mask, when
// restored.
TEST_F(BaseGeneValuesTest, SavedValuesAreRestoredByPropertyOrTheRestoringStops) {
  const QString names = "cbo01.itemindex;cbo03.ItemIndex;ed04.text;edPrintDate.Text";
  form->cbo01->SetItemIndex(1);
  form->cbo03->SetItemIndex(9);
  form->ed04->SetText("V 1");
  form->edPrintDate->SetText("2024/01/05");
  QString values;
  for (const QString& name : names.split(';')) {
    TComponent* c = form->FindComponent(name.section('.', 0, 0));
    values += form->ReadPropertyText(c, name.section('.', 1)) + "\r\n";
  }
  EXPECT_EQ(values, "1\r\n9\r\nV 1\r\n20240105\r\n") << "a date control's value is its key";
  // Built through NewForm so it is initialised like the fixture's form. It is freed at the end of
  // the test, not by TearDown.
  QPointer<TfrmExgr05> other = NewForm<TfrmExgr05>();
  // The three leading entries have no component before the dot, no dot, or an unknown component.
  // Each takes one value line ("a", "b", "c") and is skipped, so the real values stay paired with
  // their names and the call still succeeds.
  EXPECT_TRUE(other->ApplySavedValues(".x;noDot;nosuch.text;" + names, "a\r\nb\r\nc\r\n" + values));
  EXPECT_EQ(other->cbo01->ItemIndex(), 1);
  EXPECT_EQ(other->cbo03->GetText(), "A.全部");
  EXPECT_EQ(other->ed04->GetText(), "V 1");
  EXPECT_EQ(other->edPrintDate->GetText(), "2024/01/05");
  EXPECT_EQ(other->edPrintDate->EditMask(), "9999/99/99;1; ");
  // A non-numeric value for an item index makes the call return false and stop at that pair, so
  // ed05 is left unset.
  EXPECT_FALSE(other->ApplySavedValues("cbo02.itemindex;ed05.text", "abc\r\nnot reached\r\n"))
      << "a value that is no number where one is needed";
  EXPECT_EQ(other->ed05->GetText(), "") << "restoring stopped at the bad value";
  other->Free();
}

// Settings left empty get captions in generation 2, looked up without regard to case ("sys007"),
// while a setting that has a value keeps it.
TEST_F(BaseGeneValuesTest, EmptyCategorySettingsGetCaptions) {
  form->SystemSettings->SetValues("SYS008", "自定分类");
#if QM_FRAMEWORK_GENERATION >= 2
  EXPECT_EQ(form->SystemSetting("sys007"), "商品分类方式一");
  EXPECT_EQ(form->SystemSetting("SYS010"), "商品分类方式四");
#else
  EXPECT_EQ(form->SystemSetting("SYS007"), "") << "no captions in the earlier generation";
#endif
  EXPECT_EQ(form->SystemSetting("SYS008"), "自定分类");
}

// A module form whose options come out wrong in the way a row names.
class FaultyForm : public TfrmExgr05 {
 public:
  using TfrmExgr05::TfrmExgr05;
  // The chosen fault is applied after the base class has filled its array. Each row therefore
  // spoils exactly one array of an otherwise valid package, and None leaves all three as built.
  enum Fault { None, CaptionBound, MissingValue, NullEnvironment } fault = None;
  bool GetOptionCaptions(Variant& captions, int count) override {
    const bool ok = TfrmExgr05::GetOptionCaptions(captions, count);
    // Replaces the captions with an array indexed from 1 to OptionCount + 1.
    if (fault == CaptionBound) captions = VarArrayCreate(1, OptionCount + 1);
    return ok;
  }
  bool GetOptionValues(Variant& values, int count) override {
    const bool ok = TfrmExgr05::GetOptionValues(values, count);
    if (fault == MissingValue) values[2] = Variant();
    return ok;
  }
  bool GetEnvironmentValues(Variant& environment, int count) override {
    const bool ok = TfrmExgr05::GetEnvironmentValues(environment, count);
    if (fault == NullEnvironment) environment[12] = Variant::Null();
    return ok;
  }
};

// Each fault makes BuildJobPackage fail with one warning naming the spoiled array. MessageCodes
// keeps the full ';'-separated record, including the 10 of the caption row that the dialog leaves
// out.
TEST_F(BaseGeneValuesTest, TheJobPackageIsCheckedArrayByArray) {
  auto* faulty = NewForm<FaultyForm>();
  const struct {
    FaultyForm::Fault fault;
    const char* shown;
  } rows[] = {{FaultyForm::CaptionBound, "W;000002 选择条件文字 9"},
              {FaultyForm::MissingValue, "W;000003 选择条件信息 9"},
              {FaultyForm::NullEnvironment, "W;000003 环境设置 14"}};
  for (const auto& r : rows) {
    faulty->fault = r.fault;
    dialogs->Clear();
    EXPECT_FALSE(faulty->BuildJobPackage());
    ASSERT_EQ(Shown().size(), 1);
    EXPECT_EQ(Shown()[0], QString::fromUtf8(r.shown)) << "the arguments beyond two are not shown";
  }
  EXPECT_TRUE(faulty->MessageCodes.contains("W;000002;选择条件文字;9;10; "));
  EXPECT_TRUE(faulty->MessageCodes.contains("W;000003;选择条件信息;9;2; "));
  faulty->fault = FaultyForm::None;
  // With no fault but EnvCount set to 0, the package is still refused, this time with the
  // information message I;000003.
  faulty->EnvCount = 0;
  dialogs->Clear();
  EXPECT_FALSE(faulty->BuildJobPackage());
  EXPECT_EQ(Shown(), QStringList{"I;000003  "});
  faulty->Free();
}

}  // namespace
}  // namespace qm
