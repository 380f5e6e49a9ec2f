// The condition-scheme dialog and the dates a saved scheme stores: the date-rule list built
// from a job form's date conditions, loading, enabling and writing back a rule through the
// controls, the name check with the replace question, the keys, the language packages, and the
// option form's save button from the dialog to the values text sent to the server.
#include "controls/BtChkBox.h"
#include "controls/DBLabel.h"
#include "controls/QmSpin.h"
#include "controls/QmxEdit.h"
#include "controls/SelectPnl.h"
#include "environment/LibStrs.h"
#include "environment/schedule/DateRules.h"
#include "framework/BaseOpt.h"
#include "framework/FormParts.h"
#include "framework/GeneConditionCF.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/Mask.h"
#include "platform/widgets/StdCtrls.h"
#include "tests/module/TransferFormSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTest>
#include <QXmlStreamReader>

#include <cmath>
#include <functional>

namespace qm {
namespace {

// Joins the fields of a rule text; the same character separates the parts of a saved range value
// (\x03).
const QChar k3(3);

// A job form with date conditions of every kind the dialog knows: a range panel, an edit that
// is one of the module's options, one with an attached label, a bare one, a labelled edit (the
// current generation), and two names that take no rule.
class TfrmDatedJob : public TfrmBaseOpt {
 public:
  // Builds one date condition of each kind onto the first option page. The dialog's captions show
  // where each comes from: the panel's own caption, the option captions for edDue, the focusing
  // label for edShip, and the bare name for edBare.
  explicit TfrmDatedJob(TComponent* owner) : TfrmBaseOpt(owner) {
    SetName(QStringLiteral("frmExgDated"));  // a form of the module's system, as it checks
    spPeriod = MakePart<TSelectPanel>(this, tsOption1, "spPeriod");
    spPeriod->SetCaption("期间");
    edDue = MakePart<TMaskEdit>(this, tsOption1, "edDue");
    edShip = MakePart<TMaskEdit>(this, tsOption1, "edShip");
    lblShip = MakePart<TDBLabel>(this, tsOption1, "lblShip");
    lblShip->SetCaption("出货日");
    lblShip->SetFocusControl(edShip);
    edBare = MakePart<TMaskEdit>(this, tsOption1, "edBare");
#if QM_FRAMEWORK_GENERATION >= 2
    auto* signedDate = MakePart<TQmEdit>(this, tsOption1, "edSigned");
    signedDate->SetCaption("签收日");
    edSigned = signedDate;
#endif
    chkFlag = MakePart<TCheckBox>(this, tsOption1, "chkFlag");
  }
  void DefineModule() override {
    TfrmBaseOpt::DefineModule();
    // Two module options, matching the two captions that GetOptionCaptions fills below.
    SetModuleOptionCount(2);
#if QM_FRAMEWORK_GENERATION >= 2
    // The space after the first comma is tolerated. chkFlag and the nonexistent edGhost are listed
    // but get no entry or rule.
    SetDateControls(QStringLiteral("spPeriod, edDue,edShip,edBare,edSigned,chkFlag,edGhost"));
#else
    SetDateControls(QStringLiteral("spPeriod, edDue,edShip,edBare,chkFlag,edGhost"));
#endif
  }
  bool GetOptionCaptions(Variant& captions, int moduleCount) override {
    if (!TfrmBaseOpt::GetOptionCaptions(captions, moduleCount)) return false;
    captions[1] = VarArrayOf({spPeriod->Caption(), "spPeriod"});
    captions[2] = VarArrayOf({"到期日", "edDue"});
    return true;
  }
  TSelectPanel* spPeriod;
  TMaskEdit* edDue;
  TMaskEdit* edShip;
  TDBLabel* lblShip;
  TMaskEdit* edBare;
  // Stays null in the first framework generation, where no labelled edit exists.
  TWinControl* edSigned = nullptr;
  TCheckBox* chkFlag;
};

// The rule texts the tests compare with.
QString Range(const QString& name, const QStringList& begin, const QStringList& final) {
  // A range rule is "0", the name, five begin fields, five final fields and "D". Each set of five
  // is the switch, the count, the unit index, the day-kind index (plus/minus, first day, last day)
  // and the extra days.
  return (QStringList{"0", name} + begin + final + QStringList{"D"}).join(k3);
}
// A single-date rule is "1", the name, one set of five fields and "D".
QString Single(const QString& name, const QStringList& move) {
  return (QStringList{"1", name} + move + QStringList{"D"}).join(k3);
}
// A rule that is switched off with all of its numbers at zero.
const QStringList kOff{"N", "0", "0", "0", "0"};

class GeneConditionTest : public testing::Test {
 protected:
  void SetUp() override {
    form = CreateForm<TfrmDatedJob>(nullptr);
    form->SetModulePath("/opt/qmx/C_PKG/EXGR05C.so");
    form->HostObject = Variant(DispatchPtr(host));
    ASSERT_TRUE(form->InitWithParams(VarArrayOf({"DS", "DEMO", "DEMODB", 0, "host"})));
    form->ValidatorObject = Variant(DispatchPtr(validator));
    // Records every check and answers true when the first value cell, the scheme name, is in
    // existing.
    validator->On("CheckValue", [this](VariantList& args) {
      checks.push_back(args);
      return Variant(existing.contains(VarToStr(args.at(3).Cell(0))));
    });
    // Drops messages shown during initialisation, so each test counts only its own.
    dialogs->Clear();
  }
  void TearDown() override {
    if (form) form->Free();
  }
  // Runs the dialog for the form with `script` in it; the dialog's answer.
  Variant Run(std::function<TModalResult(TfrmGeneCondition&)> script) {
    dialogs->AnswerForm([script](TCustomForm& f) {
      return script(static_cast<TfrmGeneCondition&>(f));
    });
    return TfrmGeneCondition::Execute(form, form->DateControls(), 4);
  }
  // Selects a condition as the user does.
  static void Select(TfrmGeneCondition& d, int index) {
    // Calls the OnChange handler itself after setting the index, as a user's choice would.
    d.cbodatecondition->SetItemIndex(index);
    d.cbodatecondition->OnChange()(d.cbodatecondition);
  }
  // Enters a rule control and gives it a value, as the user does.
  static void Type(TQmSpinEdit* edit, const char* text) {
    edit->OnEnter()(edit);
    edit->SetText(text);
    edit->OnExit()(edit);
  }
  static void Choose(TComboBox* list, int index) {
    list->OnEnter()(list);
    list->SetItemIndex(index);
    list->OnChange()(list);
  }
  QStringList Rules() const { return form->DateRules->Lines(); }
  QStringList Texts() { return test::MessageTexts(*dialogs); }
  // Makes the form's application server a scripted one that records the scheme calls.
  void FakeServer() {
    // InsertConTable records its first argument, the scheme row. LoadTable only counts calls, so
    // the tests can see whether the list is reloaded.
    form->AppServer = Variant(DispatchPtr(server));
    server->On("InsertConTable", [this](VariantList& args) {
      inserted.push_back(args.at(0));
      return Variant(QString());
    });
    server->On("LoadTable", [this](VariantList&) {
      ++loads;
      return Variant();
    });
  }

  test::PlatformFixture platform;
  ScopedScriptedDialogs dialogs;
  std::shared_ptr<test::TestHost> host = std::make_shared<test::TestHost>();
  std::shared_ptr<test::ScriptedObject> validator = std::make_shared<test::ScriptedObject>();
  std::shared_ptr<test::ScriptedObject> server = std::make_shared<test::ScriptedObject>();
  // Scheme names the validator treats as already saved.
  QStringList existing;  // scheme names the validator knows
  // Arguments of each CheckValue call: the first is "GENES", the second "01", and the fourth the
  // name, system and module.
  std::vector<VariantList> checks;
  VariantList inserted;
  int loads = 0;
  QPointer<TfrmDatedJob> form;
};

// The transfer form lists four framework date controls, and none of them takes a rule. The dialog
// opens with no entries and the date fields disabled, and it clears the stale "left over" line.
TEST_F(GeneConditionTest, ATransferFormHasOnlyTheFrameworkDatesAndGetsNoRules) {
  auto* transfer = test::OpenTransferForm(host);
  ASSERT_NE(transfer, nullptr);
  EXPECT_EQ(transfer->DateControls().split(',').size(), 4);
  transfer->DateRules->Add("left over");
  bool checked = false;
  dialogs->AnswerForm([&](TCustomForm& f) {
    auto& d = static_cast<TfrmGeneCondition&>(f);
    EXPECT_FALSE(d.gbDateFields->Enabled());
    EXPECT_EQ(d.cbodatecondition->Items()->Count(), 0);
    // The dialog has a fixed size, takes the job form's caption, has no title-bar buttons and
    // previews keys.
    EXPECT_EQ(d.Caption(), transfer->Caption()) << "captioned like the job form";
    EXPECT_EQ(d.Width(), 420);
    EXPECT_EQ(d.Height(), 211);
    const Qt::WindowFlags buttons = Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint |
                                    Qt::WindowSystemMenuHint;
    EXPECT_EQ((d.windowFlags() & buttons).toInt(), 0) << "no title-bar buttons";
    EXPECT_TRUE(d.KeyPreview());
    checked = true;
    return mrCancel;
  });
  TfrmGeneCondition::Execute(transfer, transfer->DateControls(), 4);
  EXPECT_TRUE(checked);
  EXPECT_TRUE(transfer->DateRules->Lines().isEmpty()) << "the list is rebuilt from scratch";
  transfer->Free();
}

// Five listed names give four entries (five in the second generation), each with a fresh rule that
// is off. chkFlag and edGhost are skipped.
TEST_F(GeneConditionTest, EachDateConditionGetsAnEntryAndANewRule) {
  Run([&](TfrmGeneCondition& d) {
    QStringList captions{"期间", "到期日", "出货日", "edBare"};
    QStringList rules{Range("spPeriod", kOff, kOff), Single("edDue", kOff),
                      Single("edShip", kOff), Single("edBare", kOff)};
#if QM_FRAMEWORK_GENERATION >= 2
    captions << "签收日";
    rules << Single("edSigned", kOff);
#endif
    EXPECT_EQ(d.cbodatecondition->Items()->Lines(), captions);
    EXPECT_EQ(Rules(), rules);
    EXPECT_TRUE(d.gbDateFields->Enabled());
    EXPECT_EQ(d.cbodatecondition->ItemIndex(), 0);
    // The first entry is a range, so the range panel shows and the single-date panel hides.
    EXPECT_TRUE(d.pnSp->Visible()) << "the first condition is a range";
    EXPECT_FALSE(d.pnEdit->Visible());
    // All six lists start at index 0 and stay disabled until their row is switched on.
    for (TComboBox* list : {d.cboSetDay_B1, d.cboSetDay_B2, d.cboSetDay_E1, d.cboSetDay_E2,
                            d.cboSetDay1, d.cboSetDay2}) {
      EXPECT_EQ(list->ItemIndex(), 0) << list->Name().toStdString();
      EXPECT_FALSE(list->Enabled()) << list->Name().toStdString();
    }
    EXPECT_EQ(d.cboSetDay_B2->Items()->Lines(), (QStringList{"加/减", "第一天", "最后一天"}));
    // Counts run from -99 and days up to 999. The scheme name takes at most 20 characters and sits
    // 4 pixels right of its label.
    EXPECT_EQ(d.seSetDay_B1->MinValue(), -99);
    EXPECT_EQ(d.seSetDay2->MaxValue(), 999);
    EXPECT_EQ(d.edConName->MaxLength(), 20);
    EXPECT_EQ(d.lblCondition->FocusControl(), d.edConName);
    EXPECT_EQ(d.lblCondition->Left() + d.lblCondition->Width() + 4, d.edConName->Left());
    return mrCancel;
  });
}

TEST_F(GeneConditionTest, RulesAreLoadedEnabledAndWrittenBackThroughTheControls) {
  Run([&](TfrmGeneCondition& d) {
    // Begin of the range: on, one month, first day.
    d.spDate_B->Click();
    EXPECT_TRUE(d.seSetDay_B1->Enabled() && d.cboSetDay_B1->Enabled() &&
                d.cboSetDay_B2->Enabled() && d.seSetDay_B2->Enabled());
    EXPECT_FALSE(d.seSetDay_E1->Enabled()) << "the final row keeps its own switch";
    Type(d.seSetDay_B1, "1");
    Choose(d.cboSetDay_B1, 1);
    Choose(d.cboSetDay_B2, 1);
    // Choosing first day disables the days field, which is used only with plus/minus.
    EXPECT_FALSE(d.seSetDay_B2->Enabled()) << "days only with plus/minus";
    EXPECT_EQ(Rules()[0], Range("spPeriod", {"Y", "1", "1", "1", "0"}, kOff));

    // A single date: two weeks back, three days on.
    Select(d, 1);
    // Loading another condition into the controls does not count as an edit.
    EXPECT_FALSE(d.Editing) << "selecting a condition is no editing";
    EXPECT_FALSE(d.pnSp->Visible());
    EXPECT_TRUE(d.pnEdit->Visible());
    EXPECT_FALSE(d.edSetDate->Checked());
    EXPECT_FALSE(d.seSetDay1->Enabled());
    d.edSetDate->Click();
    Type(d.seSetDay1, "-2");
    Type(d.seSetDay2, "3");
    // The -2 with unit 0 is two weeks back; the days field adds three more.
    EXPECT_EQ(Rules()[1], Single("edDue", {"Y", "-2", "0", "0", "3"}));

    // Back to the range: the controls show its rule; a change before entering writes nothing.
    Select(d, 0);
    EXPECT_TRUE(d.spDate_B->Checked());
    EXPECT_EQ(d.seSetDay_B1->GetText(), "1");
    EXPECT_EQ(d.cboSetDay_B1->ItemIndex(), 1);
    EXPECT_EQ(d.cboSetDay_B2->ItemIndex(), 1);
    EXPECT_FALSE(d.seSetDay_B2->Enabled());
    EXPECT_FALSE(d.spDate_E->Checked());
    EXPECT_FALSE(d.cboSetDay_E2->Enabled());
    // Without OnEnter and OnExit the typed 7 is not written, so the rule still holds 1.
    d.seSetDay_B1->SetText("7");
    EXPECT_EQ(Rules()[0], Range("spPeriod", {"Y", "1", "1", "1", "0"}, kOff));
    // Final: on, last day; switching the begin off keeps its numbers.
    d.spDate_E->Click();
    Choose(d.cboSetDay_E2, 2);
    // Switching the begin off writes "N" but keeps 7, 1 and 1. The final row now reads on, last
    // day.
    d.spDate_B->Click();
    EXPECT_FALSE(d.seSetDay_B1->Enabled());
    EXPECT_EQ(Rules()[0], Range("spPeriod", {"N", "7", "1", "1", "0"}, {"Y", "0", "0", "2", "0"}));
    return mrCancel;
  });
  // Cancel does not undo the rules written while editing.
  EXPECT_EQ(Rules()[1], Single("edDue", {"Y", "-2", "0", "0", "3"}))
      << "the rules stay with the job form after Cancel";

  // Every opening starts again from rules that are off.
  Run([&](TfrmGeneCondition& d) {
    EXPECT_FALSE(d.spDate_B->Checked());
    EXPECT_EQ(d.seSetDay_B1->GetText(), "0");
    EXPECT_EQ(d.cboSetDay_B2->ItemIndex(), 0);
    return mrCancel;
  });
  EXPECT_EQ(Rules()[0], Range("spPeriod", kOff, kOff));
  EXPECT_EQ(Rules()[1], Single("edDue", kOff));
}

// An empty, blank, non-numeric or zero entry becomes "0"; any other number is kept. The rule ends
// with 12 in both fields because the last row typed 12.
TEST_F(GeneConditionTest, LeavingACountOrDaysFieldKeepsOnlyANonZeroNumber) {
  const struct {
    const char* typed;
    const char* kept;
  } rows[] = {{"", "0"}, {"  ", "0"}, {"x", "0"}, {"0", "0"}, {"-5", "-5"}, {"12", "12"}};
  Run([&](TfrmGeneCondition& d) {
    Select(d, 1);
    d.edSetDate->Click();
    for (const auto& r : rows) {
      for (TQmSpinEdit* edit : {d.seSetDay1, d.seSetDay2}) {
        Type(edit, r.typed);
        EXPECT_EQ(edit->GetText(), r.kept) << edit->Name().toStdString() << " '" << r.typed << "'";
      }
    }
    EXPECT_EQ(Rules()[1], Single("edDue", {"Y", "12", "0", "0", "12"}));
    return mrCancel;
  });
}

// A name that is empty or only spaces shows one error with an OK button. The dialog stays open,
// focus returns to the name, and the validator is never asked.
TEST_F(GeneConditionTest, ABlankNameIsRefusedAndTheDialogStays) {
  for (const char* name : {"", "   "}) {
    dialogs->Clear();
    const Variant answer = Run([&](TfrmGeneCondition& d) {
      d.edConName->SetText(name);
      d.SetActiveControl(d.cbodatecondition);
      d.btnOk->Click();
      EXPECT_EQ(d.ModalResult(), mrNone) << "'" << name << "': the dialog stays";
      EXPECT_EQ(d.ActiveControl(), d.edConName) << "'" << name << "'";
      return mrCancel;
    });
    ASSERT_EQ(dialogs->Messages().size(), 1u) << "'" << name << "'";
    EXPECT_EQ(dialogs->Messages()[0].Type, mtError);
    EXPECT_EQ(dialogs->Messages()[0].Text.trimmed(), "方案名不可空白!");
    EXPECT_EQ(dialogs->Messages()[0].Buttons, TMsgDlgButtons(mbOK));
    EXPECT_TRUE(checks.empty()) << "no name, no check";
    EXPECT_EQ(VarToStr(answer.Cell(0)), "");
  }
}

// The name is answered untrimmed, and btnOk alone closes the dialog. It is checked once against
// the system and module from the form's parameters ("DS", "EXGR05"), and a new name answers
// replace as false.
TEST_F(GeneConditionTest, ANewNameClosesAndIsAnsweredAsTyped) {
  const Variant answer = Run([&](TfrmGeneCondition& d) {
    d.edConName->SetText(" 月报 ");
    d.btnOk->Click();
    return mrNone;
  });
  EXPECT_EQ(VarToStr(answer.Cell(0)), " 月报 ");
  EXPECT_EQ(VarToStr(answer.Cell(1)), form->DateControls());
  EXPECT_FALSE(answer.Cell(2).ToBool());
  EXPECT_TRUE(Texts().isEmpty());
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(VarToStr(checks[0].at(0)), "GENES");
  EXPECT_EQ(VarToStr(checks[0].at(1)), "01");
  const Variant values = checks[0].at(3);
  EXPECT_EQ(VarToStr(values.Cell(0)), " 月报 ");
  EXPECT_EQ(VarToStr(values.Cell(1)), "DS");
  EXPECT_EQ(VarToStr(values.Cell(2)), "EXGR05");
}

TEST_F(GeneConditionTest, AnExistingNameAsksWhetherToReplaceIt) {
  existing << "月报";
  // Message answers are used in order: Cancel for the first question, OK for the second.
  dialogs->AnswerMessages({mrCancel, mrOk});
  const Variant answer = Run([&](TfrmGeneCondition& d) {
    d.edConName->SetText("月报");
    d.SetActiveControl(d.btnOk);
    d.btnOk->Click();
    // After Cancel the dialog stays, focus goes back to the name and Replace is still off. The
    // second OK closes it with replace set.
    EXPECT_EQ(d.ModalResult(), mrNone) << "Cancel: the dialog stays";
    EXPECT_EQ(d.ActiveControl(), d.edConName);
    EXPECT_FALSE(d.Replace);
    d.btnOk->Click();
    return mrNone;
  });
  ASSERT_EQ(dialogs->Messages().size(), 2u);
  EXPECT_EQ(dialogs->Messages()[0].Type, mtConfirmation);
  EXPECT_EQ(dialogs->Messages()[0].Buttons, TMsgDlgButtons(mbOK | mbCancel));
  EXPECT_EQ(dialogs->Messages()[0].Text.trimmed(), "此方案名已存在！是否将原来的方案替换为此方案?");
  EXPECT_EQ(VarToStr(answer.Cell(0)), "月报");
  EXPECT_TRUE(answer.Cell(2).ToBool()) << "OK replaces";
}

// Cancel answers three empty cells and never checks the name.
TEST_F(GeneConditionTest, CancelAnswersThreeEmptyTexts) {
  const auto empty = [](const Variant& answer) {
    return answer.CellCount() == 3 && VarToStr(answer.Cell(0)).isEmpty() &&
           VarToStr(answer.Cell(1)).isEmpty() && VarToStr(answer.Cell(2)).isEmpty();
  };
  EXPECT_TRUE(empty(Run([](TfrmGeneCondition& d) {
    d.edConName->SetText("月报");
    d.btnCancel->Click();
    return mrNone;
  })));
  EXPECT_TRUE(checks.empty());
}

TEST_F(GeneConditionTest, EnterMovesOnAndEscapeCancels) {
  const Variant answer = Run([&](TfrmGeneCondition& d) {
    d.Show();
    d.activateWindow();
    // Real key events need an active window with the name edit focused, so the test waits for both
    // before typing.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(&d);
    d.edConName->SetFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.edConName->Focused(); }, 2000));
    d.edConName->SetText("月报");
    // Enter moves focus to the next control without closing the dialog, while Escape sets
    // mrCancel.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(d.cbodatecondition->Focused()) << "Enter moves to the next control";
    EXPECT_EQ(d.ModalResult(), mrNone);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(d.ModalResult(), mrCancel);
    return mrNone;
  });
  EXPECT_EQ(VarToStr(answer.Cell(0)), "");
}

// ------------------------------------------------------------------ dates of a saved scheme

TEST_F(GeneConditionTest, SavedDatesFollowTheirRules) {
  FakeServer();
  const struct {
    const char* name;
    const char* begin;
    const char* final;
    QStringList beginRule, finalRule;
    const char* saved;
  } rows[] = {
      {"a rule that moves nothing keeps the date", "2024/06/05", "2024/06/20",
       {"Y", "0", "0", "0", "0"}, kOff, "sp_Range\x03" "20240605\x03" "20240620"},
      {"an empty begin stays empty", "", "2024/06/20", {"Y", "1", "1", "1", "0"},
       {"Y", "1", "1", "2", "0"}, "sp_Range\x03\x03" "20240731"},
      {"the month after, first to last day", "2024/01/31", "2024/01/31",
       {"Y", "1", "1", "1", "0"}, {"Y", "1", "1", "2", "0"},
       "sp_Range\x03" "20240201\x03" "20240229"},
      {"rules that are off keep both", "2024/06/05", "2024/06/20", {"N", "1", "1", "1", "0"},
       kOff, "sp_Range\x03" "20240605\x03" "20240620"},
  };
  for (const auto& r : rows) {
    form->spPeriod->edBegin->SetText(r.begin);
    form->spPeriod->edFinal->SetText(r.final);
    // Last day with unit 0 and no count moves this Wednesday to the Saturday of its week,
    // 2024/02/03, in every row.
    form->edDue->SetText("2024/01/31");  // a Wednesday: the Saturday of its week
    form->DateRules->SetLines({Range("spPeriod", r.beginRule, r.finalRule),
                               Single("edDue", {"Y", "0", "0", "2", "0"})});
    inserted.clear();
    // The values are taken from the properties in the order listed. edBare has no rule, so its
    // line stays empty.
    ASSERT_TRUE(form->SaveScheme("spPeriod.style;edDue.text;edBare.text;", "s", false)) << r.name;
    ASSERT_EQ(inserted.size(), 1u);
    // Cell 5 of the recorded row holds the values text, one line per property.
    const QStringList lines = VarToStr(inserted[0].Cell(5)).split("\r\n");
    EXPECT_EQ(lines.value(0), QString::fromUtf8(r.saved)) << r.name;
    EXPECT_EQ(lines.value(1), "20240203") << r.name;
    EXPECT_EQ(lines.value(2), "") << r.name << ": no rule, no date";
  }
}

// btnInsert opens the dialog. After OK it sends the name, system, today's date, module,
// properties, values and the replace flag, then reloads the scheme list once.
TEST_F(GeneConditionTest, TheSaveButtonStoresTheSchemeWithItsMovedDates) {
  FakeServer();
  form->spPeriod->edBegin->SetText("2024/06/05");
  form->spPeriod->edFinal->SetText("2024/06/20");
  form->edDue->SetText("2024/06/12");
  dialogs->AnswerForm([](TCustomForm& f) {
    auto& d = static_cast<TfrmGeneCondition&>(f);
    d.edConName->SetText("下月");
    // The begin moves from 2024/06/05 to 2024/07/01. The final rule stays off, so 20240620 is
    // kept.
    d.spDate_B->Click();  // the begin: first day of next month
    Type(d.seSetDay_B1, "1");
    Choose(d.cboSetDay_B1, 1);
    Choose(d.cboSetDay_B2, 1);
    // The due date moves three days, from 2024/06/12 to 2024/06/15.
    Select(d, 1);  // the due date: three days later
    d.edSetDate->Click();
    Type(d.seSetDay2, "3");
    d.btnOk->Click();
    return mrNone;
  });
  form->btnInsert->Click();
  ASSERT_EQ(inserted.size(), 1u);
  const Variant& sent = inserted[0];
  EXPECT_EQ(VarToStr(sent.Cell(0)), "下月");
  EXPECT_EQ(VarToStr(sent.Cell(1)), "DS");
  // The whole-day part of Now(), so the date column carries only today's date.
  EXPECT_EQ(VarToStr(sent.Cell(2)), CompactText(std::floor(Now())));
  EXPECT_EQ(VarToStr(sent.Cell(3)), "EXGR05");
  // Rebuilt here only to compare with the properties text that was sent.
  form->BuildSchemeProperties();
  EXPECT_EQ(VarToStr(sent.Cell(4)), form->SchemeProperties);
  const QStringList names = VarToStr(sent.Cell(4)).split(';');
  const QStringList values = VarToStr(sent.Cell(5)).split("\r\n");
  EXPECT_EQ(values.value(names.indexOf("spPeriod.style")), "sp_Range\x03" "20240701\x03" "20240620");
  EXPECT_EQ(values.value(names.indexOf("edDue.text")), "20240615");
  EXPECT_FALSE(sent.Cell(6).ToBool());
  EXPECT_EQ(loads, 1) << "the list is loaded again";

  // A cancelled dialog saves and reloads nothing.
  dialogs->AnswerForm([](TCustomForm&) { return mrCancel; });
  form->btnInsert->Click();
  EXPECT_EQ(inserted.size(), 1u);
  EXPECT_EQ(loads, 1);
}

// ------------------------------------------------------------------ language packages

QString PackagesFolder() {
  return QDir(QCoreApplication::applicationDirPath())
      .absoluteFilePath(QStringLiteral("../Corvane/MultiLanguage"));
}

TEST(GeneConditionPackages, EveryNamedComponentExistsAndEnglishApplies) {
  // A fixture whose settings name code page 437, which gives the English texts checked below.
  test::PlatformFixture english(QStringLiteral("[CodePage]\nUICodePage=437\n"));
  // Links the real packages folder into the fixture's client folder so the dialog can find it.
  ASSERT_TRUE(QFile::link(PackagesFolder(), english.ClientFolder() + "MultiLanguage"));
  ScopedScriptedDialogs dialogs;
  auto host = std::make_shared<test::TestHost>();
  auto* transfer = test::OpenTransferForm(host);
  ASSERT_NE(transfer, nullptr);
  dialogs->AnswerForm([&](TCustomForm& f) {
    auto& d = static_cast<TfrmGeneCondition&>(f);
    // In each language file, every element at depth two that has no Msg attribute must name a
    // component of the dialog. Depth rises on each start and falls on each end.
    for (const char* language : {"CHS", "CHT", "ENG"}) {
      QFile file(QStringLiteral("%1/%2/TfrmGeneCondition.Lng").arg(PackagesFolder(), language));
      EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << language;
      QXmlStreamReader xml(&file);
      int depth = 0;
      while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && ++depth == 2 && !xml.attributes().hasAttribute("Msg")) {
          EXPECT_NE(d.FindComponent(xml.name().toString()), nullptr)
              << language << ": " << xml.name().toString().toStdString();
        }
        if (xml.isEndElement()) --depth;
      }
    }
    d.Show();  // the packages are applied as the dialog is first shown
    EXPECT_EQ(d.lblCondition->Caption(), "Scheme name");
    EXPECT_EQ(d.cboSetDay_B2->Items()->Lines(),
              (QStringList{"+/-", "First day", "Last day"}));
    // With a blank name, OK shows the blank-name error in English, the single message counted
    // below.
    d.btnOk->Click();
    return mrNone;
  });
  TfrmGeneCondition::Execute(transfer, transfer->DateControls(), 4);
  ASSERT_EQ(dialogs->Messages().size(), 1u);
  EXPECT_EQ(dialogs->Messages()[0].Text.trimmed(), "The scheme name cannot be blank!");
  transfer->Free();
}

}  // namespace
}  // namespace qm
