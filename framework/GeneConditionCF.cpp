/*
 * A modal dialog that names a saved scheme of the job form and sets a date rule for each of the
 * job form's listed date controls. BuildDateRules fills the job form's DateRules list and the
 * condition combo in step, one entry per control that yields a caption, so a combo index is also
 * its rule's index. LoadRule copies the selected rule into either the begin/end panel (for a
 * range) or the single-row panel, and StoreRule writes the controls back into the same string. The
 * Editing flag, set when a rule control is entered and cleared by LoadRule, keeps change events
 * raised during loading from being stored. Execute shows the dialog and returns the name, the
 * control list and the replace flag, after btnOkClick has checked the name.
 */
#include "framework/GeneConditionCF.h"

#include "controls/BtChkBox.h"
#include "controls/DBLabel.h"
#include "controls/QmSpin.h"
#include "environment/schedule/DateRules.h"
#include "framework/BaseGene.h"
#include "framework/FormParts.h"
#include "framework/PanelAccess.h"
#include "language/CodeConverter.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/Properties.h"
#include "platform/widgets/StdCtrls.h"

#include <QPointer>

#include <tuple>

namespace qm {

namespace {

constexpr int kNameColor = 11534335;  // light yellow
const char* const kClassName = "TfrmGeneCondition";

// Items can only be picked, never typed. The first item is selected when there is one; an empty
// list, such as the condition list before BuildDateRules fills it, starts with no selection.
TComboBox* MakeList(TComponent* owner, TWinControl* parent, const char* name,
                    std::initializer_list<const char*> items) {
  auto* combo = MakePart<TComboBox>(owner, parent, name);
  combo->SetStyle(csDropDownList);
  for (const char* item : items) combo->Items()->Add(QString::fromUtf8(item));
  combo->SetItemIndex(items.size() > 0 ? 0 : -1);
  return combo;
}

// A negative height keeps the control's own height, so only position and width change, as in
// Place(edConName, 64, 12, 160).
void Place(TControl* control, int left, int top, int width, int height = -1) {
  control->SetBounds(left, top, width, height < 0 ? control->Height() : height);
}

// A text that is a whole number other than 0.
bool IsNonZeroNumber(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  return ok && value != 0;
}

}  // namespace

// ------------------------------------------------------------------------------- creation

TfrmGeneCondition::TfrmGeneCondition(TfrmBaseGene* jobForm, const QString& dateControls,
                                     int skipCount)
    : TQMForm(jobForm), DateControlList(dateControls), SkipCount(skipCount), jobForm_(jobForm) {
  SetName(QStringLiteral("frmGeneCondition"));
  // The dialog gets a title bar without the system buttons, so it closes through its buttons or
  // the Escape key. Components are created before WireHandlers, which assigns handlers to them.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  SetBorderStyle(bsDialog);
  SetBounds(0, 0, 420, 211);
  CreateComponents();
  WireHandlers();
}

void TfrmGeneCondition::CreateComponents() {
  edConName = MakePart<TEdit>(this, this, "edConName");
  Place(edConName, 64, 12, 160);
  edConName->SetMaxLength(20);
  edConName->SetColor(kNameColor);
  lblCondition = MakePart<TDBLabel>(this, this, "lblCondition");
  lblCondition->SetCaption(QStringLiteral("方案名"));
  lblCondition->SetPos(TDBLabel::psLeft);
  lblCondition->SetGap(4);
  lblCondition->SetFocusControl(edConName);

  gbDateFields = MakePart<TGroupBox>(this, this, "gbDateFields");
  gbDateFields->SetCaption(QStringLiteral("日期字段"));
  Place(gbDateFields, 8, 40, 404, 126);
  lblDateCondition = MakeLabel(this, gbDateFields, "lblDateCondition", "条件");
  Place(lblDateCondition, 12, 24, lblDateCondition->Width());
  cbodatecondition = MakeList(this, gbDateFields, "cbodatecondition", {});
  Place(cbodatecondition, 44, 20, 220);

  // pnSp and pnEdit sit at the same spot in the group box. LoadRule shows exactly one of them, and
  // pnEdit starts hidden.
  pnSp = MakeBarePanel(this, gbDateFields, "pnSp");
  Place(pnSp, 4, 48, 396, 66);
  const Row begin = MakeRow(pnSp, "spDate_B", "起始日期", "seSetDay_B1", "cboSetDay_B1",
                            "cboSetDay_B2", "seSetDay_B2");
  // The row's controls are copied into the named members that the handlers and BeginRow, FinalRow
  // and SingleRow use.
  std::tie(spDate_B, seSetDay_B1, cboSetDay_B1, cboSetDay_B2, seSetDay_B2) =
      std::tie(begin.Box, begin.Count, begin.Unit, begin.Mode, begin.Days);
  CreateRow(pnSp, 4, begin, "lblRun_B", "lblDays_B");
  const Row end = MakeRow(pnSp, "spDate_E", "截止日期", "seSetDay_E1", "cboSetDay_E1",
                            "cboSetDay_E2", "seSetDay_E2");
  std::tie(spDate_E, seSetDay_E1, cboSetDay_E1, cboSetDay_E2, seSetDay_E2) =
      std::tie(end.Box, end.Count, end.Unit, end.Mode, end.Days);
  CreateRow(pnSp, 34, end, "lblRun_E", "lblDays_E");
  pnEdit = MakeBarePanel(this, gbDateFields, "pnEdit");
  Place(pnEdit, 4, 48, 396, 34);
  const Row single = MakeRow(pnEdit, "edSetDate", "变动日期", "seSetDay1", "cboSetDay1",
                             "cboSetDay2", "seSetDay2");
  std::tie(edSetDate, seSetDay1, cboSetDay1, cboSetDay2, seSetDay2) =
      std::tie(single.Box, single.Count, single.Unit, single.Mode, single.Days);
  CreateRow(pnEdit, 4, single, "lblRun", "lblDays");
  pnEdit->SetVisible(false);

  btnOk = MakePart<TBitBtn>(this, this, "btnOk");
  btnOk->SetCaption(QStringLiteral("确定"));
  Place(btnOk, 236, 176, 80, 26);
  btnCancel = MakePart<TBitBtn>(this, this, "btnCancel");
  btnCancel->SetCaption(QStringLiteral("取消"));
  Place(btnCancel, 324, 176, 80, 26);
  // Cancel closes the dialog with mrCancel without going through any handler of this form.
  btnCancel->SetCancel(true);
  btnCancel->SetModalResult(mrCancel);
}

// The controls of one row, named.
TfrmGeneCondition::Row TfrmGeneCondition::MakeRow(TPanel* panel, const char* box,
                                                  const char* caption, const char* count,
                                                  const char* unit, const char* mode,
                                                  const char* days) {
  // Both spins start at 0: the count ranges from -99 to 99 and the days from -999 to 999. The unit
  // list has two items and the mode list three; only mode item 0 lets the days be edited.
  Row row{MakePart<TBitCheckBox>(this, panel, box), MakeSpin(this, panel, count, -99, 99, 0),
          MakeList(this, panel, unit, {"周", "月"}),
          MakeList(this, panel, mode, {"加/减", "第一天", "最后一天"}),
          MakeSpin(this, panel, days, -999, 999, 0)};
  row.Box->SetCaption(QString::fromUtf8(caption));
  return row;
}

// Places a row: switch, "=预定运行日", count, unit, mode, days, "天". Everything but the switch
// starts disabled.
void TfrmGeneCondition::CreateRow(TPanel* panel, int top, const Row& row, const char* runLabel,
                                  const char* daysLabel) {
  Place(row.Box, 2, top + 2, 84, 18);
  TLabel* run = MakeLabel(this, panel, runLabel, "=预定运行日");
  Place(run, 86, top + 4, run->Width());
  Place(row.Count, 176, top, 42);
  Place(row.Unit, 220, top, 40);
  Place(row.Mode, 262, top, 76);
  Place(row.Days, 340, top, 38);
  TLabel* days = MakeLabel(this, panel, daysLabel, "天");
  Place(days, 381, top + 4, days->Width());
  // FollowBox enables these controls once the row's switch is checked.
  for (TWinControl* c : std::initializer_list<TWinControl*>{row.Count, row.Unit, row.Mode,
                                                           row.Days})
    c->SetEnabled(false);
}

TfrmGeneCondition::Row TfrmGeneCondition::BeginRow() const {
  // Each call rebuilds a row from the members, so handlers can pass a whole row to FollowBox,
  // FollowMode and StoreRule.
  return {spDate_B, seSetDay_B1, cboSetDay_B1, cboSetDay_B2, seSetDay_B2};
}

TfrmGeneCondition::Row TfrmGeneCondition::FinalRow() const {
  return {spDate_E, seSetDay_E1, cboSetDay_E1, cboSetDay_E2, seSetDay_E2};
}

TfrmGeneCondition::Row TfrmGeneCondition::SingleRow() const {
  return {edSetDate, seSetDay1, cboSetDay1, cboSetDay2, seSetDay2};
}

void TfrmGeneCondition::WireHandlers() {
  SetOnKeyDown(TKeyEvent::Of(this, &TfrmGeneCondition::FormKeyDown));
  SetOnKeyPress(TKeyPressEvent::Of(this, &TfrmGeneCondition::FormKeyPress));
  cbodatecondition->SetOnChange(
      TNotifyEvent::Of(this, &TfrmGeneCondition::cbodateconditionChange));
  spDate_B->SetOnClick(TNotifyEvent::Of(this, &TfrmGeneCondition::spDate_BClick));
  spDate_E->SetOnClick(TNotifyEvent::Of(this, &TfrmGeneCondition::spDate_EClick));
  edSetDate->SetOnClick(TNotifyEvent::Of(this, &TfrmGeneCondition::edSetDateClick));
  cboSetDay_B2->SetOnChange(TNotifyEvent::Of(this, &TfrmGeneCondition::cboSetDay_B2Change));
  cboSetDay_E2->SetOnChange(TNotifyEvent::Of(this, &TfrmGeneCondition::cboSetDay_E2Change));
  cboSetDay2->SetOnChange(TNotifyEvent::Of(this, &TfrmGeneCondition::cboSetDay2Change));
  // The enter, change and exit handlers are shared by all three rows. Mode lists get only the
  // enter handler here: their own change handlers call FollowMode and then RuleControlChange. The
  // switches store through their click handlers.
  const TNotifyEvent enter = TNotifyEvent::Of(this, &TfrmGeneCondition::RuleControlEnter);
  const TNotifyEvent change = TNotifyEvent::Of(this, &TfrmGeneCondition::RuleControlChange);
  const TNotifyEvent numberExit = TNotifyEvent::Of(this, &TfrmGeneCondition::RuleNumberExit);
  for (const Row& row : {BeginRow(), FinalRow(), SingleRow()}) {
    for (TWinControl* c : std::initializer_list<TWinControl*>{row.Count, row.Unit, row.Mode,
                                                             row.Days})
      c->SetOnEnter(enter);
    row.Count->SetOnChange(change);
    row.Unit->SetOnChange(change);
    row.Days->SetOnChange(change);
    row.Count->SetOnExit(numberExit);
    row.Days->SetOnExit(numberExit);
  }
  btnOk->SetOnClick(TNotifyEvent::Of(this, &TfrmGeneCondition::btnOkClick));
}

void TfrmGeneCondition::FormCreate(QObject* sender) {
  TQMForm::FormCreate(sender);
  ConvertFormTexts();
  // The job form's caption is already in the client code page: it is not converted again.
  SetCaption(jobForm_->Caption());
  BuildDateRules();
  // Replace starts false on every opening, so an answer from an earlier run is not carried over.
  Replace = false;
}

// ------------------------------------------------------------------------- running it

Variant TfrmGeneCondition::Execute(TfrmBaseGene* jobForm, const QString& dateControls,
                                   int skipCount) {
  auto* dialog = new TfrmGeneCondition(jobForm, dateControls, skipCount);
  try {
    // If construction fails, the dialog is freed before the exception goes on.
    dialog->AfterConstruction();
  } catch (...) {
    dialog->Free();
    throw;
  }
  // The guard becomes null if the dialog is deleted during ShowModal, so its fields are read and
  // it is freed only while it still exists. On cancel the answer is three empty strings; on OK it
  // holds the name, dateControls and Replace.
  QPointer<TfrmGeneCondition> guard(dialog);
  Variant answer = VarArrayOf({QString(), QString(), QString()});
  try {
    if (dialog->ShowModal() == mrOk && guard)
      answer = VarArrayOf({dialog->edConName->GetText(), dateControls, dialog->Replace});
  } catch (...) {
    if (guard) guard->Free();
    throw;
  }
  if (guard) guard->Free();
  return answer;
}

// ------------------------------------------------------------------------- the rule list

void TfrmGeneCondition::BuildDateRules() {
  // Every unit and mode list starts at item 0 before any rule loads.
  for (TComboBox* list :
       {cboSetDay_B1, cboSetDay_B2, cboSetDay_E1, cboSetDay_E2, cboSetDay1, cboSetDay2})
    list->SetItemIndex(0);
  // The rule list is created on the job form on first use, owned by it, and cleared on each
  // opening, so rules from an earlier opening are not kept.
  if (!jobForm_->DateRules) jobForm_->DateRules = new TStrings(jobForm_);
  TStrings* rules = jobForm_->DateRules;
  rules->Clear();
  cbodatecondition->Items()->Clear();
  const int optionCount = jobForm_->OptionCount;
  const int moduleCount = optionCount - jobForm_->FrameworkOptionCount;
  // The array's bounds run from 1 to at least 1, so it is never empty. It is filled only when
  // there are options, and moduleCount leaves out the framework's own options.
  Variant captions = VarArrayCreate(1, std::max(optionCount, 1));
  if (optionCount > 0) jobForm_->GetOptionCaptions(captions, moduleCount);

  const QStringList names = DateControlList.split(QLatin1Char(','));
  // The last SkipCount names are left out: with "edA,edB,pnC" and SkipCount 1, only edA and edB
  // are examined. When SkipCount exceeds the count, n is negative and nothing is added.
  const int n = static_cast<int>(names.size()) - SkipCount;
  for (int i = 0; i < n; ++i) {
    const QString name = names[i].trimmed();
    TComponent* c = name.isEmpty() ? nullptr : jobForm_->FindComponent(name);
    // An unknown name, or a control with no caption, adds neither a combo item nor a rule, which
    // keeps the two lists index-aligned.
    if (!c) continue;
    QObject* o = c->Object();
    const std::optional<QString> caption = ConditionCaption(o, captions, moduleCount);
    if (!caption) continue;
    cbodatecondition->Items()->Add(*caption);
    const TDateRule rule =
        IsSelectPanel(o) ? TDateRule::NewRange(name) : TDateRule::NewSingle(name);
    rules->Add(rule.Text());
  }
  // With no conditions, no rule is loaded and the whole date group is disabled.
  if (cbodatecondition->Items()->Count() > 0) {
    cbodatecondition->SetItemIndex(0);
    LoadRule();
    gbDateFields->SetEnabled(true);
  } else {
    gbDateFields->SetEnabled(false);
  }
  Replace = false;
}

// A panel shows its caption; an edit the caption of the module's option it is, its own
// caption (a labelled edit), the caption of a label attached to it, or its name. Any other
// control takes no rule.
std::optional<QString> TfrmGeneCondition::ConditionCaption(QObject* control,
                                                           const Variant& captions,
                                                           int moduleCount) const {
  if (IsSelectPanel(control)) return GetStrPropByName(control, QStringLiteral("Caption"));
  auto* edit = qobject_cast<TCustomEdit*>(control);
  if (!edit) return std::nullopt;
  const QString name = edit->Name();
  // Each caption entry is an array whose cell 1 holds a control name and cell 0 its caption.
  // Entries 1 to moduleCount are searched, and the first match wins.
  for (int k = 1; k <= moduleCount; ++k) {
    const Variant option = captions[k];
    if (option.IsArray() && option.CellCount() > 1 && VarToStr(option.Cell(1)) == name)
      return VarToStr(option.Cell(0));
  }
  if (HasPublishedProp(edit, QStringLiteral("Caption")))
    return GetStrPropByName(edit, QStringLiteral("Caption"));
  // The first TDBLabel owned by the job form that focuses this edit gives the caption.
  for (TComponent* c : jobForm_->OwnedComponents()) {
    auto* label = qobject_cast<TDBLabel*>(c->Object());
    if (label && label->FocusControl() == edit) return label->Caption();
  }
  return name;
}

QString TfrmGeneCondition::SelectedKind() const {
  const int index = cbodatecondition->ItemIndex();
  TStrings* rules = jobForm_->DateRules;
  // With no valid selection, or a rule that cannot be read, the kind is "D", the only kind for
  // which FollowBox lets unit, mode and days follow the switch.
  if (!rules || index < 0 || index >= rules->Count()) return QStringLiteral("D");
  const std::optional<TDateRule> rule = TDateRule::Parse(rules->Strings(index));
  return rule ? rule->Kind : QStringLiteral("D");
}

// The selected condition's rule into the controls; a rule that cannot be read leaves the
// controls as they are.
void TfrmGeneCondition::LoadRule() {
  // Editing is cleared so that the change events fired while the values are set are not stored. It
  // stays false until the user enters a rule control.
  Editing = false;
  const int index = cbodatecondition->ItemIndex();
  TStrings* rules = jobForm_->DateRules;
  if (!rules || index < 0 || index >= rules->Count()) return;
  try {
    const std::optional<TDateRule> rule = TDateRule::Parse(rules->Strings(index));
    if (!rule) return;
    // The switch is set and followed first; FollowMode runs last because FollowBox judged the days
    // with the mode index from before the load. Unit and mode are stored as numbers, and text that
    // is not a number gives item 0.
    const auto load = [this](const Row& row, const TDateMove& move, bool finalOfRange) {
      row.Box->SetChecked(move.On);
      FollowBox(row, finalOfRange);
      row.Count->SetText(move.Count);
      row.Unit->SetItemIndex(move.Unit.toInt());
      row.Mode->SetItemIndex(move.Mode.toInt());
      row.Days->SetText(move.Days);
      FollowMode(row);
    };
    if (!rule->Range) {
      pnSp->SetVisible(false);
      load(SingleRow(), rule->Begin, false);
    } else {
      pnSp->SetVisible(true);
      load(BeginRow(), rule->Begin, false);
      load(FinalRow(), rule->End, true);
    }
    pnEdit->SetVisible(!pnSp->Visible());
    // Writing back at once makes the stored string match what the controls show, with OptionIndex
    // dropped.
    StoreRule();
  } catch (const std::exception&) {
    // The controls keep what was loaded so far.
  }
}

// The selected condition's rule as the controls show it; type, name and kind are kept.
void TfrmGeneCondition::StoreRule() {
  const int index = cbodatecondition->ItemIndex();
  TStrings* rules = jobForm_->DateRules;
  if (!rules || index < 0 || index >= rules->Count()) return;
  std::optional<TDateRule> rule = TDateRule::Parse(rules->Strings(index));
  if (!rule) return;
  // Unit and mode are written as their item indexes, so the second unit item is stored as "1".
  const auto move = [](const Row& row) {
    return TDateMove{row.Box->Checked(), row.Count->GetText(),
                     QString::number(row.Unit->ItemIndex()),
                     QString::number(row.Mode->ItemIndex()), row.Days->GetText()};
  };
  if (rule->Range) {
    rule->Begin = move(BeginRow());
    rule->End = move(FinalRow());
  } else {
    rule->Begin = move(SingleRow());
  }
  rule->OptionIndex.reset();
  rules->Put(index, rule->Text());
}

// ------------------------------------------------------------------------- enabling rules

void TfrmGeneCondition::FollowBox(const Row& row, bool finalOfRange) {
  // For kinds other than "D", only the count follows the switch. Unit, mode and days keep their
  // enabled state, and the end row of a range is forced to unit item 1.
  const bool on = row.Box->Checked();
  row.Count->SetEnabled(on);
  if (SelectedKind() != QLatin1String("D")) {
    if (finalOfRange) row.Unit->SetItemIndex(1);
    return;
  }
  row.Unit->SetEnabled(on);
  row.Mode->SetEnabled(on);
  // Days can be edited only when the switch is on and mode item 0 is chosen.
  row.Days->SetEnabled(on && row.Mode->ItemIndex() == 0);
}

void TfrmGeneCondition::FollowMode(const Row& row) {
  row.Days->SetEnabled(row.Box->Checked() && row.Mode->ItemIndex() == 0);
}

void TfrmGeneCondition::spDate_BClick(QObject*) {
  // Switch clicks store the rule right away, whatever the Editing flag.
  FollowBox(BeginRow(), false);
  StoreRule();
}

void TfrmGeneCondition::spDate_EClick(QObject*) {
  FollowBox(FinalRow(), true);
  StoreRule();
}

void TfrmGeneCondition::edSetDateClick(QObject*) {
  FollowBox(SingleRow(), false);
  StoreRule();
}

void TfrmGeneCondition::cboSetDay_B2Change(QObject* sender) {
  FollowMode(BeginRow());
  RuleControlChange(sender);
}

void TfrmGeneCondition::cboSetDay_E2Change(QObject* sender) {
  FollowMode(FinalRow());
  RuleControlChange(sender);
}

void TfrmGeneCondition::cboSetDay2Change(QObject* sender) {
  FollowMode(SingleRow());
  RuleControlChange(sender);
}

void TfrmGeneCondition::cbodateconditionChange(QObject*) { LoadRule(); }

void TfrmGeneCondition::RuleControlEnter(QObject*) { Editing = true; }

void TfrmGeneCondition::RuleControlChange(QObject*) {
  // A change is stored only after the user has entered a rule control since the last load.
  if (Editing) StoreRule();
}

void TfrmGeneCondition::RuleNumberExit(QObject* sender) {
  auto* edit = qobject_cast<TCustomEdit*>(sender);
  // Used for the count and days spins: a blank, zero or non-numeric entry becomes "0" when the
  // control is left.
  if (edit && !IsNonZeroNumber(edit->GetText())) edit->SetText(QStringLiteral("0"));
}

// ------------------------------------------------------------------------- OK and keys

void TfrmGeneCondition::btnOkClick(QObject*) {
  // Three checks run in order: blank name, fault of the scheme list, existing name. Each failure
  // returns focus to the name and keeps the dialog open.
  const QString typed = edConName->GetText();
  if (typed.trimmed().isEmpty()) {
    QmConverter->ShowConvertedMessage(
        LanguageText(QLatin1String(kClassName), QStringLiteral("sEmptyProjName"), true,
                     QStringLiteral("方案名不可空白!")),
        mtError, mbOK);
    FocusName();
    return;
  }
  // Too long, or not kept exactly by the database: refused as the scheme list refuses it.
  if (const QString fault = jobForm_->SchemeNameFault(typed); !fault.isEmpty()) {
    QmConverter->ShowConvertedMessage(fault, mtError, mbOK);
    FocusName();
    return;
  }
  // The name is checked as it will be saved: with its blanks.
  Variant found;
  // The query looks for the name together with the user and module codes; when it exists, only
  // confirmation with OK lets it be replaced.
  const bool exists = jobForm_->ValidateOrQuery(
      QStringLiteral("GENES"), QStringLiteral("01"), false, found,
      VarArrayOf({typed, jobForm_->UserID, jobForm_->ModuleCode}));
  if (exists) {
    const TModalResult answer = QmConverter->ShowConvertedMessage(
        LanguageText(QLatin1String(kClassName), QStringLiteral("sReplaceProj"), true,
                     QStringLiteral("此方案名已存在！是否将原来的方案替换为此方案?")),
        mtConfirmation, mbOK | mbCancel);
    if (answer != mrOk) {
      FocusName();
      return;
    }
    Replace = true;
  }
  // The dialog closes with OK only after every check has passed.
  SetModalResult(mrOk);
}

void TfrmGeneCondition::FocusName() { SetActiveControl(edConName); }

void TfrmGeneCondition::FormKeyDown(QObject*, int& key, TShiftState) {
  if (key != Qt::Key_Escape) return;
  // The key is zeroed so no control acts on Escape after the dialog closes with mrCancel.
  key = 0;
  SetModalResult(mrCancel);
}

void TfrmGeneCondition::FormKeyPress(QObject*, QChar& key) {
  if (key != QLatin1Char('\r')) return;
  // Enter is swallowed and moves focus to the next control instead, wrapping past the last.
  key = QChar();
  SelectNext(ActiveControl(), true, true);
}

}  // namespace qm
