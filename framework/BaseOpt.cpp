/*
 * Builds the option form that every batch job program inherits: the generation-time group, the
 * notification controls, the two OK modes and, through the shared creation calls, the period page.
 * On OK the environment values are filled (element 10 the generation mode, 11 the generation
 * moment, 12 the notification), the job package is built, extended for a periodic job and sent to
 * the application server's Request call. The server's answer, a job identifier or "ERROR", becomes
 * the form's outcome. The required-control list is shared between the module and the form: the
 * form recomputes only the entries of its own pages and keeps the module's.
 */
#include "framework/BaseOpt.h"

#include "controls/BtChkBox.h"
#include "controls/ExtPage.h"
#include "controls/F2Button.h"
#include "environment/LibStrs.h"
#include "environment/schedule/PeriodSchedule.h"
#include "framework/FormParts.h"
#include "framework/GeneConditionCF.h"
#include "framework/PanelAccess.h"
#include "framework/QmNotify.h"
#include "language/CodeConverter.h"
#include "platform/Automation.h"
#include "platform/System.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/DBClient.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/Mask.h"
#include "platform/widgets/Menus.h"
#include "platform/widgets/Spin.h"
#include "platform/widgets/StdCtrls.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace qm {

namespace {

// The pictures of the two OK modes and the arrow that opens their menu, drawn on the
// transparent colour (the bottom-left pixel) of a glyph.
QImage ModeGlyph(bool closing) {
  // The image is first filled with magenta, and the tick and the door never reach the bottom-left
  // pixel, so that pixel keeps the fill colour the glyph is drawn on.
  QImage image(16, 16, QImage::Format_RGB888);
  image.fill(QColor(255, 0, 255));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0, 128, 0), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QPainterPath tick;
  tick.moveTo(2, 8);
  tick.lineTo(6, 12);
  tick.lineTo(13, 3);
  p.drawPath(tick);
  if (closing) {  // a door the job leaves through
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(128, 0, 0));
    p.setBrush(QColor(192, 64, 0));
    // Antialiasing is switched off so the door's edges stay hard pixels and never blend with the
    // magenta background.
    p.drawRect(10, 7, 5, 8);
  }
  return image;
}

QImage ArrowGlyph() {
  // A 7-by-4 downward triangle: row 0 spans x 0 to 6, row 1 spans 1 to 5, row 2 spans 2 to 4 and
  // row 3 holds only x 3.
  QImage image(7, 4, QImage::Format_RGB888);
  image.fill(QColor(255, 0, 255));
  for (int row = 0; row < 4; ++row)
    for (int x = row; x < 7 - row; ++x) image.setPixelColor(x, row, Qt::black);
  image.setPixelColor(0, 3, QColor(255, 0, 255));
  return image;
}

void SetGlyph(TBitBtn* button, const QImage& image) {
  // The bitmap lives only for this call, so the button must take the picture over inside SetGlyph.
  TBitmap bitmap(nullptr);
  bitmap.SetImage(image);
  button->SetGlyph(&bitmap);
}

TSpinEdit* MakeTimeEdit(TComponent* owner, TWinControl* parent, const char* name, int max,
                        const char* hint) {
  auto* edit = MakeSpin(owner, parent, name, 0, max, 0);
  // Two characters are enough for every value of the 0-to-23 and 0-to-59 ranges the callers give.
  edit->SetMaxLength(2);
  edit->SetHint(QString::fromUtf8(hint));
  return edit;
}

// Whether a control lies on one of the pages whose required controls the form keeps itself.
bool OnFrameworkPage(const TControl* control, const TTabSheet* system, const TTabSheet* period) {
  // The walk starts at the control itself, so a page tested against itself also counts; a null
  // control gives false.
  for (const TControl* c = control; c; c = c->Parent())
    if (c == system || c == period) return true;
  return false;
}

}  // namespace

// ------------------------------------------------------------------------------- creation

TfrmBaseOpt::TfrmBaseOpt(TComponent* owner) : TfrmBaseGene(owner) {
  SetName(QStringLiteral("frmBaseOpt"));
  // The list is owned by the form and exists before any component is created, so the period page's
  // creation code can fill it.
  PeriodFieldRecords = new TStrings(this);
  CreateOptionComponents();
}

TfrmBaseOpt::~TfrmBaseOpt() = default;

void TfrmBaseOpt::CreateOptionComponents() {
  CreateGenerationTime();
  CreateNotification();
  CreatePeriodPage();
  CreateOkModes();
}

void TfrmBaseOpt::CreateGenerationTime() {
  grpGenTime = MakePart<TGroupBox>(this, tsOption2, "grpGenTime");
  grpGenTime->SetCaption(QStringLiteral("生成时间"));
  rdoRealTime = MakeRadio(this, grpGenTime, "rdoRealTime", "实时生成信息", "信息需要立即生成");
  rdoQueue = MakeRadio(this, grpGenTime, "rdoQueue", "放入工作队列", "排入工作队列等候运行");
  rdoExceptTime =
      MakeRadio(this, grpGenTime, "rdoExceptTime", "在下列时间生成信息", "按设置时间生成报表");
  // Queue is the default choice, which matches the time panel starting disabled a few lines below.
  rdoQueue->SetChecked(true);
  // Real time and queue share one handler, because neither needs a set date or time.
  const TNotifyEvent queue = TNotifyEvent::Of(this, &TfrmBaseOpt::rdoQueueClick);
  rdoRealTime->SetOnClick(queue);
  rdoQueue->SetOnClick(queue);
  rdoExceptTime->SetOnClick(TNotifyEvent::Of(this, &TfrmBaseOpt::rdoExceptTimeClick));
  pnlTime = MakePart<TPanel>(this, grpGenTime, "pnlTime");
  pnlTime->SetBevelOuter(bvNone);
  pnlTime->SetEnabled(false);
  edDate = MakePart<TMaskEdit>(this, pnlTime, "edDate");
  edDate->SetHint(QStringLiteral("[F2]日期快手"));
  edDate->SetOnEnter(TNotifyEvent::Of(this, &TfrmBaseOpt::edDateEnter));
  edDate->SetOnExit(TNotifyEvent::Of(this, &TfrmBaseOpt::edDateExit));
  btnDate = MakePart<TF2Button>(this, pnlTime, "btnDate");
  btnDate->SetHint(QStringLiteral("日期快手"));
  btnDate->SetGlyphIndex(9);
  // The date button is bound to edDate so that it works on that edit, as the F2 key does.
  btnDate->SetF2Control(edDate);
  edHour = MakeTimeEdit(this, pnlTime, "edHour", 23, "时间: 时");
  edMin = MakeTimeEdit(this, pnlTime, "edMin", 59, "时间: 分");
  edSec = MakeTimeEdit(this, pnlTime, "edSec", 59, "时间: 秒");
  lalHour = MakeLabel(this, pnlTime, "lalHour", "时");
  lblMin = MakeLabel(this, pnlTime, "lblMin", "分");
  lblSec = MakeLabel(this, pnlTime, "lblSec", "秒");
}

void TfrmBaseOpt::CreateNotification() {
  chkNotify = MakePart<TBitCheckBox>(this, tsOption2, "chkNotify");
  chkNotify->SetCaption(QStringLiteral("完成后通知"));
  chkNotify->SetOnClick(TNotifyEvent::Of(this, &TfrmBaseOpt::chkNotifyClick));
  btnNotify = MakePart<TF2Button>(this, tsOption2, "btnNotify");
  btnNotify->SetAutoAlign(false);
  btnNotify->SetHint(QStringLiteral("选择需要通知的用户"));
  btnNotify->SetGlyphIndex(39);
  // The button stays disabled until chkNotify is checked (see chkNotifyClick).
  btnNotify->SetEnabled(false);
  grpAlarm = MakePart<TGroupBox>(this, tsOption2, "grpAlarm");
  grpAlarm->SetCaption(QStringLiteral("通知方式"));
  chkAlarm = MakePart<TCheckBox>(this, grpAlarm, "chkAlarm");
  chkAlarm->SetCaption(QStringLiteral("显示讯息"));
  chkDsPager = MakePart<TCheckBox>(this, grpAlarm, "chkDsPager");
  chkDsPager->SetCaption(QStringLiteral("B.B.CALL"));
#if QM_FRAMEWORK_GENERATION >= 2
  // From generation 2 on, recipients are chosen through a dialog and the alarm check boxes are
  // hidden; earlier generations show only the alarm group and hide the notify controls.
  btnNotify->SetOnClick(TNotifyEvent::Of(this, &TfrmBaseOpt::btnNotifyClick));
  grpAlarm->SetVisible(false);
  chkAlarm->SetVisible(false);
  chkDsPager->SetVisible(false);
#else
  chkNotify->SetVisible(false);
  btnNotify->SetVisible(false);
#endif
}

void TfrmBaseOpt::CreateOkModes() {
  btnOK01 = MakePart<TBitBtn>(this, Panel1, "btnOK01");
  btnOK02 = MakePart<TBitBtn>(this, Panel1, "btnOK02");
  // Both buttons stay hidden: they only hold the glyphs of the two modes, which btnOk and the menu
  // items copy.
  for (TBitBtn* hidden : {btnOK01, btnOK02}) {
    hidden->SetCaption(QStringLiteral("确定"));
    hidden->SetVisible(false);
  }
  SetGlyph(btnOK01, ModeGlyph(false));
  SetGlyph(btnOK02, ModeGlyph(true));
  btnSpd = MakePart<TSpeedButton>(this, Panel1, "btnSpd");
  TBitmap arrow(nullptr);
  arrow.SetImage(ArrowGlyph());
  btnSpd->SetGlyph(&arrow);
  // These bounds are only a starting point; FormShow moves the arrow next to btnOk whenever the
  // modes are shown.
  btnSpd->SetBounds(380, 9, 14, 26);
  btnSpd->SetOnClick(TNotifyEvent::Of(this, &TfrmBaseOpt::btnSpdClick));
  pmOKExit = MakePart<TPopupMenu>(this, "pmOKExit");
  const auto item = [this](const char* name, const char* caption, TBitBtn* picture) {
    auto* menuItem = new TMenuItem(this);  // the form's, as designed items are
    menuItem->SetName(QLatin1String(name));
    menuItem->SetCaption(QString::fromUtf8(caption));
    // Each item copies the glyph of its hidden button, so the menu shows the same picture that
    // btnOk takes when that mode is chosen.
    menuItem->Bitmap()->Assign(*picture->Glyph());
    pmOKExit->Items()->Add(menuItem);
    return menuItem;
  };
  miOKExit = item("miOKExit", "处理后直接退出作业(&C)", btnOK02);
  miOKNoExit = item("miOKNoExit", "处理后并不退出作业(&B)", btnOK01);
  miOKExit->SetOnClick(TNotifyEvent::Of(this, &TfrmBaseOpt::miOKExitClick));
  miOKNoExit->SetOnClick(TNotifyEvent::Of(this, &TfrmBaseOpt::miOKNoExitClick));
}

void TfrmBaseOpt::FormCreate(QObject* sender) {
  TfrmBaseGene::FormCreate(sender);
  // btnOk starts with the closing glyph, matching CloseAfterOk being true.
  btnOk->Glyph()->Assign(*btnOK02->Glyph());
  edDate->Clear();
  ShowOkModes = true;
  CloseAfterOk = true;
}

void TfrmBaseOpt::FormDestroy(QObject* sender) {
  TfrmBaseGene::FormDestroy(sender);
  // The base handler runs first; only then are the period records dropped.
  PeriodFieldRecords->Clear();
}

// ------------------------------------------------------------------------- module and init

void TfrmBaseOpt::DefineModule() {
  TfrmBaseGene::DefineModule();
  // These three names are the date edits that F2KeyAction answers with the date window; the same
  // list goes to the condition-scheme dialog through DateControls.
  SetDateControls(QStringLiteral("edDate,meStartDate,meEndDate"));
  EnvCount = 12;
  ServerObjectFlags = kServerObjectLookup;
}

void TfrmBaseOpt::AfterConnectionSetup(TSocketConnection* connection) {
  TfrmBaseGene::AfterConnectionSetup(connection);
  connection->SetServerName(QStringLiteral("ReportCounterS.dmReportCounter"));
}

bool TfrmBaseOpt::InitWithParams(const Variant& params) {
  const bool result = TfrmBaseGene::InitWithParams(params);
  if (result) {
    // The date is cleared only when the base initialisation succeeded; NotifyRecipients below is
    // cleared in every case.
    edDate->Clear();
    // The answer is not used; a server that cannot give it still serves the job.
    try {
      OleCall(AppServer, QStringLiteral("SQLType"));
    } catch (const std::exception& e) {
      RecordErrorText(QString::fromUtf8(e.what()));
    }
    LoadRights();
    if (StandAlone()) SetVisible(true);
    // The period tab shows only while btnPeriod is down.
    tsPeriodOption->SetTabVisible(PeriodOn());
    FirstPeriodSetup = true;
  }
  NotifyRecipients.clear();
  return result;
}

void TfrmBaseOpt::LoadRights() {
  try {
    const Variant answer = OleCall(AppServer, QStringLiteral("GetPower"),
                                   {VarArrayOf({DbName, UserID, ModuleCode, QString()})});
    StoreRights(answer);
  } catch (const std::exception& e) {
    RecordErrorText(QString::fromUtf8(e.what()));
  }
}

void TfrmBaseOpt::AfterRightsLoaded() {
  TfrmBaseGene::AfterRightsLoaded();
  BuildSchemeProperties();
  // With no savable control, no condition scheme could be saved, so the condition panel is hidden.
  if (SchemeProperties.trimmed().isEmpty()) pnlCondition->SetVisible(false);
}

// The list is built afresh each time, so that building it again never repeats an entry.
void TfrmBaseOpt::BuildSchemeProperties() {
  SchemeProperties.clear();
  for (int i = 0; i < pgOption->PageCount(); ++i) {
    TTabSheet* page = pgOption->Pages(i);
    // The system page and the period page hold the framework's own controls, so neither is stored
    // in a scheme.
    if (page != tsOption2 && page != tsPeriodOption) AppendSchemeProperties(page);
  }
}

void TfrmBaseOpt::AppendSchemeProperties(TWinControl* parent) {
  for (TWinControl* control : parent->TabOrderList()) {
    const QString name = control->Name();
    const char* property = nullptr;
    // The select-panel test comes before the panel test below, so a select panel records ".style"
    // instead of being searched for children.
    if (IsSelectPanel(control)) {
      property = ".style";
    } else if (qobject_cast<TCustomMemo*>(control)) {
      // A memo is skipped before the edit test, so it never records ".text".
      continue;
    } else if (qobject_cast<TCustomEdit*>(control)) {
      property = ".text";
    } else if (qobject_cast<TCustomComboBox*>(control) ||
               qm::InheritsFrom(control, "TQmRadioGroup")) {
      property = ".itemindex";
    } else if (qobject_cast<TCustomCheckBox*>(control) || qobject_cast<TRadioButton*>(control) ||
               qm::InheritsFrom(control, "TBitCheckBox") ||
               qm::InheritsFrom(control, "TQmRadioButton")) {
      property = ".checked";
    } else if (qobject_cast<TPanel*>(control) || qobject_cast<TCustomGroupBox*>(control)) {
      // Panels and group boxes add nothing themselves; their children are searched in tab order,
      // as if they lay on the page.
      AppendSchemeProperties(control);
      continue;
    }
    // Unnamed controls and controls of other kinds add nothing. Example: an edit named edCust
    // appends "edCust.text;".
    if (property && !name.isEmpty())
      SchemeProperties += name + QLatin1String(property) + QLatin1Char(';');
  }
}

// The condition-scheme dialog names the scheme and sets the date rules; the framework's four
// date fields (the print date and the three schedule dates) get none. The list is reloaded
// whether the save succeeded or not.
void TfrmBaseOpt::btnInsertClick(QObject* sender) {
  TfrmBaseGene::btnInsertClick(sender);
  if (Handled) return;
  const Variant answer = TfrmGeneCondition::Execute(this, DateControls(), 4);
  // Cell 0 is the scheme name; an empty name (the dialog cancelled or left blank) ends here
  // without saving.
  const QString name = VarToStr(answer.Cell(0));
  if (name.isEmpty()) return;
  // The list is rebuilt just before saving so that it reflects the pages as they are now.
  BuildSchemeProperties();
  SaveScheme(SchemeProperties, name, answer.Cell(2).ToBool());
  LoadSchemeList();
}

// ------------------------------------------------------------------------------ the package

bool TfrmBaseOpt::PeriodOn() const { return btnPeriod->Down(); }

// Whatever name ComputerName gives is cut to its first 15 characters.
QString TfrmBaseOpt::LocalComputerName() { return ComputerName().left(15); }

double TfrmBaseOpt::GenerationMoment(double day) {
  const auto part = [](TSpinEdit* edit) {
    bool ok = false;
    const int value = edit->GetText().trimmed().toInt(&ok);
    // The text is trimmed before reading, so " 7" reads as 7, while empty or non-numeric text
    // raises EConvertError.
    if (!ok) throw EConvertError(QStringLiteral("'%1' is not a valid time").arg(edit->GetText()));
    return value;
  };
  // The moment is the day plus what EncodeTime gives for hour, minute and second, with zero
  // milliseconds.
  return day + EncodeTime(part(edHour), part(edMin), part(edSec), 0);
}

bool TfrmBaseOpt::FillGenerationTime(Variant& environment) {
  if (rdoQueue->Checked()) {
    // Element 10 is 0 for the work queue, 1 for real time and 2 for a set time; element 11 stays
    // at the Now() that GetEnvironmentValues wrote, except when a set time replaces it.
    environment[10] = 0;
    return true;
  }
  if (rdoRealTime->Checked()) {
    environment[10] = 1;
    return true;
  }
  environment[10] = 2;
  try {
    double day = 0;
    if (PeriodOn()) {
      BuildPeriodMode();
      // A periodic job takes its first run day from the period page's start date and cycle, not
      // from edDate.
      FirstRunDate = FirstRunDateOf(DisplayDateToKey(meStartDate->GetText(), false, QString()),
                                    PeriodMode);
      day = CompactToDate(FirstRunDate);
      // The period page's hour and minute are copied into the time edits, with the seconds fixed
      // at 00, so that GenerationMoment reads them from one place.
      edHour->SetText(sePeriodHour->GetText());
      edMin->SetText(sePeriodMin->GetText());
      edSec->SetText(QStringLiteral("00"));
      // For cycle kind 3 the method returns before element 11 is written, so the moment stays
      // Now().
      if (PeriodMode.Cell(0).ToInt() == 3) return true;  // an hourly job starts when assembled
    } else {
      day = ParseDateText(edDate->GetText(), DateKind(), DateSeparator());
    }
    environment[11] = Variant::FromDate(GenerationMoment(day));
    return true;
  } catch (const std::exception&) {
    // Any failure while reading the date or time puts the job back in the queue mode, shows the
    // message and reports false.
    environment[10] = 0;
    ShowMessageCode(QStringLiteral("E;000005;") + GetMessageText(QStringLiteral("I"), "000009") +
                    QLatin1Char(';') + GetMessageText(QStringLiteral("I"), "000010"));
    return false;
  }
}

Variant TfrmBaseOpt::NotificationValue() const {
#if QM_FRAMEWORK_GENERATION >= 2
  // When chkNotify is unchecked an empty text is sent, even though NotifyRecipients keeps the
  // earlier choice.
  return chkNotify->Checked() ? NotifyRecipients : QString();
#else
  // The older generation sends a sum: 1, plus 1 for a message, plus 2 for the pager. Example: both
  // boxes checked give 4.
  return 1 + (chkAlarm->Checked() ? 1 : 0) + (chkDsPager->Checked() ? 2 : 0);
#endif
}

bool TfrmBaseOpt::GetEnvironmentValues(Variant& environment, int count) {
  const bool result = TfrmBaseGene::GetEnvironmentValues(environment, count);
  // A periodic job puts the program type, in lower case, into element 9.
  if (PeriodOn()) environment[9] = ProgramType.toLower();
  environment[11] = Variant::FromDate(Now());
  // The generation time is filled even when the base call failed; the result is true only if both
  // succeeded.
  const bool timeRead = FillGenerationTime(environment);
  environment[12] = NotificationValue();
  return result && timeRead;
}

bool TfrmBaseOpt::BuildJobPackage() {
  if (!TfrmBaseGene::BuildJobPackage()) return false;
  // A job without a period keeps the base package as it is.
  if (!PeriodOn()) return true;
  try {
    ExtendPeriodicPackage();
    return true;
  } catch (const std::exception& e) {
    // A failure of the periodic extension is recorded and stops OK before anything is sent.
    RecordErrorText(QString::fromUtf8(e.what()));
    return false;
  }
}

// Texts go to the server as the Unicode they are (narrow ones as their bytes): the wire
// carries both exactly, so no re-reading through the workstation's ANSI code page is needed,
// which would turn every character outside it into "?".
QString TfrmBaseOpt::SubmitPackage() {
  try {
    return VarToStr(OleCall(AppServer, QStringLiteral("Request"), {JobPackage}));
  } catch (const std::exception& e) {
    RecordErrorText(QString::fromUtf8(e.what()));
    // btnOkClick compares without regard to case, so a server answer of "error" also counts as a
    // failure.
    return QStringLiteral("ERROR");
  }
}

void TfrmBaseOpt::btnOkClick(QObject* sender) {
  TfrmBaseGene::btnOkClick(sender);
  // The base handler runs first; a package that cannot be built ends OK silently, and the form
  // stays open.
  if (!BuildJobPackage()) return;
  const QString jobId = SubmitPackage();
  if (jobId.compare(QLatin1String("ERROR"), Qt::CaseInsensitive) != 0) {
    // ParameterMode decides which of the two message codes shows the job identifier.
    ShowMessageCode((ParameterMode ? QStringLiteral("I;000004;") : QStringLiteral("I;-000004;")) +
                    jobId);
    // Outcome 1 with the job identifier marks a submitted job; btnCancelClick sets outcome 2.
    OutcomeCode = 1;
    OutcomeValue = jobId;
    // The form closes only in the closing mode; in the other mode it stays open for another job.
    if (CloseAfterOk) Close();
    return;
  }
  QString reason;
  try {
    // The server is asked why the request failed; if that call itself fails, its exception text is
    // shown in a dialog instead of the E;000013 message.
    reason = VarToStr(OleCall(AppServer, QStringLiteral("ErrorDescript")));
  } catch (const std::exception& e) {
    MessageDlg(QString::fromUtf8(e.what()), mtError, mbOK);  // the call's own error report
    return;
  }
  ShowMessageCode(QStringLiteral("E;000013;") + reason);
}

void TfrmBaseOpt::btnCancelClick(QObject* sender) {
  TfrmBaseGene::btnCancelClick(sender);
  OutcomeCode = 2;
}

bool TfrmBaseOpt::RunOnLocalServer(const QString& jobId, const QString& moduleCode,
                                   const QString& runId, int mode, const Variant& values,
                                   const QString& dbName, const QString& programType,
                                   const QString& serverClass, const QString& userId,
                                   const QString& companyId, const QString& reportText) {
  return TfrmBaseGene::RunOnLocalServer(jobId, moduleCode, runId, mode, values, dbName,
                                        programType, serverClass, userId, companyId, reportText);
}

// -------------------------------------------------------------------------------- OK modes

void TfrmBaseOpt::FormShow(QObject* sender) {
  TfrmBaseGene::FormShow(sender);
  // The arrow is placed against btnOk's right edge with btnOk's height, so the two look like one
  // split button.
  btnSpd->SetVisible(ShowOkModes);
  if (ShowOkModes)
    btnSpd->SetBounds(btnOk->Left() + btnOk->Width(), btnOk->Top(), btnSpd->Width(),
                      btnOk->Height());
}

void TfrmBaseOpt::btnSpdClick(QObject*) {
  // The menu opens below btnOk's bottom-left corner, in screen coordinates.
  const QPoint corner = btnOk->mapToGlobal(QPoint(0, btnOk->Height()));
  pmOKExit->Popup(corner.x(), corner.y());
}

void TfrmBaseOpt::SetOkMode(bool closeAfterOk) {
  // Choosing a mode sets the glyph and the flag, which later OK clicks keep, and then clicks OK at
  // once, so picking a menu item also submits the job.
  btnOk->Glyph()->Assign(*(closeAfterOk ? btnOK02 : btnOK01)->Glyph());
  CloseAfterOk = closeAfterOk;
  btnOk->Click();
}

void TfrmBaseOpt::miOKExitClick(QObject*) { SetOkMode(true); }
void TfrmBaseOpt::miOKNoExitClick(QObject*) { SetOkMode(false); }

// ------------------------------------------------------------------------- generation time

void TfrmBaseOpt::rdoQueueClick(QObject*) {
  pnlTime->SetEnabled(false);
  // Dropping TimeRequired removes edDate from the required list, and the base part is left out of
  // the recomputation.
  TimeRequired.clear();
  RecomputeRequired(false);
}

void TfrmBaseOpt::rdoExceptTimeClick(QObject*) {
  pnlTime->SetEnabled(true);
  // While a set time is chosen, the date must be filled.
  TimeRequired = QStringLiteral("edDate");
  RecomputeRequired(false);
}

void TfrmBaseOpt::edDateEnter(QObject*) {}
void TfrmBaseOpt::edDateExit(QObject*) {}

void TfrmBaseOpt::chkNotifyClick(QObject*) {
  btnNotify->SetEnabled(chkNotify->Checked());
  // A default recipient list naming the current user (escaped for XML) is made only when none
  // exists, so a list chosen earlier survives unchecking and rechecking.
  if (chkNotify->Checked() && NotifyRecipients.isEmpty())
    NotifyRecipients = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?><Root><R1 ID=\"") +
                       UserID.toHtmlEscaped() +
                       QStringLiteral("\" Name=\"\" Type=\"5\" Msg=\"YNN\"/></Root>");
}

#if QM_FRAMEWORK_GENERATION >= 2
void TfrmBaseOpt::btnNotifyClick(QObject*) {
  // Each setting falls back to the value held before when the query gives nothing.
  PortalStarted = IntegrationSetting(
      QStringLiteral("SELECT MA003 FROM QMXINTMA WHERE MA001='StartupPortal' "), PortalStarted);
  PortalServiceUrl = IntegrationSetting(
      QStringLiteral("SELECT MA003 FROM QMXINTMA WHERE MA001='Portal WS' "), PortalServiceUrl);
  NotifyRecipients = EditRecipients(NotifyRecipients, PortalStarted, PortalServiceUrl);
}

QString TfrmBaseOpt::IntegrationSetting(const QString& statement, const QString& current) {
  // Without a dispatch counter object there is nothing to query, and the current value is kept.
  if (CounterObject.Type() != VarType::Dispatch) return current;
  Variant answer;
  try {
    answer = OleCall(CounterObject, QStringLiteral("GetCounter"),
                     {QStringLiteral("SimpleSQL").toUpper(),
                      VarArrayOf({statement, QStringLiteral("MA003")}),
                      VarArrayOf({CompanyID, DbName})});
  } catch (const std::exception& e) {
    RecordErrorText(QString::fromUtf8(e.what()));
    return current;
  }
  // The answer is converted from the database's text form to the display's form before it is read.
  if (Converted()) answer = QmConverter->ConvertDBToUI(answer);
  if (!answer.IsArray() || answer.CellCount() == 0) return current;
  const Variant& first = answer.Cell(0);
  // The first cell is either the value itself or a row whose first cell is the value; an empty row
  // gives an empty text, not `current`.
  if (!first.IsArray()) return VarToStr(first);
  return first.CellCount() > 0 ? VarToStr(first.Cell(0)) : QString();
}

QString TfrmBaseOpt::EditRecipients(const QString& current, const QString& portalStarted,
                                    const QString& portalServiceUrl) {
  auto* dialog = new TfrmNotify(this, portalStarted, portalServiceUrl);
  // The guard tells whether the dialog still exists after ShowModal, so it is neither read nor
  // freed twice.
  QPointer<TfrmNotify> guard(dialog);
  QString result = current;
  try {
    dialog->AfterConstruction();
    dialog->LoadRecipientsXml(current);
    if (dialog->ShowModal() == mrOk && guard) result = dialog->Recipients();
  } catch (...) {
    // On any exception the dialog is freed and the exception passed on, so the caller gets no
    // result.
    if (guard) guard->Free();
    throw;
  }
  if (guard) guard->Free();
  return result;
}
#endif

// ----------------------------------------------------------------------- required controls

void TfrmBaseOpt::RecomputeRequired(bool withBase) {
  QStringList parts;
  // The parts go in the order base, cycle, range, generation time, and empty parts are dropped.
  // Example: no base, period off and a set time give "edDate".
  if (withBase) parts << RequiredBase;
  if (PeriodOn()) parts << CycleRequired << RangeRequired;
  parts << TimeRequired;
  parts.removeAll(QString());
  UpdateRequired(parts.join(QLatin1Char(',')));
}

void TfrmBaseOpt::UpdateRequired(const QString& list) {
  // The flag tells SetRequiredControls that this list comes from the form, not from the module.
  RequiredUpdating = true;
  SetRequiredControls(list);
  RequiredUpdating = false;
}

// Entries of the list in force are kept: the module's own while the form recomputes its
// part, the form's own (system and period pages) when the module sets its list.
void TfrmBaseOpt::SetRequiredControls(const QString& list) {
  QStringList kept;
  QString keptEntries;
  for (const QString& raw : RequiredControls().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    // Each entry is "name" or "name;flag"; duplicate names and names that are not window controls
    // of the form are dropped.
    const QStringList fields = raw.split(QLatin1Char(';'));
    const QString name = fields.value(0).trimmed();
    TComponent* c = FindComponent(name);
    auto* control = c ? qobject_cast<TWinControl*>(c->Object()) : nullptr;
    if (kept.contains(name) || !control) continue;
    const bool framework = OnFrameworkPage(control, tsOption2, tsPeriodOption);
    // While the form recomputes, its own pages' entries are replaced and the module's are kept
    // with their flags; when the module sets the list, the form's entries are kept, without flags.
    // Example: "edCust;1,edDate" recomputed with "meStartDate" gives "meStartDate,edCust;1".
    if (RequiredUpdating == framework) continue;
    kept << name;
    const QString flag = fields.value(1).trimmed();
    keptEntries += QLatin1Char(',') + name;
    if (RequiredUpdating && !flag.isEmpty()) keptEntries += QLatin1Char(';') + flag;
  }
  TfrmBaseGene::SetRequiredControls(list + keptEntries);
}

// ----------------------------------------------------------------------------------- keys

void TfrmBaseOpt::F2KeyAction(int key, TWinControl* control) {
  TfrmBaseGene::F2KeyAction(key, control);
  // The base handler runs first; with no control nothing more is done.
  if (!control) return;
  const QString name = control->Name();
  if (name == QLatin1String("edDate") || name == QLatin1String("meStartDate") ||
      name == QLatin1String("meEndDate"))
    control->SetText(ShowDateWindow(control->GetText()));
}

// ----------------------------------------------------------------------------- system page

void TfrmBaseOpt::BuildSystemPage() {
  TfrmBaseGene::BuildSystemPage();
  // The form is enlarged to at least 340 by 275 so the system page's groups fit; it is never made
  // smaller.
  if (Height() < 275) SetHeight(275);
  if (Width() < 340) SetWidth(340);
  edPrintDate->SetTabOrder(0);
  grpGenTime->SetBounds(8, 41, 220, 115);
  grpGenTime->SetTabOrder(1);
  LayOutGenerationTime();
#if QM_FRAMEWORK_GENERATION >= 2
  chkNotify->SetBounds(10, 162, 95, 17);
  chkNotify->SetTabOrder(2);
  // The notify button's left position depends on the language code page: 160 under "437",
  // otherwise 108.
  const int notifyLeft = LanguageCodePage() == QLatin1String("437") ? 160 : 108;
  btnNotify->SetBounds(notifyLeft, 156, 25, 25);
#else
  grpAlarm->SetBounds(8, 160, 220, 45);
  grpAlarm->SetTabOrder(2);
  chkAlarm->SetBounds(10, 18, 95, 17);
  chkDsPager->SetBounds(115, 18, 95, 17);
#endif
}

void TfrmBaseOpt::LayOutGenerationTime() {
  rdoRealTime->SetBounds(5, 12, 200, 17);
  rdoQueue->SetBounds(5, 28, 200, 17);
  rdoExceptTime->SetBounds(5, 43, 200, 17);
  pnlTime->SetBounds(15, 60, 200, 50);
  edDate->SetBounds(1, 1, 85, edDate->Height());
  // The date button is realigned after its edit has moved, since it is bound to edDate.
  btnDate->Realign();
  edHour->SetBounds(1, 27, 33, edHour->Height());
  edMin->SetBounds(64, 27, 33, edMin->Height());
  edSec->SetBounds(130, 27, 33, edSec->Height());
  lalHour->SetBounds(36, 32, lalHour->Width(), lalHour->Height());
  lblMin->SetBounds(100, 32, lblMin->Width(), lblMin->Height());
  lblSec->SetBounds(165, 32, lblSec->Width(), lblSec->Height());
}

}  // namespace qm
