// The period page of the option form: the cycle, its range and the date conditions that move
// with each run, and the part of the job package that describes them to the application
// server. The runs themselves are computed in environment/schedule, which the server shares.
#include "framework/BaseOpt.h"

#include "controls/ExtPage.h"
#include "controls/F2Button.h"
#include "environment/LibStrs.h"
#include "environment/schedule/DateRules.h"
#include "environment/schedule/PeriodSchedule.h"
#include "framework/FormParts.h"
#include "framework/PanelAccess.h"
#include "platform/System.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/Mask.h"
#include "platform/widgets/Spin.h"
#include "platform/widgets/StdCtrls.h"

#include <QTime>

#include <cmath>

namespace qm {

namespace {

// Weekday names in list order, Sunday at index 0 through Saturday at index 6; BuildPeriodMode
// stores a weekday list's ItemIndex as is, so this order fixes the number it stores.
const char* const kWeekdays[] = {"星期日", "星期一", "星期二", "星期三",
                                 "星期四", "星期五", "星期六"};

// Builds a drop-down list that admits only its listed items, fills it from UTF-8 texts and selects
// the first; callers that fill the list afterwards must set the index again.
TComboBox* MakeList(TComponent* owner, TWinControl* parent, const char* name,
                    std::initializer_list<const char*> items) {
  auto* combo = MakePart<TComboBox>(owner, parent, name);
  combo->SetStyle(csDropDownList);
  for (const char* item : items) combo->Items()->Add(QString::fromUtf8(item));
  combo->SetItemIndex(0);
  return combo;
}

// The list is made empty and then filled, so index 0 is selected again once the seven names are
// in.
TComboBox* MakeWeekdays(TComponent* owner, TWinControl* parent, const char* name) {
  auto* combo = MakeList(owner, parent, name, {});
  for (const char* day : kWeekdays) combo->Items()->Add(QString::fromUtf8(day));
  combo->SetItemIndex(0);
  return combo;
}

// A negative height, the default, keeps the control's current height, so single-line controls keep
// their natural height and only position and width change.
void Place(TControl* control, int left, int top, int width, int height = -1) {
  control->SetBounds(left, top, width, height < 0 ? control->Height() : height);
}

// A label placed at (left, top).
TLabel* PlacedLabel(TComponent* owner, TWinControl* parent, const char* name,
                    const char* caption, int left, int top) {
  TLabel* label = MakeLabel(owner, parent, name, caption);
  // The width is the label's own width after its caption is set, so the caller chooses only the
  // position.
  Place(label, left, top, label->Width());
  return label;
}

// The text of an editor read as an integer; 0 when it is none.
int TextNumber(const QString& text) {
  bool ok = false;
  // Blanks are trimmed first; text that is not a whole number, such as "", "abc" or "1.5", reads
  // as 0, the same as a typed zero.
  const int value = text.trimmed().toInt(&ok);
  return ok ? value : 0;
}

// The input rule on leaving a number editor: 0 (or no number) becomes `zero`; values above
// `ceiling` become it.
void ApplyNumberRule(TCustomEdit* edit, const QString& zero, int ceiling = 0) {
  // Example with zero "1" and ceiling 31: "0" or "" becomes "1", "45" becomes "31", and "-3" stays
  // as typed, since only a value above the ceiling is clamped; a ceiling of 0 means no ceiling.
  const int value = TextNumber(edit->GetText());
  if (value == 0)
    edit->SetText(zero);
  else if (ceiling > 0 && value > ceiling)
    edit->SetText(QString::number(ceiling));
}

}  // namespace

// ------------------------------------------------------------------------------- creation

void TfrmBaseOpt::CreatePeriodPage() {
  // The page starts with its tab hidden; btnPeriodClick shows the tab only while the period is on,
  // and OnShow grows the form so the page fits.
  tsPeriodOption = MakePart<TTabSheet>(this, pgOption, "tsPeriodOption");
  tsPeriodOption->SetCaption(QStringLiteral("周期性设置"));
  tsPeriodOption->SetTabVisible(false);
  tsPeriodOption->SetOnShow(TNotifyEvent::Of(this, &TfrmBaseOpt::tsPeriodOptionShow));

  lblRunTime = PlacedLabel(this, tsPeriodOption, "lblRunTime", "运行时间", 12, 14);
  sePeriodHour = MakeSpin(this, tsPeriodOption, "sePeriodHour", 0, 23, 0);
  // Hour 0–23 and minute 0–59 of the daily run time; ExtendPeriodicPackage sends them as "HH:MM",
  // and pgOptionChange copies them into edHour and edMin.
  Place(sePeriodHour, 72, 10, 45);
  lblPeriodHour = PlacedLabel(this, tsPeriodOption, "lblPeriodHour", "时", 121, 14);
  sePeriodMin = MakeSpin(this, tsPeriodOption, "sePeriodMin", 0, 59, 0);
  Place(sePeriodMin, 140, 10, 45);
  lblPeriodMin = PlacedLabel(this, tsPeriodOption, "lblPeriodMin", "分", 189, 14);
  // Both spins share one exit handler, which turns an empty or non-numeric text into 0.
  const TNotifyEvent hourExit = TNotifyEvent::Of(this, &TfrmBaseOpt::sePeriodHourExit);
  sePeriodHour->SetOnExit(hourExit);
  sePeriodMin->SetOnExit(hourExit);

  // Each group box builds its controls and wires their handlers; the calls follow the boxes' top
  // positions on the page (38, 126, 222).
  CreateCycleStyle();
  CreateCycleRange();
  CreateDynamicFields();

  // The toggle sits on Panel1 rather than on the hidden page, so it stays reachable; group index 1
  // with AllowAllUp lets a second click release it.
  btnPeriod = MakePart<TSpeedButton>(this, Panel1, "btnPeriod");
  btnPeriod->SetCaption(QStringLiteral("周期性"));
  btnPeriod->SetHint(QStringLiteral("周期性工作设置"));
  btnPeriod->SetBounds(8, 9, 80, 26);
  btnPeriod->SetGroupIndex(1);
  btnPeriod->SetAllowAllUp(true);
  btnPeriod->SetOnClick(TNotifyEvent::Of(this, &TfrmBaseOpt::btnPeriodClick));
}

void TfrmBaseOpt::CreateCycleStyle() {
  // The day, week, month and hourly panels share the same bounds inside this box, and ShowCycle
  // leaves only the chosen one visible.
  gbCycleStyle = MakePart<TGroupBox>(this, tsPeriodOption, "gbCycleStyle");
  gbCycleStyle->SetCaption(QStringLiteral("循环模式"));
  Place(gbCycleStyle, 8, 38, 510, 84);
  rdoEveryday = MakeRadio(this, gbCycleStyle, "rdoEveryday", "每天");
  rdoEveryWeek = MakeRadio(this, gbCycleStyle, "rdoEveryWeek", "每周");
  rdoEveryMonth = MakeRadio(this, gbCycleStyle, "rdoEveryMonth", "每月");
  Place(rdoEveryday, 10, 16, 70);
  Place(rdoEveryWeek, 10, 32, 70);
  Place(rdoEveryMonth, 10, 48, 70);
  // Every day is the default cycle, matching pnDay as the only panel not hidden.
  rdoEveryday->SetChecked(true);
  rdoEveryday->SetOnClick(TNotifyEvent::Of(this, &TfrmBaseOpt::rdoEverydayClick));
  rdoEveryWeek->SetOnClick(TNotifyEvent::Of(this, &TfrmBaseOpt::rdoEveryWeekClick));
  rdoEveryMonth->SetOnClick(TNotifyEvent::Of(this, &TfrmBaseOpt::rdoEveryMonthClick));

  pnDay = MakeBarePanel(this, gbCycleStyle, "pnDay");
  Place(pnDay, 90, 14, 410, 60);
  PlacedLabel(this, pnDay, "lblDay1", "每", 4, 6);
  meDay = MakeSpin(this, pnDay, "meDay", 1, 999, 1);
  Place(meDay, 22, 2, 55);
  PlacedLabel(this, pnDay, "lblDay2", "天", 82, 6);

  pnWeek = MakeBarePanel(this, gbCycleStyle, "pnWeek");
  Place(pnWeek, 90, 14, 410, 60);
  pnWeek->SetVisible(false);
  PlacedLabel(this, pnWeek, "lblWeek1", " 重复于每", 4, 6);
  meWeek = MakeSpin(this, pnWeek, "meWeek", 1, 99, 1);
  Place(meWeek, 62, 2, 50);
  PlacedLabel(this, pnWeek, "lblWeek2", "周的", 116, 6);
  cboDayofWeek = MakeWeekdays(this, pnWeek, "cboDayofWeek");
  Place(cboDayofWeek, 146, 2, 80);

  pnMonth = MakeBarePanel(this, gbCycleStyle, "pnMonth");
  Place(pnMonth, 90, 14, 410, 60);
  pnMonth->SetVisible(false);
  // Two ways to name a day of the month: rdomonth_1 gives a fixed day number (meMonth_D, 1–31)
  // every n months, and rdomonth_2 gives an ordinal weekday every n months; BuildPeriodMode sends
  // 0 or 1 first to tell them apart.
  rdomonth_1 = MakeRadio(this, pnMonth, "rdomonth_1", "每");
  Place(rdomonth_1, 4, 4, 36);
  meMonth_M1 = MakeSpin(this, pnMonth, "meMonth_M1", 1, 99, 1);
  Place(meMonth_M1, 42, 2, 50);
  PlacedLabel(this, pnMonth, "lblMonth1", "个月的", 96, 6);
  meMonth_D = MakeSpin(this, pnMonth, "meMonth_D", 1, 31, 1);
  Place(meMonth_D, 140, 2, 50);
  PlacedLabel(this, pnMonth, "lblMonth2", "日", 194, 6);
  rdomonth_2 = MakeRadio(this, pnMonth, "rdomonth_2", "每");
  Place(rdomonth_2, 4, 32, 36);
  meMonth_M2 = MakeSpin(this, pnMonth, "meMonth_M2", 1, 99, 1);
  Place(meMonth_M2, 42, 30, 50);
  PlacedLabel(this, pnMonth, "lblMonth3", "个月的", 96, 34);
  // The ordinal of the weekday within the month; BuildPeriodMode sends its ItemIndex 0–4, where 4
  // is the last occurrence.
  cbo1Month_M2 = MakeList(this, pnMonth, "cbo1Month_M2",
                          {"第 1 个", "第 2 个", "第 3 个", "第 4 个", "最后"});
  Place(cbo1Month_M2, 140, 30, 70);
  cbo2Month_M2 = MakeWeekdays(this, pnMonth, "cbo2Month_M2");
  Place(cbo2Month_M2, 214, 30, 80);
  rdomonth_1->SetChecked(true);
  rdomonth_1->SetOnClick(TNotifyEvent::Of(this, &TfrmBaseOpt::rdomonth_1Click));
  rdomonth_2->SetOnClick(TNotifyEvent::Of(this, &TfrmBaseOpt::rdomonth_2Click));

  // The interval spins share the rule that an empty or zero interval becomes 1; the day-of-month
  // spin also clamps values above 31.
  const TNotifyEvent oneAtLeast = TNotifyEvent::Of(this, &TfrmBaseOpt::meDayExit);
  for (TSpinEdit* edit : {meDay, meWeek, meMonth_M1, meMonth_M2}) edit->SetOnExit(oneAtLeast);
  meMonth_D->SetOnExit(TNotifyEvent::Of(this, &TfrmBaseOpt::meMonth_DExit));

#if QM_FRAMEWORK_GENERATION >= 2
  // The hourly cycle exists only in later framework generations, so the code outside this block
  // checks rbEveryHour, pnEveryHour and edEveryHour before using them.
  rbEveryHour = MakeRadio(this, gbCycleStyle, "rbEveryHour", "每小时");
  Place(rbEveryHour, 10, 64, 70);
  rbEveryHour->SetOnClick(TNotifyEvent::Of(this, &TfrmBaseOpt::rbEveryHourClick));
  pnEveryHour = MakeBarePanel(this, gbCycleStyle, "pnEveryHour");
  Place(pnEveryHour, 90, 14, 410, 60);
  pnEveryHour->SetVisible(false);
  PlacedLabel(this, pnEveryHour, "lblEveryHour1", "每隔", 4, 6);
  // A plain edit instead of a spin, because the interval may be fractional; edEveryHourKeyPress
  // limits input to digits and one decimal point, within six characters.
  edEveryHour = MakePart<TEdit>(this, pnEveryHour, "edEveryHour");
  edEveryHour->SetMaxLength(6);
  Place(edEveryHour, 34, 2, 60);
  PlacedLabel(this, pnEveryHour, "lblEveryHour2", "小时处理一次数据", 98, 6);
  edEveryHour->SetOnExit(TNotifyEvent::Of(this, &TfrmBaseOpt::edEveryHourExit));
  edEveryHour->SetOnKeyPress(TKeyPressEvent::Of(this, &TfrmBaseOpt::edEveryHourKeyPress));
#endif
}

void TfrmBaseOpt::CreateCycleRange() {
  // The range of the cycle: a start date and one of three ends, namely none, after a count of
  // runs, or an end date; ExtendPeriodicPackage sends 0, 1 or 2 for these.
  gbCycleRang = MakePart<TGroupBox>(this, tsPeriodOption, "gbCycleRang");
  gbCycleRang->SetCaption(QStringLiteral("循环范围"));
  Place(gbCycleRang, 8, 126, 510, 92);
  lblStartDate = PlacedLabel(this, gbCycleRang, "lblStartDate", "开始日期", 10, 22);
  // PreparePeriodPage sets this editor's date mask and today's date, and the text is read back
  // through DisplayDateToKey.
  meStartDate = MakePart<TMaskEdit>(this, gbCycleRang, "meStartDate");
  Place(meStartDate, 70, 18, 85);
  btnStartDate = MakePart<TF2Button>(this, gbCycleRang, "btnStartDate");
  btnStartDate->SetGlyphIndex(9);
  btnStartDate->SetF2Control(meStartDate);

  rbCycleRang_1 = MakeRadio(this, gbCycleRang, "rbCycleRang_1", "没有退出日期");
  Place(rbCycleRang_1, 200, 14, 150);
  rbCycleRang_2 = MakeRadio(this, gbCycleRang, "rbCycleRang_2", "在反复");
  Place(rbCycleRang_2, 200, 38, 64);
  // Repetitions 1–999; a change selects rbCycleRang_2 through meCycleRang_2Change, and leaving the
  // spin empty or at zero resets it to 1 through meDayExit.
  meCycleRang_2 = MakeSpin(this, gbCycleRang, "meCycleRang_2", 1, 999, 1);
  Place(meCycleRang_2, 266, 36, 55);
  PlacedLabel(this, gbCycleRang, "lblCycleRang_2", "次后退出", 326, 40);
  rbCycleRang_3 = MakeRadio(this, gbCycleRang, "rbCycleRang_3", "退出日期");
  Place(rbCycleRang_3, 200, 62, 80);
  meEndDate = MakePart<TMaskEdit>(this, gbCycleRang, "meEndDate");
  Place(meEndDate, 284, 60, 85);
  btnEndDate = MakePart<TF2Button>(this, gbCycleRang, "btnEndDate");
  btnEndDate->SetGlyphIndex(9);
  btnEndDate->SetF2Control(meEndDate);
  rbCycleRang_1->SetChecked(true);

  rbCycleRang_1->SetOnClick(TNotifyEvent::Of(this, &TfrmBaseOpt::rbCycleRang_1Click));
  rbCycleRang_2->SetOnClick(TNotifyEvent::Of(this, &TfrmBaseOpt::rbCycleRang_2Click));
  rbCycleRang_3->SetOnClick(TNotifyEvent::Of(this, &TfrmBaseOpt::rbCycleRang_3Click));
  meCycleRang_2->SetOnChange(TNotifyEvent::Of(this, &TfrmBaseOpt::meCycleRang_2Change));
  meCycleRang_2->SetOnExit(TNotifyEvent::Of(this, &TfrmBaseOpt::meDayExit));
  // Changing the end date selects rbCycleRang_3, and leaving the editor checks it against the
  // start date.
  meEndDate->SetOnChange(TNotifyEvent::Of(this, &TfrmBaseOpt::meEndDateChange));
  meEndDate->SetOnExit(TNotifyEvent::Of(this, &TfrmBaseOpt::meEndDateExit));
}

void TfrmBaseOpt::CreateDynamicFields() {
  // Conditions that move with each run: cbocondition lists the module's date fields, and the
  // editors below show the rule stored at the same index in PeriodFieldRecords.
  gbDynamicFields = MakePart<TGroupBox>(this, tsPeriodOption, "gbDynamicFields");
  gbDynamicFields->SetCaption(QStringLiteral("变动字段"));
  Place(gbDynamicFields, 8, 222, 510, 120);
  lblDynamicCondition = PlacedLabel(this, gbDynamicFields, "lblDynamicCondition", "   条件:", 6, 22);
  cbocondition = MakeList(this, gbDynamicFields, "cbocondition", {});
  Place(cbocondition, 60, 18, 200);
  cbocondition->SetOnChange(TNotifyEvent::Of(this, &TfrmBaseOpt::cboconditionChange));

  // Builds one row of move editors: a check box that turns the move on, a count from -99 to 99, a
  // unit of week or month, a mode of plus/minus, first day or last day, and an extra day count
  // from -999 to 999. The row starts disabled, and FollowChangeDate enables it once the box is
  // checked.
  const auto editors = [this](TWinControl* parent, int top, const char* check, const char* caption,
                              const char* count, const char* unit, const char* mode,
                              const char* days, const char* label1, const char* label2,
                              TCheckBox*& box, TSpinEdit*& countEdit, TComboBox*& unitList,
                              TComboBox*& modeList, TSpinEdit*& daysEdit) {
    box = MakePart<TCheckBox>(this, parent, check);
    box->SetCaption(QString::fromUtf8(caption));
    Place(box, 4, top + 2, 100);
    PlacedLabel(this, parent, label1, "=预定运行日", 106, top + 4);
    countEdit = MakeSpin(this, parent, count, -99, 99, 0);
    Place(countEdit, 190, top, 48);
    unitList = MakeList(this, parent, unit, {"周", "月"});
    Place(unitList, 242, top, 44);
    modeList = MakeList(this, parent, mode, {"加/减", "第一天", "最后一天"});
    Place(modeList, 290, top, 78);
    daysEdit = MakeSpin(this, parent, days, -999, 999, 0);
    Place(daysEdit, 372, top, 55);
    PlacedLabel(this, parent, label2, "天", 431, top + 4);
    for (TWinControl* editor : std::initializer_list<TWinControl*>{countEdit, unitList, modeList,
                                                                  daysEdit})
      editor->SetEnabled(false);
  };
  // pnEdit holds the single-date row and pnSp holds the begin and end rows of a range; both sit at
  // the same place, and StoreDynamicField or cboconditionChange shows one of them.
  pnEdit = MakeBarePanel(this, gbDynamicFields, "pnEdit");
  Place(pnEdit, 4, 44, 500, 30);
  editors(pnEdit, 2, "edChangeDate", "变动日期", "seDay1", "cboDay1", "cboDay2", "seDay2",
          "lblDay1Run", "lblDay1Days", edChangeDate, seDay1, cboDay1, cboDay2, seDay2);
  pnSp = MakeBarePanel(this, gbDynamicFields, "pnSp");
  Place(pnSp, 4, 44, 500, 62);
  editors(pnSp, 2, "spChangeDate_B", "变动起始日期", "seDay_B1", "cboDay_B1", "cboDay_B2",
          "seDay_B2", "lblDayB1Run", "lblDayB1Days", spChangeDate_B, seDay_B1, cboDay_B1,
          cboDay_B2, seDay_B2);
  editors(pnSp, 32, "spChangeDate_E", "变动截止日期", "seDay_E1", "cboDay_E1", "cboDay_E2",
          "seDay_E2", "lblDayE1Run", "lblDayE1Days", spChangeDate_E, seDay_E1, cboDay_E1,
          cboDay_E2, seDay_E2);
  // The check boxes stay disabled until cboconditionChange loads a rule, so with no date fields
  // nothing can be turned on.
  for (TCheckBox* box : {edChangeDate, spChangeDate_B, spChangeDate_E}) box->SetEnabled(false);

  edChangeDate->SetOnClick(TNotifyEvent::Of(this, &TfrmBaseOpt::edChangeDateClick));
  spChangeDate_B->SetOnClick(TNotifyEvent::Of(this, &TfrmBaseOpt::spChangeDate_BClick));
  spChangeDate_E->SetOnClick(TNotifyEvent::Of(this, &TfrmBaseOpt::spChangeDate_EClick));
  cboDay2->SetOnChange(TNotifyEvent::Of(this, &TfrmBaseOpt::cboDay2Change));
  cboDay_B2->SetOnChange(TNotifyEvent::Of(this, &TfrmBaseOpt::cboDay_B2Change));
  cboDay_E2->SetOnChange(TNotifyEvent::Of(this, &TfrmBaseOpt::cboDay_E2Change));
  // Change handlers store the rule only after an editor has been entered (EditingDynamicField), so
  // values written while a rule loads are not written back; the exit rule turns an empty or
  // non-numeric day count into 0.
  const TNotifyEvent singleChange = TNotifyEvent::Of(this, &TfrmBaseOpt::seDay1Change);
  const TNotifyEvent rangeChange = TNotifyEvent::Of(this, &TfrmBaseOpt::seDay_B1Change);
  const TNotifyEvent singleEnter = TNotifyEvent::Of(this, &TfrmBaseOpt::seDay1Enter);
  const TNotifyEvent rangeEnter = TNotifyEvent::Of(this, &TfrmBaseOpt::seDay_B1Enter);
  const TNotifyEvent zeroRule = TNotifyEvent::Of(this, &TfrmBaseOpt::seDay_B1Exit);
  for (TSpinEdit* edit : {seDay1, seDay2}) {
    edit->SetOnChange(singleChange);
    edit->SetOnEnter(singleEnter);
  }
  for (TComboBox* list : {cboDay1, cboDay2}) list->SetOnEnter(singleEnter);
  // cboDay1 stores on change like the spins; cboDay2 keeps cboDay2Change, which also enables or
  // disables the day spin.
  cboDay1->SetOnChange(singleChange);
  for (TSpinEdit* edit : {seDay_B1, seDay_B2, seDay_E1, seDay_E2}) {
    edit->SetOnChange(rangeChange);
    edit->SetOnEnter(rangeEnter);
  }
  for (TComboBox* list : {cboDay_B1, cboDay_B2, cboDay_E1, cboDay_E2}) list->SetOnEnter(rangeEnter);
  for (TComboBox* list : {cboDay_B1, cboDay_E1}) list->SetOnChange(rangeChange);
  for (TSpinEdit* edit : {seDay1, seDay2, seDay_B1, seDay_B2, seDay_E1, seDay_E2})
    edit->SetOnExit(zeroRule);
}

// ------------------------------------------------------------------ switching the period

void TfrmBaseOpt::btnPeriodClick(QObject*) {
  try {
    // Focus moves to Panel1 first, so an editor on the page that holds the focus gets its exit
    // handler before the pages change.
    pnEdit->SetVisible(false);
    if (Panel1->CanFocus()) Panel1->SetFocus();
    tsPeriodOption->SetTabVisible(PeriodOn());
    if (PeriodOn()) {
      // The base set of required controls is captured once, on the first switch-on, and this must
      // happen before PreparePeriodPage clears FirstPeriodSetup.
      if (FirstPeriodSetup) RequiredBase = RequiredControls();
      PreparePeriodPage();
      pgOption->SetActivePage(tsPeriodOption);
      // With the period on, the generation-time group is locked, rdoExceptTime is chosen, and
      // edDate takes the start date in the same mask.
      grpGenTime->SetEnabled(false);
      rdoExceptTime->SetChecked(true);
      edDate->SetEditMask(DateMask());
      edDate->SetText(meStartDate->GetText());
      RecomputeRequired(false);
    } else {
      // Switching off returns to the first option page, re-enables the generation-time choice,
      // runs the queue handler as a click would, and restores the required list for the time
      // choice.
      pgOption->SetActivePage(tsOption1);
      grpGenTime->SetEnabled(true);
      rdoQueue->SetChecked(true);
      rdoQueueClick(rdoQueue);
      UpdateRequired(TimeRequired);
    }
  } catch (const std::exception& e) {
    RecordErrorText(QString::fromUtf8(e.what()));
  }
}

void TfrmBaseOpt::tsPeriodOptionShow(QObject*) {
  // Grows the form to at least 538 by 424; a form that is already larger stays as it is.
  if (Height() < 424) SetHeight(424);
  if (Width() < 538) SetWidth(538);
}

void TfrmBaseOpt::AddDynamicField(const QString& name, const QString& kind,
                                  const Variant& captions, int moduleCount) {
  // Fields whose name has no component are skipped. A select panel adds one range rule, captioned
  // by its Text property. A text editor adds one single-date rule for each module option whose
  // caption array names it in cell 1, captioned by cell 0. cbocondition and PeriodFieldRecords
  // grow together, so an entry and its rule share an index.
  TComponent* c = FindComponent(name);
  QObject* o = c ? c->Object() : nullptr;
  if (!o) return;
  if (IsSelectPanel(o)) {
    TDateRule rule = TDateRule::NewRange(name);
    rule.Kind = kind;
    cbocondition->Items()->Add(GetStrPropByName(o, QStringLiteral("Text")));
    // The new rule takes the current values of the move editors through RuleFromEditors.
    PeriodFieldRecords->Add(RuleFromEditors(rule.Text()));
    return;
  }
  if (!qobject_cast<TCustomEdit*>(o)) return;
  // Options 1 to moduleCount are searched, and a name that matches two captions adds two
  // conditions.
  for (int k = 1; k <= moduleCount; ++k) {
    const Variant caption = captions[k];
    if (!caption.IsArray() || VarToStr(caption.Cell(1)) != name) continue;
    TDateRule rule = TDateRule::NewSingle(name);
    rule.Kind = kind;
    cbocondition->Items()->Add(VarToStr(caption.Cell(0)));
    PeriodFieldRecords->Add(RuleFromEditors(rule.Text()));
  }
}

void TfrmBaseOpt::PreparePeriodPage() {
  EditingDynamicField = false;
  try {
    const int moduleCount = OptionCount - FrameworkOptionCount;
    // The caption array has bounds 1..OptionCount, with at least one cell, and is filled for the
    // module's own options.
    Variant captions = VarArrayCreate(1, std::max(OptionCount, 1));
    GetOptionCaptions(captions, moduleCount);
    // The lists are built only on the first switch-on; later calls keep the user's conditions and
    // rerun the handlers of the chosen cycle.
    if (FirstPeriodSetup) {
      for (TComboBox* list : {cboDayofWeek, cbo1Month_M2, cbo2Month_M2}) list->SetItemIndex(0);
      for (TSpinEdit* edit : {meDay, meWeek, meMonth_M1, meMonth_D, meMonth_M2})
        edit->SetText(QStringLiteral("1"));
      for (TComboBox* list : {cboDay1, cboDay2, cboDay_B1, cboDay_B2, cboDay_E1, cboDay_E2})
        list->SetItemIndex(0);
      PeriodFieldRecords->Clear();
      cbocondition->Items()->Clear();
      QStringList dates = DateControls().split(QLatin1Char(','));
      // Example: "A,B,C,D,E,F" keeps A and B; a list of four or fewer names keeps none.
      for (int i = 0; i < 4 && !dates.isEmpty(); ++i) dates.removeLast();  // the framework's
      for (const QString& name : dates)
        AddDynamicField(name.trimmed(), QStringLiteral("D"), captions, moduleCount);
      // Date fields were added with unit index 0 (week); year-month fields set the units to index
      // 1 (month) first, so their rules are stored with month.
      for (const QString& name : YearMonthControls.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        cboDay_B1->SetItemIndex(1);
        cboDay1->SetItemIndex(1);
        AddDynamicField(name.trimmed(), QStringLiteral("M"), captions, moduleCount);
      }
      // With no conditions the whole group is disabled; otherwise the first condition is selected
      // and loaded into the editors.
      if (cbocondition->Items()->Count() == 0) {
        gbDynamicFields->SetEnabled(false);
      } else {
        cbocondition->SetItemIndex(0);
        cboconditionChange(cbocondition);
        gbDynamicFields->SetEnabled(true);
      }
    }
    meStartDate->SetEditMask(DateMask());
    // The start date is reset to today on every switch-on, not only the first; std::floor drops
    // the time of day from Now.
    meStartDate->SetText(FormatDateText(DateKind(), DateSeparator(), std::floor(Now())));
    // The every-day requirement is the default; the click handlers below replace it for the chosen
    // cycle.
    CycleRequired = QStringLiteral("meDay,meStartDate");
    if (!FirstPeriodSetup) {
      if (cbocondition->Items()->Count() > 0) cboconditionChange(cbocondition);
      if (rdoEveryday->Checked()) rdoEverydayClick(rdoEveryday);
      if (rdoEveryWeek->Checked()) rdoEveryWeekClick(rdoEveryWeek);
      if (rdoEveryMonth->Checked()) {
        rdoEveryMonthClick(rdoEveryMonth);
        if (rdomonth_1->Checked()) rdomonth_1Click(rdomonth_1);
        if (rdomonth_2->Checked()) rdomonth_2Click(rdomonth_2);
      }
      if (rbEveryHour && rbEveryHour->Checked()) rbEveryHourClick(rbEveryHour);
    }
  } catch (const std::exception& e) {
    RecordErrorText(QString::fromUtf8(e.what()));
    if (cbocondition->Items()->Count() > 0) cbocondition->SetItemIndex(0);
  }
  // Cleared even after an error, so later switch-ons take the branch that keeps the lists.
  FirstPeriodSetup = false;
}

// --------------------------------------------------------------------- cycle and range

void TfrmBaseOpt::ShowCycle(TPanel* panel, const QString& required) {
  // Hides every cycle panel except the chosen one, skipping a null pnEveryHour; the required list
  // then names that cycle's interval editor and the start date.
  for (TPanel* p : {pnDay, pnWeek, pnMonth, pnEveryHour})
    if (p) p->SetVisible(p == panel);
  CycleRequired = required;
  RecomputeRequired(true);
}

void TfrmBaseOpt::rdoEverydayClick(QObject*) {
  ShowCycle(pnDay, QStringLiteral("meDay,meStartDate"));
}

void TfrmBaseOpt::rdoEveryWeekClick(QObject*) {
  ShowCycle(pnWeek, QStringLiteral("meWeek,meStartDate"));
}

void TfrmBaseOpt::rdoEveryMonthClick(QObject*) {
  ShowCycle(pnMonth, QStringLiteral("meMonth_M1,meMonth_D,meStartDate"));
}

void TfrmBaseOpt::rdomonth_1Click(QObject*) {
  // The two month choices change only the required list, because both sit on pnMonth, which stays
  // visible.
  CycleRequired = QStringLiteral("meMonth_M1,meMonth_D,meStartDate");
  RecomputeRequired(true);
}

void TfrmBaseOpt::rdomonth_2Click(QObject*) {
  CycleRequired = QStringLiteral("meMonth_M2,meStartDate");
  RecomputeRequired(true);
}

void TfrmBaseOpt::rbEveryHourClick(QObject*) {
  ShowCycle(pnEveryHour, QStringLiteral("edEveryHour,meStartDate"));
}

void TfrmBaseOpt::SetRangeRequired(const QString& required) {
  // RangeRequired names the editor that the chosen end needs: none, the repeat count or the end
  // date.
  RangeRequired = required;
  RecomputeRequired(true);
}

void TfrmBaseOpt::rbCycleRang_1Click(QObject*) { SetRangeRequired(QString()); }
void TfrmBaseOpt::rbCycleRang_2Click(QObject*) {
  SetRangeRequired(QStringLiteral("meCycleRang_2"));
}
void TfrmBaseOpt::rbCycleRang_3Click(QObject*) { SetRangeRequired(QStringLiteral("meEndDate")); }

void TfrmBaseOpt::meCycleRang_2Change(QObject*) { rbCycleRang_2->SetChecked(true); }

void TfrmBaseOpt::meEndDateChange(QObject*) {
  // Clearing the mask's text while the form sets it up is no choice of the user.
  if (!meEndDate->GetText().trimmed().isEmpty() &&
      meEndDate->GetText().trimmed() != BlankDateText().trimmed())
    rbCycleRang_3->SetChecked(true);
}

// The end date may not lie before the start date. The two are compared as dates, not as the
// display texts, which in a day-first or month-first order do not sort as the dates do.
void TfrmBaseOpt::meEndDateExit(QObject*) {
  // An end that converts to an empty key is not checked, and neither is an end date while another
  // range button is chosen.
  const QString end = DisplayDateToKey(meEndDate->GetText(), false, QString());
  const QString start = DisplayDateToKey(meStartDate->GetText(), false, QString());
  if (rbCycleRang_3->Checked() && !end.isEmpty() && end < start) {
    ShowMessageCode(QStringLiteral("E;100082;") + rbCycleRang_3->Caption() + QLatin1Char(';') +
                    lblStartDate->Caption());
    // Handled is true after a failed check and false after a passed one; after a failure the focus
    // returns to the end date.
    Handled = true;
    if (meEndDate->CanFocus()) meEndDate->SetFocus();
    return;
  }
  Handled = false;
}

// ------------------------------------------------------------------------- input rules

void TfrmBaseOpt::meDayExit(QObject* sender) {
  // Used by every interval spin and by the repeat count: the sender's empty or zero value becomes
  // 1.
  if (auto* edit = qobject_cast<TCustomEdit*>(sender)) ApplyNumberRule(edit, QStringLiteral("1"));
}

void TfrmBaseOpt::meMonth_DExit(QObject*) {
  ApplyNumberRule(meMonth_D, QStringLiteral("1"), 31);
}

void TfrmBaseOpt::sePeriodHourExit(QObject* sender) {
  // An empty or non-numeric hour or minute becomes 0.
  if (auto* edit = qobject_cast<TCustomEdit*>(sender)) ApplyNumberRule(edit, QStringLiteral("0"));
}

void TfrmBaseOpt::seDay_B1Exit(QObject* sender) {
  // A day count left empty or non-numeric becomes 0, meaning no move.
  if (auto* edit = qobject_cast<TCustomEdit*>(sender)) ApplyNumberRule(edit, QStringLiteral("0"));
}

void TfrmBaseOpt::edEveryHourExit(QObject*) {
  if (!edEveryHour) return;
  bool ok = false;
  // Fractional values such as 0.5 pass; 0, an empty text or non-numeric text becomes 1.
  const double hours = edEveryHour->GetText().trimmed().toDouble(&ok);
  if (!ok || hours == 0) edEveryHour->SetText(QStringLiteral("1"));
}

void TfrmBaseOpt::edEveryHourKeyPress(QObject*, QChar& key) {
  // Digits and backspace (char 8) pass. A point passes only when the editor has text and no point
  // yet. Any other key is set to char 0, which drops it.
  if (key.isDigit() || key == QChar(8)) return;
  const QString text = edEveryHour ? edEveryHour->GetText() : QString();
  if (key == QLatin1Char('.') && !text.isEmpty() && !text.contains(QLatin1Char('.'))) return;
  key = QChar(0);
}

// -------------------------------------------------------------------------- the cycle

void TfrmBaseOpt::BuildPeriodMode() {
  try {
    // Cell 0 holds the cycle code (0 day, 1 week, 2 month, 3 hourly) and cell 1 its arguments,
    // with spins as text and lists as ItemIndex. Example: every 2 weeks on Monday gives [1, ["2",
    // 1]], and day 15 every 3 months gives [2, [0, "3", "15"]].
    PeriodMode = VarArrayCreate(0, 1);
    if (rdoEveryday->Checked()) {
      PeriodMode[0] = 0;
      PeriodMode[1] = meDay->GetText();
    } else if (rdoEveryWeek->Checked()) {
      PeriodMode[0] = 1;
      PeriodMode[1] = VarArrayOf({meWeek->GetText(), cboDayofWeek->ItemIndex()});
    } else if (rdoEveryMonth->Checked()) {
      PeriodMode[0] = 2;
      PeriodMode[1] = rdomonth_1->Checked()
                          ? VarArrayOf({0, meMonth_M1->GetText(), meMonth_D->GetText()})
                          : VarArrayOf({1, meMonth_M2->GetText(), cbo1Month_M2->ItemIndex(),
                                        cbo2Month_M2->ItemIndex()});
    } else if (rbEveryHour && rbEveryHour->Checked()) {
      PeriodMode[0] = 3;
      bool ok = false;
      const double hours = edEveryHour->GetText().trimmed().toDouble(&ok);
      // Text that is not a number is sent as 0.0.
      PeriodMode[1] = ok ? hours : 0.0;
    }
  } catch (const std::exception& e) {
    RecordErrorText(QString::fromUtf8(e.what()));
  }
}

void TfrmBaseOpt::pgOptionChange(QObject* sender) {
  // The base handler runs first; with the period on, edDate shows the first run date computed from
  // the start date and the cycle, and edHour and edMin show the run time.
  TfrmBaseGene::pgOptionChange(sender);
  if (!PeriodOn()) return;
  try {
    BuildPeriodMode();
    const QString first = FirstRunDateOf(
        DisplayDateToKey(meStartDate->GetText(), false, QString()), PeriodMode);
    edDate->SetEditMask(DateMask());
#if QM_FRAMEWORK_GENERATION >= 2
    // An hourly job shows today, the current hour and the current minute, padded to two digits,
    // instead of a computed first run.
    if (PeriodMode.Cell(0).ToInt() == 3) {
      const QTime now = QTime::currentTime();
      edDate->SetText(FormatDateText(DateKind(), DateSeparator(), std::floor(Now())));
      edHour->SetText(QString::asprintf("%02d", now.hour()));
      edMin->SetText(QString::asprintf("%02d", now.minute()));
      return;
    }
#endif
    // FirstRunDateOf returns a date key, which is turned back into a date and shown in the form's
    // display format.
    edDate->SetText(FormatDateText(DateKind(), DateSeparator(), CompactToDate(first)));
    edHour->SetText(sePeriodHour->GetText());
    edMin->SetText(sePeriodMin->GetText());
  } catch (const std::exception& e) {
    RecordErrorText(QString::fromUtf8(e.what()));
  }
}

// --------------------------------------------------------------------- dynamic fields

QString TfrmBaseOpt::SelectedRuleKind() const {
  // The kind of the chosen condition, D or M; with no valid selection or an unreadable record it
  // falls back to D.
  const int index = cbocondition->ItemIndex();
  if (index < 0 || index >= PeriodFieldRecords->Count()) return QStringLiteral("D");
  const std::optional<TDateRule> rule = TDateRule::Parse(PeriodFieldRecords->Strings(index));
  return rule ? rule->Kind : QStringLiteral("D");
}

QString TfrmBaseOpt::RuleFromEditors(const QString& stored) const {
  // Text that does not parse comes back unchanged. A range rule takes both rows and a single rule
  // takes only the single row. The option index is dropped, and ExtendPeriodicPackage appends it
  // again.
  std::optional<TDateRule> rule = TDateRule::Parse(stored);
  if (!rule) return stored;
  const auto move = [](TCheckBox* box, TSpinEdit* count, TComboBox* unit, TComboBox* mode,
                       TSpinEdit* days) {
    // Units and modes are stored as ItemIndex, while counts and days are stored as the spins'
    // text.
    return TDateMove{box->Checked(), count->GetText(), QString::number(unit->ItemIndex()),
                     QString::number(mode->ItemIndex()), days->GetText()};
  };
  if (rule->Range) {
    rule->Begin = move(spChangeDate_B, seDay_B1, cboDay_B1, cboDay_B2, seDay_B2);
    rule->End = move(spChangeDate_E, seDay_E1, cboDay_E1, cboDay_E2, seDay_E2);
  } else {
    rule->Begin = move(edChangeDate, seDay1, cboDay1, cboDay2, seDay2);
  }
  rule->OptionIndex.reset();
  return rule->Text();
}

void TfrmBaseOpt::cboconditionChange(QObject*) {
  // Loading writes every editor, so EditingDynamicField and loadingRule_ keep those writes from
  // storing half-loaded values into the record.
  EditingDynamicField = false;
  const int index = cbocondition->ItemIndex();
  if (index < 0 || index >= PeriodFieldRecords->Count()) return;
  const std::optional<TDateRule> rule = TDateRule::Parse(PeriodFieldRecords->Strings(index));
  if (!rule) return;
  loadingRule_ = true;
  try {
    const auto load = [](const TDateMove& m, TSpinEdit* count, TComboBox* unit, TComboBox* mode,
                         TSpinEdit* days) {
      count->SetText(m.Count);
      unit->SetItemIndex(m.Unit.toInt());
      mode->SetItemIndex(m.Mode.toInt());
      days->SetText(m.Days);
    };
    for (TCheckBox* box : {edChangeDate, spChangeDate_B, spChangeDate_E}) box->SetEnabled(true);
    if (!rule->Range) {
      pnSp->SetVisible(false);
      // The click handler is called directly after Checked is set, so the row's enabled state
      // follows the loaded rule; the mode handler then sets the day spin for the loaded mode.
      edChangeDate->SetChecked(rule->Begin.On);
      edChangeDateClick(edChangeDate);
      load(rule->Begin, seDay1, cboDay1, cboDay2, seDay2);
      cboDay2Change(cboDay2);
    } else {
      pnSp->SetVisible(true);
      spChangeDate_B->SetChecked(rule->Begin.On);
      spChangeDate_BClick(spChangeDate_B);
      load(rule->Begin, seDay_B1, cboDay_B1, cboDay_B2, seDay_B2);
      cboDay_B2Change(cboDay_B2);
      spChangeDate_E->SetChecked(rule->End.On);
      spChangeDate_EClick(spChangeDate_E);
      load(rule->End, seDay_E1, cboDay_E1, cboDay_E2, seDay_E2);
      cboDay_E2Change(cboDay_E2);
    }
    // Exactly one of the two row panels is visible afterwards.
    pnEdit->SetVisible(!pnSp->Visible());
  } catch (const std::exception& e) {
    RecordErrorText(QString::fromUtf8(e.what()));
  }
  loadingRule_ = false;
  // The record is stored once after loading, which also sets the row panels from the stored text.
  StoreDynamicField();
}

void TfrmBaseOpt::FollowChangeDate(TCheckBox* box, TSpinEdit* count, TComboBox* unit,
                                   TComboBox* mode, TSpinEdit* days, TComboBox* modeForDays) {
  // A checked box enables the count. For D fields the unit and mode follow the box, and the day
  // spin is enabled only in plus/minus mode (index 0). For M fields only the count can change.
  const bool on = box->Checked();
  count->SetEnabled(on);
  if (SelectedRuleKind() == QLatin1String("D")) {
    unit->SetEnabled(on);
    mode->SetEnabled(on);
    days->SetEnabled(on && modeForDays->ItemIndex() == 0);
  } else {
    unit->SetEnabled(false);
    mode->SetEnabled(false);
    days->SetEnabled(false);
  }
  // Skipped while a rule loads, because cboconditionChange stores once at the end.
  if (!loadingRule_) StoreDynamicField();
}

void TfrmBaseOpt::edChangeDateClick(QObject*) {
  FollowChangeDate(edChangeDate, seDay1, cboDay1, cboDay2, seDay2, cboDay2);
}

void TfrmBaseOpt::spChangeDate_BClick(QObject*) {
  FollowChangeDate(spChangeDate_B, seDay_B1, cboDay_B1, cboDay_B2, seDay_B2, cboDay_B2);
}

void TfrmBaseOpt::spChangeDate_EClick(QObject*) {
  // For M fields the end row's unit is set to month (index 1) before the row is enabled.
  if (SelectedRuleKind() == QLatin1String("M")) cboDay_E1->SetItemIndex(1);
  FollowChangeDate(spChangeDate_E, seDay_E1, cboDay_E1, cboDay_E2, seDay_E2, cboDay_E2);
}

// The days editor of a date is used exactly with the mode "加/减".
void TfrmBaseOpt::FollowMode(TComboBox* mode, TSpinEdit* days) {
  // mode->Enabled() keeps the day spin off when the row is off or the field is of kind M; the rule
  // is then stored if the user has entered an editor.
  days->SetEnabled(mode->ItemIndex() == 0 && mode->Enabled());
  seDay1Change(mode);
}

void TfrmBaseOpt::cboDay2Change(QObject*) { FollowMode(cboDay2, seDay2); }
void TfrmBaseOpt::cboDay_B2Change(QObject*) { FollowMode(cboDay_B2, seDay_B2); }
void TfrmBaseOpt::cboDay_E2Change(QObject*) { FollowMode(cboDay_E2, seDay_E2); }

void TfrmBaseOpt::seDay1Change(QObject*) {
  if (EditingDynamicField) StoreDynamicField();
}

void TfrmBaseOpt::seDay_B1Change(QObject* sender) { seDay1Change(sender); }

// Entering any move editor marks the condition as edited, so later changes are stored.
void TfrmBaseOpt::seDay1Enter(QObject*) { EditingDynamicField = true; }
void TfrmBaseOpt::seDay_B1Enter(QObject* sender) { seDay1Enter(sender); }

void TfrmBaseOpt::StoreDynamicField() {
  // With no valid selection nothing is stored. The panels follow the stored text: a rule text
  // starting with 0 is a range and shows pnSp.
  const int index = cbocondition->ItemIndex();
  if (index < 0 || index >= PeriodFieldRecords->Count()) return;
  const QString rule = RuleFromEditors(PeriodFieldRecords->Strings(index));
  PeriodFieldRecords->Put(index, rule);
  const bool range = rule.startsWith(QLatin1Char('0'));
  pnSp->SetVisible(range);
  pnEdit->SetVisible(!range);
}

// ------------------------------------------------------------------- the package

void TfrmBaseOpt::ExtendPeriodicPackage() {
  // The range is [start, 0], [start, 1, count] or [start, 2, end], with dates as keys; the run
  // time is formatted as HH:MM, so 8 and 5 give "08:05".
  const QString start = DisplayDateToKey(meStartDate->GetText(), false, QString());
  Variant range;
  if (rbCycleRang_2->Checked())
    range = VarArrayOf({start, 1, meCycleRang_2->GetText()});
  else if (rbCycleRang_3->Checked())
    range = VarArrayOf({start, 2, DisplayDateToKey(meEndDate->GetText(), false, QString())});
  else
    range = VarArrayOf({start, 0});
  const Variant settings = VarArrayOf(
      {QStringLiteral("Y"),
       QString::asprintf("%.2d:%.2d", sePeriodHour->Value(), sePeriodMin->Value()), PeriodMode,
       range});

  // Each rule gets the index of every caption that names its field in cell 1, appended after the
  // separator, and the record is written back with it.
  const Variant captions = JobPackage[1];
  const int count = PeriodFieldRecords->Count();
  // rules[0] holds the count and rules[1..count] hold the rules, so an empty list still gives [0].
  Variant rules = VarArrayCreate(0, count);
  rules[0] = count;
  for (int i = 0; i < count; ++i) {
    QString rule = PeriodFieldRecords->Strings(i);
    const QString name = rule.section(kDateRuleSeparator, 1, 1);
    for (int k = captions.Bound(1).Low; k <= captions.Bound(1).High; ++k)
      if (captions[k].IsArray() && VarToStr(captions[k].Cell(1)) == name)
        rule += kDateRuleSeparator + QString::number(k);
    PeriodFieldRecords->Put(i, rule);
    rules[i + 1] = rule;
  }
  // An hourly job has no first run date: its conditions move from the day it is assembled.
  const QString runDate =
      FirstRunDate.isEmpty() ? CompactText(std::floor(Now())) : FirstRunDate;
  // The moved values are computed from JobPackage[2] for the run date, and the package is rebuilt
  // with them, the settings and the rules as cells 2 to 4.
  const Variant values = EvaluateDynamicFields(JobPackage[2], rules, runDate);
  JobPackage = VarArrayOf({JobPackage[0], JobPackage[1], values, settings, rules});
}

QString TfrmBaseOpt::PreviewRuns(int count) {
  // Every outcome returns text: a switched-off period, an unbuilt package or an exception gives a
  // line starting with #.
  if (!PeriodOn()) return QStringLiteral("# the period is not switched on");
  if (!BuildJobPackage()) return QStringLiteral("# the job package could not be built");
  try {
    // Runs 1 to count are listed, preceded by the schedule's note when it has one.
    const TPeriodicJob schedule(JobPackage, JobPackage[0][11].ToDate());
    QStringList lines;
    if (!schedule.Note().isEmpty()) lines << QStringLiteral("# ") + schedule.Note();
    lines << schedule.Preview(1, count);
    return lines.join(QLatin1Char('\n'));
  } catch (const std::exception& e) {
    return QStringLiteral("# ") + QString::fromUtf8(e.what());
  }
}

}  // namespace qm
