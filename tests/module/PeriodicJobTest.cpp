// Periodic jobs from the option form's period page: switching the period, the cycle styles and
// their required controls, the input rules, the dynamic fields, and a small job form with a
// date and a year-month option whose periodic job a real application server runs three times,
// each run with its own moved dates.
#include "controls/BtChkBox.h"
#include "controls/QmRadioButton.h"
#include "controls/SelectPnl.h"
#include "framework/BaseOpt.h"
#include "framework/FormParts.h"
#include "controls/ExtPage.h"
#include "environment/LibStrs.h"
#include "environment/schedule/DateRules.h"
#include "environment/schedule/PeriodSchedule.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/Mask.h"
#include "platform/widgets/Menus.h"
#include "platform/widgets/Spin.h"
#include "platform/widgets/StdCtrls.h"
#include "tests/peers/PeerTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTest>

#include <tuple>

namespace qm {
namespace {

// A job form with two options: a due date and a year-month.
class TfrmDueJob : public TfrmBaseOpt {
 public:
  // Builds the option page tsOption1: a labelled date editor, a labelled year-month editor and a
  // period select panel, whose captions and texts the option methods below read back.
  explicit TfrmDueJob(TComponent* owner) : TfrmBaseOpt(owner) {
    SetName(QStringLiteral("frmExgDue"));  // a form of the module's system, as it checks
    lblDue = MakeLabel(this, tsOption1, "lblDue", "到期日");
    edDue = MakePart<TMaskEdit>(this, tsOption1, "edDue");
    lblMonth = MakeLabel(this, tsOption1, "lblMonth", "会计月");
    edMonth = MakePart<TMaskEdit>(this, tsOption1, "edMonth");
    spPeriod = MakePart<TSelectPanel>(this, tsOption1, "spPeriod");
    spPeriod->SetCaption("期间");
  }
  // Declares three module options, matching slots 1 to 3 filled below. edDue and spPeriod are
  // registered as date controls and edMonth as a year-month control; the period page lists them as
  // conditions in that order (index 0 due date, 1 period, 2 month), which the tests rely on.
  void DefineModule() override {
    TfrmBaseOpt::DefineModule();
    SetModuleOptionCount(3);
    SetDateControls(QStringLiteral("edDue,spPeriod"));
    YearMonthControls = QStringLiteral("edMonth");
  }
  // Each slot holds a caption and the name of its control. A false result from the base call stops
  // here, so no slot is filled.
  bool GetOptionCaptions(Variant& captions, int moduleCount) override {
    if (!TfrmBaseOpt::GetOptionCaptions(captions, moduleCount)) return false;
    captions[1] = VarArrayOf({lblDue->Caption(), "edDue"});
    captions[2] = VarArrayOf({lblMonth->Caption(), "edMonth"});
    captions[3] = VarArrayOf({spPeriod->Caption(), "spPeriod"});
    return true;
  }
  // Values are stored in key form, such as "20241201" for a date and "202412" for a year-month.
  // The period slot is an array of "0", the begin key and the end key, such as [0, 20241201,
  // 20241231].
  bool GetOptionValues(Variant& values, int moduleCount) override {
    if (!TfrmBaseOpt::GetOptionValues(values, moduleCount)) return false;
    values[1] = DisplayDateToKey(edDue->GetText(), false, QString());
    values[2] = DisplayYearMonthToKey(edMonth->GetText());
    values[3] = VarArrayOf({"0", DisplayDateToKey(spPeriod->edBegin->GetText(), false, QString()),
                            DisplayDateToKey(spPeriod->edFinal->GetText(), false, QString())});
    return true;
  }

  TLabel* lblDue;
  TMaskEdit* edDue;
  TLabel* lblMonth;
  TMaskEdit* edMonth;
  TSelectPanel* spPeriod;
};

// Each test gets a fresh form from SetUp. form is a QPointer, so TearDown frees it only if the
// form still exists.
class PeriodicJobTest : public testing::Test {
 protected:
  void SetUp() override { Open(); }
  void TearDown() override {
    if (form) form->Free();
  }
  // The start texts make every option value valid. Clearing the scripted dialogs last means
  // Texts() shows only the messages raised by the test's own steps.
  void Open() {
    form = CreateForm<TfrmDueJob>(nullptr);
    form->SetModulePath("/opt/qmx/C_PKG/EXGR05C.so");
    form->HostObject = Variant(DispatchPtr(host));
    // An ASSERT here only leaves Open; the test body goes on with the failure recorded.
    ASSERT_TRUE(form->InitWithParams(VarArrayOf({"DS", "DEMO", "DEMODB", 0, "host"})));
    form->edDue->SetText("2024/06/30");
    form->edMonth->SetText("2024/06");
    form->spPeriod->edBegin->SetText("2024/06/01");
    form->spPeriod->edFinal->SetText("2024/06/30");
    dialogs->Clear();
  }
  // The period button is a toggle, so a second click switches period mode off again.
  void SwitchPeriod() { QTest::mouseClick(form->btnPeriod, Qt::LeftButton); }
  // Selects a condition of the period page and moves it as the user does in the editors.
  void MoveCondition(int index, bool on, const char* count, int unit, int mode,
                     const char* days) {
    // The condition is chosen first and its OnChange fired so the editors show that condition. The
    // day editor's OnEnter runs before the new values are typed. Example: MoveCondition(0, true,
    // "-1", 1, 1, "0") leaves the due date's record as 1, edDue, Y, -1, 1, 1, 0, D.
    form->cbocondition->SetItemIndex(index);
    form->cbocondition->OnChange()(form->cbocondition);
    form->seDay1->OnEnter()(form->seDay1);
    form->edChangeDate->SetChecked(on);
    form->seDay1->SetText(count);
    form->cboDay1->SetItemIndex(unit);
    form->cboDay1->OnChange()(form->cboDay1);
    form->cboDay2->SetItemIndex(mode);
    form->cboDay2->OnChange()(form->cboDay2);
    form->seDay2->SetText(days);
  }
  // Moves the range of the period panel: from the first to the last day of the month before.
  void MonthBefore() {
    // Condition 1 is the period panel. Its begin and end moves are each switched on before their
    // editors are set.
    form->cbocondition->SetItemIndex(1);
    form->cbocondition->OnChange()(form->cbocondition);
    form->seDay_B1->OnEnter()(form->seDay_B1);
    form->spChangeDate_B->SetChecked(true);
    form->spChangeDate_E->SetChecked(true);
    // Both ends move by -1 in unit 1. The last element chooses the day mode: 1 for the begin and 2
    // for the end. For a run on 2025-01-31 this gives the range 20241201 to 20241231.
    for (auto [count, unit, mode, last] :
         {std::tuple{form->seDay_B1, form->cboDay_B1, form->cboDay_B2, 1},
          std::tuple{form->seDay_E1, form->cboDay_E1, form->cboDay_E2, 2}}) {
      count->SetText("-1");
      unit->SetItemIndex(1);
      unit->OnChange()(unit);
      mode->SetItemIndex(last);
      mode->OnChange()(mode);
    }
  }
  // Every month on the last Friday, from 10 January 2025 at 08:05, three runs.
  void MonthlyOnTheLastFriday() {
    form->rdoEveryMonth->SetChecked(true);
    form->rdomonth_2->SetChecked(true);
    // Combo indices 4 and 5 come back unchanged as cells 2 and 3 of the period mode's parameters.
    form->cbo1Month_M2->SetItemIndex(4);
    form->cbo2Month_M2->SetItemIndex(5);
    form->sePeriodHour->SetText("8");
    form->sePeriodMin->SetText("5");
    form->meStartDate->SetText("2025/01/10");
    // The run count of 3 shows up as the last cell of the package's cycle range, [20250110, 1, 3].
    form->meCycleRang_2->SetText("3");
  }
  // Messages read as a kind letter, a semicolon and a code, then the text, such as "E;100082 ...".
  QStringList Texts() { return test::MessageTexts(*dialogs); }

  test::PlatformFixture platform;
  ScopedScriptedDialogs dialogs;
  // The host is shared between the fixture and the form's HostObject, so a session ticket set here
  // reaches a form opened later.
  std::shared_ptr<test::TestHost> host = std::make_shared<test::TestHost>();
  QPointer<TfrmDueJob> form;
};

TEST_F(PeriodicJobTest, ThePeriodButtonSwitchesThePageAndTheGenerationTime) {
  EXPECT_FALSE(form->tsPeriodOption->TabVisible());
  SwitchPeriod();
  ASSERT_TRUE(form->PeriodOn());
  EXPECT_TRUE(form->tsPeriodOption->TabVisible());
  EXPECT_EQ(form->pgOption->ActivePage(), form->tsPeriodOption);
  // While period mode is on, the generation time group is disabled and fixed to rdoExceptTime.
  EXPECT_FALSE(form->grpGenTime->Enabled());
  EXPECT_TRUE(form->rdoExceptTime->Checked());
  EXPECT_EQ(form->meStartDate->GetText(),
            FormatDateText(1, "/", std::floor(Now()))) << "the start date is today";
  EXPECT_EQ(form->cbocondition->Items()->Lines(), (QStringList{"到期日", "期间", "会计月"}));
  EXPECT_TRUE(form->PeriodFieldRecords->Strings(1).startsWith("0"));
  EXPECT_EQ(form->PeriodFieldRecords->Strings(2).section(kDateRuleSeparator, -1), "M");
  EXPECT_TRUE(form->RequiredControls().startsWith("meDay,meStartDate")) << form->RequiredControls().toStdString();

  // Each cycle style shows its panel and names its required controls.
  const struct {
    TQmRadioButton* style;
    TPanel* panel;
    const char* required;
  } styles[] = {{form->rdoEveryWeek, form->pnWeek, "meWeek,meStartDate"},
                {form->rdoEveryMonth, form->pnMonth, "meMonth_M1,meMonth_D,meStartDate"},
                {form->rbEveryHour, form->pnEveryHour, "edEveryHour,meStartDate"},
                {form->rdoEveryday, form->pnDay, "meDay,meStartDate"}};
  for (const auto& s : styles) {
    if (!s.style) continue;  // the earlier generation has no hourly cycle
    s.style->SetChecked(true);
    // Only the chosen style's panel may be visible. A null panel is skipped.
    for (TPanel* panel : {form->pnDay, form->pnWeek, form->pnMonth, form->pnEveryHour})
      if (panel) {
        EXPECT_EQ(panel->Visible(), panel == s.panel) << panel->Name().toStdString();
      }
    EXPECT_EQ(form->CycleRequired, s.required);
  }
  // Choosing the end-date range adds meEndDate after meStartDate in the required list.
  form->rbCycleRang_3->SetChecked(true);
  EXPECT_TRUE(form->RequiredControls().contains("meDay,meStartDate,meEndDate"));

  // Switching off hides the page again, enables the generation time with rdoQueue chosen, and
  // drops meStartDate from the required list.
  SwitchPeriod();
  EXPECT_FALSE(form->PeriodOn());
  EXPECT_FALSE(form->tsPeriodOption->TabVisible());
  EXPECT_TRUE(form->grpGenTime->Enabled());
  EXPECT_TRUE(form->rdoQueue->Checked());
  EXPECT_FALSE(form->RequiredControls().contains("meStartDate"));
}

TEST_F(PeriodicJobTest, ThePeriodModeFollowsTheCycleAndTheFirstRunIsShown) {
  SwitchPeriod();
  MonthlyOnTheLastFriday();
  form->BuildPeriodMode();
  // Cell 0 of the period mode is the cycle kind: 2 for monthly here, 1 for weekly and 0 for daily
  // below.
  EXPECT_EQ(form->PeriodMode.Cell(0).ToInt(), 2);
  const Variant params = form->PeriodMode.Cell(1);
  EXPECT_EQ(VarToStr(params.Cell(0)), "1");
  EXPECT_EQ(VarToStr(params.Cell(1)), "1");
  EXPECT_EQ(params.Cell(2).ToInt(), 4);
  EXPECT_EQ(params.Cell(3).ToInt(), 5);
  // Firing the page's OnChange computes the first run. From a start of 2025/01/10, the last Friday
  // of January is the 31st, and the hour comes from sePeriodHour.
  form->pgOption->SetActivePage(form->tsOption2);  // as the user's click on its tab
  form->pgOption->OnChange()(form->pgOption);
  EXPECT_EQ(form->edDate->GetText(), "2025/01/31") << "the first run";
  EXPECT_EQ(form->edHour->GetText(), "8");

  form->rdoEveryWeek->SetChecked(true);
  form->meWeek->SetText("2");
  form->cboDayofWeek->SetItemIndex(1);
  form->BuildPeriodMode();
  // The weekly form: every 2 weeks on day index 1. The daily form below carries only its day
  // count.
  EXPECT_EQ(ValueLine(form->PeriodMode), "[1, [2, 1]]");
  form->rdoEveryday->SetChecked(true);
  form->meDay->SetText("3");
  form->BuildPeriodMode();
  EXPECT_EQ(ValueLine(form->PeriodMode), "[0, 3]");
}

// Each row gives the text typed and the text left once OnExit has run. An editor clamps or fills
// empty and out-of-range input: meMonth_D turns 45 into 31 and 0 into 1, and an empty hour becomes
// 0. seDay1 keeps its negative offset, and edEveryHour keeps fractions but not zero.
TEST_F(PeriodicJobTest, InputRulesOnLeavingTheEditors) {
  SwitchPeriod();
  const struct {
    TCustomEdit* edit;
    const char* typed;
    const char* left;
  } rules[] = {
      {form->meDay, "0", "1"},        {form->meWeek, "", "1"},       {form->meMonth_M1, "x", "1"},
      {form->meMonth_D, "45", "31"},  {form->meMonth_D, "0", "1"},   {form->meCycleRang_2, "0", "1"},
      {form->sePeriodHour, "", "0"},  {form->seDay_B2, "", "0"},     {form->seDay1, "-3", "-3"},
      {form->edEveryHour, "0", "1"},  {form->edEveryHour, "1.5", "1.5"},
  };
  for (const auto& r : rules) {
    // A control that is null on this form is skipped.
    if (!r.edit) continue;
    r.edit->SetText(r.typed);
    r.edit->OnExit()(r.edit);
    EXPECT_EQ(r.edit->GetText(), r.left) << r.edit->Name().toStdString() << " " << r.typed;
  }
  // OnKeyPress refuses a key by setting it to QChar(0). A digit or backspace passes, while a
  // letter does not. A point passes only after a digit and only once.
  if (form->edEveryHour) {
    const struct {
      const char* text;
      QChar key;
      bool accepted;
    } keys[] = {{"", '5', true}, {"", '.', false}, {"1", '.', true}, {"1.5", '.', false},
                {"1", 'a', false}, {"1", QChar(8), true}};
    for (const auto& k : keys) {
      form->edEveryHour->SetText(k.text);
      QChar key = k.key;
      form->edEveryHour->OnKeyPress()(form->edEveryHour, key);
      EXPECT_EQ(key != QChar(0), k.accepted) << k.text << " " << QString(k.key).toStdString();
    }
  }

  // An end date before the start date is refused, compared as dates.
  form->meStartDate->SetText("2025/02/01");
  form->meEndDate->SetText("2025/01/31");
  // Typing an end date must select the end-date range itself.
  ASSERT_TRUE(form->rbCycleRang_3->Checked()) << "typing an end date chooses it";
  // The end date 2025/01/31 is before the start date 2025/02/01. This sets Handled and raises
  // message 100082 naming both fields. An equal date is accepted.
  form->meEndDate->OnExit()(form->meEndDate);
  EXPECT_TRUE(form->Handled);
  EXPECT_EQ(Texts(), QStringList{"E;100082 退出日期 开始日期"});
  form->meEndDate->SetText("2025/02/01");
  form->meEndDate->OnExit()(form->meEndDate);
  EXPECT_FALSE(form->Handled);
}

TEST_F(PeriodicJobTest, EraYearAndDayFirstDatesAreReadAsDates) {
  // The era start 114/01/10 is read as 2025-01-10. That is why the package stores "20250110" while
  // the first run shows in the era form.
  form->SystemSettings->SetValues("Sys001", "5");  // three-digit era years
  SwitchPeriod();
  MonthlyOnTheLastFriday();
  form->meStartDate->SetText("114/01/10");
  form->pgOption->SetActivePage(form->tsOption2);
  form->pgOption->OnChange()(form->pgOption);
  EXPECT_EQ(form->edDate->GetText(), "114/01/31");
  ASSERT_TRUE(form->BuildJobPackage());
  EXPECT_EQ(VarToStr(form->JobPackage[3][3][0]), "20250110");

  // Day first: 01/02/2025 is after 31/01/2025 although its text sorts before it.
  form->SystemSettings->SetValues("Sys001", "3");
  form->meStartDate->SetText("31/01/2025");
  form->meEndDate->SetText("01/02/2025");
  // In day-first order, 01/02/2025 is 1 February, so it is accepted with no message.
  form->meEndDate->OnExit()(form->meEndDate);
  EXPECT_FALSE(form->Handled);
  EXPECT_TRUE(Texts().empty());
}

TEST_F(PeriodicJobTest, TheDynamicFieldsMoveTheFirstRunsDates) {
  SwitchPeriod();
  MonthlyOnTheLastFriday();
  MoveCondition(0, true, "-1", 1, 1, "0");  // the first day of the month before
  // Mode 1 moves to a fixed day, so the day count editor is disabled.
  EXPECT_FALSE(form->seDay2->Enabled()) << "days only for plus/minus";
  EXPECT_EQ(form->PeriodFieldRecords->Strings(0),
            QStringList({"1", "edDue", "Y", "-1", "1", "1", "0", "D"}).join(kDateRuleSeparator));
  MonthBefore();
  MoveCondition(2, true, "-1", 1, 0, "0");  // the month before
  EXPECT_FALSE(form->cboDay2->Enabled()) << "a year-month moves by its count alone";
  // The run-count range uses meCycleRang_2, which MonthlyOnTheLastFriday set to 3.
  form->rbCycleRang_2->SetChecked(true);

  // On failure, the last dialog message gives the reason.
  ASSERT_TRUE(form->BuildJobPackage()) << (Texts().empty() ? "" : Texts().back().toStdString());
  const Variant& package = form->JobPackage;
  // The package has slots 0 to 4. Slot 2 holds option values, slot 3 the schedule and slot 4 the
  // dynamic field records.
  ASSERT_EQ(package.Bound(1).High, 4);
  EXPECT_EQ(VarToStr(package[0][9]), "r") << "a periodic job's program type in lower case";
  // The first run is the last Friday after the start, at the set hour: 2025-01-31 08:05.
  EXPECT_EQ(package[0][11].ToDate(), EncodeDate(2025, 1, 31) + EncodeTime(8, 5, 0, 0));
  EXPECT_EQ(ValueLine(package[3]), "[Y, 08:05, [2, [1, 1, 4, 5]], [20250110, 1, 3]]");
  // Three field records, in condition order: due date, period, month. Each ends with its option
  // slot (1, 3, 2), as set in GetOptionCaptions.
  EXPECT_EQ(package[4][0].ToInt(), 3);
  EXPECT_TRUE(VarToStr(package[4][1]).endsWith(QString(kDateRuleSeparator) + "1"));
  EXPECT_TRUE(VarToStr(package[4][2]).endsWith(QString(kDateRuleSeparator) + "3"));
  EXPECT_TRUE(VarToStr(package[4][3]).endsWith(QString(kDateRuleSeparator) + "2"));
  // The values are already moved for the first run on 2025-01-31. The due date becomes the first
  // day of December 2024, the month 202412, and the period the whole of December.
  EXPECT_EQ(VarToStr(package[2][1]), "20241201");
  EXPECT_EQ(VarToStr(package[2][2]), "202412");
  EXPECT_EQ(ValueLine(package[2][3]), "[0, 20241201, 20241231]");
}

TEST_F(PeriodicJobTest, AServerRunsTheJobThreeTimesEachWithItsOwnDates) {
  peertest::InitDemo(platform.ServerFolder());
  peertest::ServerProcess server(platform.ServerFolder(), {"--no-runner"});
  ASSERT_GT(server.Port(), 0);
  // The form is reopened after the client configuration points at the server, so it connects by
  // socket instead of running locally.
  test::WriteSocketClientIni(platform.ClientFolder(), server.Port());
  host->SessionTicket = peertest::LoginTicket(server.Port(), "DS");
  form->Free();
  Open();
  ASSERT_FALSE(form->LocalMode) << "a socket connection";
  SwitchPeriod();
  MonthlyOnTheLastFriday();
  form->rbCycleRang_2->SetChecked(true);
  MoveCondition(0, true, "-1", 1, 1, "0");
  MonthBefore();
  MoveCondition(2, true, "-1", 1, 0, "0");
  // OutcomeCode 1 means the job was stored, and OutcomeValue is its id, used by the server
  // commands below.
  form->miOKNoExit->Click();
  ASSERT_EQ(form->OutcomeCode, 1) << Texts().back().toStdString();
  const QString id = VarToStr(form->OutcomeValue);

  const QString folder = platform.ServerFolder();
  const QByteArray preview = peertest::ServerCommand({"preview", id, "--platform", folder});
  // The preview prints one line for each of the three planned runs.
  EXPECT_EQ(preview.count('\n'), 3) << preview.toStdString();

  // Worked out by hand: the last Fridays of January to March 2025; the due date is the first
  // day of the month before each run, the accounting month the month before.
  const struct {
    const char* now;
    const char* runAt;
    const char* due;
    const char* month;
    const char* periodEnd;
  } runs[] = {{"2025-01-31 08:05:00", "2025-01-31T08:05:00.000", "20241201", "202412", "20241231"},
              {"2025-02-28 08:05:00", "2025-02-28T08:05:00.000", "20250101", "202501", "20250131"},
              {"2025-03-28 09:30:00", "2025-03-28T08:05:00.000", "20250201", "202502", "20250228"}};
  // Each run-due call with a given now must run this job, and its output starts with the id and a
  // tab. The third now is 09:30, but the recorded runAt is still 08:05.
  for (const auto& run : runs) {
    const QByteArray out = peertest::ServerCommand({"run-due", "--now", run.now, "--platform", folder});
    EXPECT_TRUE(out.startsWith(id.toUtf8() + '\t')) << run.now << ": " << out.toStdString();
  }
  // The run count is used up, so a later now finds nothing due.
  EXPECT_EQ(peertest::ServerCommand({"run-due", "--now", "2025-12-31 00:00:00", "--platform", folder}),
            "")
      << "nothing is due after the third run";

  // The exported job lists the runs numbered from 1. Each run's cells hold the due date, the month
  // and the period range, moved for that run's date.
  const QJsonObject job = peertest::ExportedJob(folder, id);
  EXPECT_TRUE(job["periodic"].toBool());
  EXPECT_TRUE(job["nextRun"].isNull());
  const QJsonArray done = job["runs"].toArray();
  ASSERT_EQ(done.size(), 3);
  for (int i = 0; i < 3; ++i) {
    const QJsonObject run = done[i].toObject();
    EXPECT_EQ(run["run"].toInt(), i + 1);
    EXPECT_EQ(run["runAt"].toString(), runs[i].runAt);
    const QJsonArray values = run["values"].toObject()["cells"].toArray();
    ASSERT_GE(values.size(), 2) << QJsonDocument(run).toJson().toStdString();
    EXPECT_EQ(values[0].toString(), runs[i].due) << "run " << i + 1;
    EXPECT_EQ(values[1].toString(), runs[i].month) << "run " << i + 1;
    // The period panel's range: the month before the run, its first to its last day.
    EXPECT_EQ(values[2].toArray(), (QJsonArray{"0", runs[i].due, runs[i].periodEnd}))
        << "run " << i + 1;
  }
}

// A monthly run on day 15 from 2025/01/20 first falls on 2025-02-15, after the end date
// 2025/02/01. The schedule is refused, OutcomeCode stays 0, and message 000013 carries the reason.
TEST_F(PeriodicJobTest, ARefusedScheduleReachesTheUserWithTheServersReason) {
  SwitchPeriod();
  form->rdoEveryMonth->SetChecked(true);
  form->meMonth_D->SetText("15");
  form->meStartDate->SetText("2025/01/20");
  form->meEndDate->SetText("2025/02/01");  // after the start, before the first run
  ASSERT_TRUE(form->rbCycleRang_3->Checked());
  form->btnOk->Click();
  EXPECT_EQ(form->OutcomeCode, 0);
  ASSERT_FALSE(Texts().empty());
  EXPECT_TRUE(Texts().back().startsWith("E;000013 ")) << Texts().back().toStdString();
  EXPECT_TRUE(Texts().back().contains("The end date 20250201 is before the first run on 20250215"))
      << Texts().back().toStdString();
}

}  // namespace
}  // namespace qm
