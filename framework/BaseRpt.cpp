/*
 * Builds and runs a report options form on top of the option form. It adds a date type list, three
 * output check boxes and two matching blocks to the system page; the blocks hold footer and
 * sign-off texts, each with an ID edit, a lookup button and three text lines. Initialisation loads
 * module defaults for both blocks, and the caption, value and environment methods fill the tail
 * slots of the package that the base form builds. Three buttons run a job: each builds the job
 * package first, then submits and runs it locally and, for design or web viewing, opens the
 * result. The web run switches ProgramType to "CR" and sets it back to "R" when it finishes.
 */
#include "framework/BaseRpt.h"

#include "controls/BtChkBox.h"
#include "controls/DBLabel.h"
#include "controls/ExtPage.h"
#include "controls/F2Button.h"
#include "environment/LibStrs.h"
#include "framework/FormParts.h"
#include "language/CodeConverter.h"
#include "platform/Automation.h"
#include "platform/System.h"
#include "platform/WebRequest.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/Mask.h"
#include "platform/widgets/StdCtrls.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QUrl>

namespace qm {

namespace {

// Length limit given to every footer and sign-off text line in DefineModule; the two ID edits keep
// their own limit of 6.
constexpr int kEditLimit = 255;

// Creates a check box of type Box owned by owner and placed in parent; caption and hint are read
// as UTF-8, and an empty hint gives an empty tooltip.
template <class Box = TCheckBox>
Box* MakeCheck(TComponent* owner, TWinControl* parent, const char* name, const char* caption,
               const char* hint) {
  auto* box = MakePart<Box>(owner, parent, name);
  box->SetCaption(QString::fromUtf8(caption));
  box->SetHint(QString::fromUtf8(hint));
  return box;
}

TBitBtn* MakeReportButton(TComponent* owner, TWinControl* parent, const char* name,
                          const char* caption) {
  // Report buttons reuse their caption as the hint, so the tooltip repeats the button text.
  auto* button = MakePart<TBitBtn>(owner, parent, name);
  button->SetCaption(QString::fromUtf8(caption));
  button->SetHint(QString::fromUtf8(caption));
  return button;
}

void SetBox(TControl* control, int left, int top, int width = -1, int height = -1) {
  // A negative width or height keeps the control's current size, so SetBox(c, 8, 13) only moves
  // the control.
  control->SetBounds(left, top, width < 0 ? control->Width() : width,
                     height < 0 ? control->Height() : height);
}

}  // namespace

// ------------------------------------------------------------------------------- creation

TfrmBaseRpt::TfrmBaseRpt(TComponent* owner) : TfrmBaseOpt(owner) {
  SetName(QStringLiteral("frmBaseRpt"));
  // Every report control is created here, before FormCreate, DefineModule and the other overrides
  // place or fill them.
  CreateReportComponents();
}

TfrmBaseRpt::~TfrmBaseRpt() = default;

void TfrmBaseRpt::CreateCodeBlock(const char* group, const char* caption, const char* prefix,
                                  const char* lineCaption, const char* everyPage,
                                  TGroupBox*& box, TLabel*& idLabel, TEdit*& id,
                                  TF2Button*& button, TLabel* (&labels)[3], TEdit* (&lines)[3],
                                  TCheckBox*& eachPage) {
  // Builds one block on the option page and hands each created control back through the reference
  // parameters. The prefix forms the names: "Note" yields lblNoteID, edNoteID, btnNote, lblNote1
  // to lblNote3, edNote1 to edNote3 and chkNoteEPPrint. Each line label is lineCaption followed by
  // the numeral for one, two or three.
  const QByteArray p(prefix);
  box = MakePart<TGroupBox>(this, tsOption2, group);
  box->SetCaption(QString::fromUtf8(caption));
  idLabel = MakeLabel(this, box, "lbl" + p + "ID", "编号");
  id = MakePart<TEdit>(this, box, "ed" + p + "ID");
  // IDs are limited to 6 characters; the text lines get their limit later, in DefineModule.
  id->SetMaxLength(6);
  id->SetHint(QStringLiteral("[F2]%1信息查询").arg(QString::fromUtf8(caption)));
  button = MakePart<TF2Button>(this, box, "btn" + p);
  button->SetHint(QStringLiteral("%1信息查询").arg(QString::fromUtf8(caption)));
  button->SetGlyphIndex(81);
  static const char* const numbers[] = {"一", "二", "三"};
  for (int i = 0; i < 3; ++i) {
    const QByteArray n = QByteArray::number(i + 1);
    labels[i] = MakeLabel(this, box, "lbl" + p + n,
                          (QByteArray(lineCaption) + numbers[i]).constData());
    lines[i] = MakePart<TEdit>(this, box, "ed" + p + n);
  }
  // The every-page check box gets no hint.
  eachPage = MakeCheck(this, box, "chk" + p + "EPPrint", everyPage, "");
}

void TfrmBaseRpt::CreateReportComponents() {
  lblDateType = MakeLabel(this, tsOption2, "lblDateType", "日期类型");
  cboDateType = MakePart<TComboBox>(this, tsOption2, "cboDateType");
  cboDateType->SetStyle(csDropDownList);
  // Item order matters: DefineModule maps a stored date kind 1 to 5 to item index kind - 1, and
  // GetOptionValues reports ItemIndex() + 1 back.
  for (const char* item : {"公历 YYYYMMDD", "公历 MMDDYYYY", "公历 DDMMYYYY", "民国年 YYMMDD",
                           "民国年 YYYMMDD"})
    cboDateType->Items()->Add(QString::fromUtf8(item));
  grpGenType = MakePart<TGroupBox>(this, tsOption2, "grpGenType");
  grpGenType->SetCaption(QStringLiteral("报表生成选项"));
  grpGenType->SetHint(QStringLiteral("信息生成的类型"));
  chkView = MakeCheck<TBitCheckBox>(this, grpGenType, "chkView", "生成报表", "生成报表档");
  // Starting checked matches OutputFlags = 1, which DefineModule sets.
  chkView->SetChecked(true);
  chkHTML = MakeCheck<TBitCheckBox>(this, grpGenType, "chkHTML", "可供网页浏览", "直接生成HTML");
  chkDirectPrint = MakeCheck<TBitCheckBox>(this, grpGenType, "chkDirectPrint", "直接打印", "");
  chkDirectPrint->SetEnabled(false);
  const TNotifyEvent outputs = TNotifyEvent::Of(this, &TfrmBaseRpt::chkViewClick);
  // All three output boxes share one handler, so any click recomputes OutputFlags from all three
  // states.
  for (TBitCheckBox* box : {chkView, chkHTML, chkDirectPrint}) box->SetOnClick(outputs);

  // Temporary arrays receive the block's labels and lines, which are then copied into the named
  // fields.
  TLabel* noteLabels[3];
  TEdit* noteLines[3];
  CreateCodeBlock("grpNote", "页脚", "Note", "页脚", "每页打印页脚", grpNote, lblNoteID, edNoteID,
                  btnNote, noteLabels, noteLines, chkNoteEPPrint);
  lblNote1 = noteLabels[0], lblNote2 = noteLabels[1], lblNote3 = noteLabels[2];
  edNote1 = noteLines[0], edNote2 = noteLines[1], edNote3 = noteLines[2];
  TLabel* signLabels[3];
  TEdit* signLines[3];
  CreateCodeBlock("grpSignIn", "签核", "SignIn", "签核", "每页打印签核", grpSignIn, lblSignInID,
                  edSignInID, btnSignIn, signLabels, signLines, chkSignInEPPrint);
  lblSignIn1 = signLabels[0], lblSignIn2 = signLabels[1], lblSignIn3 = signLabels[2];
  edSignIn1 = signLines[0], edSignIn2 = signLines[1], edSignIn3 = signLines[2];
  // Both ID edits share the enter handler, which records the text on entry; each exit handler
  // compares against it to decide whether a lookup is needed.
  const TNotifyEvent enter = TNotifyEvent::Of(this, &TfrmBaseRpt::edNoteIDEnter);
  edNoteID->SetOnEnter(enter);
  edSignInID->SetOnEnter(enter);
  edNoteID->SetOnExit(TNotifyEvent::Of(this, &TfrmBaseRpt::edNoteIDExit));
  edSignInID->SetOnExit(TNotifyEvent::Of(this, &TfrmBaseRpt::edSignInIDExit));

  btnQuery = MakeReportButton(this, Panel1, "btnQuery", "直接查询");
  btnDesign = MakeReportButton(this, Panel1, "btnDesign", "设计报表");
  btnWebDesign = MakeReportButton(this, Panel1, "btnWebDesign", "web报表");
  btnQuery->SetOnClick(TNotifyEvent::Of(this, &TfrmBaseRpt::btnQueryClick));
  btnDesign->SetOnClick(TNotifyEvent::Of(this, &TfrmBaseRpt::btnDesignClick));
  btnWebDesign->SetOnClick(TNotifyEvent::Of(this, &TfrmBaseRpt::btnWebDesignClick));
  // The inherited OK button is relabelled for background processing.
  btnOk->SetCaption(QStringLiteral("后台处理"));
  btnOk->SetHint(QStringLiteral("后台处理"));
#if QM_FRAMEWORK_GENERATION < 2
  // Older framework generations always hide the web report button.
  btnWebDesign->SetVisible(false);
#endif
}

void TfrmBaseRpt::FormCreate(QObject* sender) {
  TfrmBaseOpt::FormCreate(sender);
  // Cleared so the first exit from an ID edit does not compare against stale text.
  ReportExtName.clear();
  CodeOnEnter.clear();
  // The web report button 15 pixels right of btnPeriod, the query and design after it.
  const int top = btnPeriod->Top(), height = btnPeriod->Height();
  // Example: with btnPeriod at left 100 and width 75, the web button goes to 190, query to 269 and
  // design to 348.
  constexpr int kWidth = 75, kGap = 4;
  btnWebDesign->SetBounds(btnPeriod->Left() + btnPeriod->Width() + 15, top, kWidth, height);
  btnQuery->SetBounds(btnWebDesign->Left() + kWidth + kGap, top, kWidth, height);
  btnDesign->SetBounds(btnQuery->Left() + kWidth + kGap, top, kWidth, height);
  // The form is 80 pixels wider than the option form: OK and Cancel keep their place at its
  // right.
  btnOk->SetLeft(btnOk->Left() + 80);
  btnCancel->SetLeft(btnCancel->Left() + 80);
}

// ------------------------------------------------------------------------- module and init

void TfrmBaseRpt::DefineModule() {
  TfrmBaseOpt::DefineModule();
  // GetEnvironmentValues writes indexes 13 and 14 of the environment.
  EnvCount = 14;
  // The tail slots run back from moduleCount + FrameworkOptionCount; this class fills the three
  // slots before that index, and three more for program type "F".
  FrameworkOptionCount = 4;
  SetModuleOptionCount(0);
  ProgramType = QStringLiteral("R");
  // Value 1 means view only, matching chkView starting checked.
  OutputFlags = 1;
  const int kind = DateKind();
  // Kinds outside 1 to 5 leave the list selection untouched.
  if (kind >= 1 && kind <= 5) cboDateType->SetItemIndex(kind - 1);
  for (TEdit* edit : {edNote1, edNote2, edNote3, edSignIn1, edSignIn2, edSignIn3})
    edit->SetMaxLength(kEditLimit);
  // These 80 extra pixels match the shift of OK and Cancel in FormCreate.
  SetWidth(Width() + 80);
}

bool TfrmBaseRpt::InitWithParams(const Variant& params) {
  bool result = TfrmBaseOpt::InitWithParams(params);
  if (result) {
    // An exception while loading defaults, reading the setting or choosing the font is recorded
    // and makes the result false; the report buttons are still set up below.
    try {
      LoadReportDefaults();
      // Program type "F" grows both the option count and the framework count by three, which gives
      // the font, font size and print width slots at last - 6 to last - 4, and hides the direct
      // query.
      if (ProgramType == QLatin1String("F")) {
        SetModuleOptionCount(OptionCount + 3);
        FrameworkOptionCount += 3;
        btnQuery->SetVisible(false);
      }
      if (SystemSetting(QStringLiteral("SYS026")) == QLatin1String("2"))
        while (cboDateType->Items()->Count() > 3) cboDateType->Items()->Delete(3);
      ChooseReportFont();
    } catch (const std::exception& e) {
      RecordErrorText(QString::fromUtf8(e.what()));
      result = false;
    }
  }
  // Runs whether or not initialisation succeeded.
  EnableReportButtons();
  return result;
}

// A program whose table entry bars the direct query keeps btnQuery disabled.
void TfrmBaseRpt::ApplyProgramCheck() {
#if QM_FRAMEWORK_GENERATION >= 2
  Variant row;
  // The module code is upper-cased for this lookup only. A failed query, a result that is not a
  // one-dimensional array or one with fewer than four elements leaves the button as it is.
  if (ValidateOrQuery(QStringLiteral("ADMMB"), QStringLiteral("11"), false, row,
                      VarArrayOf({ModuleCode.toUpper()})) &&
      row.IsArray() && row.DimCount() == 1 && row.Bound(1).High >= 3 &&
      VarToStr(row[3]) == QLatin1String("Y"))
    btnQuery->SetEnabled(false);
#endif
}

void TfrmBaseRpt::LoadReportDefaults() {
  // Both lookup buttons start enabled, so when the query fails or returns fewer than 12 cells the
  // edits stay writable.
  btnNote->SetEnabled(true);
  btnSignIn->SetEnabled(true);
  Variant row;
  if (ValidateOrQuery(QStringLiteral("CMSMT"), QStringLiteral("01"), false, row,
                      VarArrayOf({ModuleCode})) &&
      row.IsArray() && row.CellCount() >= 12) {
    // Shown in the client code page: before the form's texts are converted the query leaves
    // the row as the database holds it.
    if (!Converted()) row = QmConverter->ConvertDBToUI(row);
    // Cells 0 to 5 describe the footer (ID at 0, lookup flag at 1, lines at 3 to 5), and cells 6
    // to 11 describe the sign-off in the same layout; cells 2 and 8 are not read.
    const auto text = [&row](int i) { return VarToStr(row.Cell(i)); };
    edNoteID->SetText(text(0));
    edNote1->SetText(text(3));
    edNote2->SetText(text(4));
    edNote3->SetText(text(5));
    // A flag other than "Y" disables the lookup button, which in turn makes the block's edits
    // read-only below.
    btnNote->SetEnabled(text(1) == QLatin1String("Y"));
    edSignInID->SetText(text(6));
    edSignIn1->SetText(text(9));
    edSignIn2->SetText(text(10));
    edSignIn3->SetText(text(11));
    btnSignIn->SetEnabled(text(7) == QLatin1String("Y"));
  }
  // Read-only state follows the button, so a block whose lookup is off cannot be edited by hand
  // either.
  for (TEdit* edit : {edNoteID, edNote1, edNote2, edNote3}) edit->SetReadOnly(!btnNote->Enabled());
  for (TEdit* edit : {edSignInID, edSignIn1, edSignIn2, edSignIn3})
    edit->SetReadOnly(!btnSignIn->Enabled());
}

void TfrmBaseRpt::ChooseReportFont() {
  // Only modes 0, 2 and 4 set a font; any other mode keeps the current ReportFontName.
  switch (QmConverter->UIConvertMode) {
    case 0: ReportFontName = QStringLiteral("宋体"); break;
    case 2:
      // Mode 2 chooses by client code page, with its own name for code page 950.
      ReportFontName = ClientCodePage() == QLatin1String("950")
                           ? QString::fromLatin1("\x7F\x0B\x30", 3)
                           : QStringLiteral("MingLiU");
      break;
    case 4: ReportFontName = QStringLiteral("SimSun"); break;
    default: break;
  }
}

void TfrmBaseRpt::FormShow(QObject* sender) {
  TfrmBaseOpt::FormShow(sender);
  // Binds each lookup button to its ID edit, so pressing the button acts on that edit.
  btnNote->SetF2Control(edNoteID);
  btnSignIn->SetF2Control(edSignInID);
#if QM_FRAMEWORK_GENERATION >= 2
  // The web button is shown unless SYS181 is exactly "N".
  btnWebDesign->SetVisible(SystemSetting(QStringLiteral("SYS181")) != QLatin1String("N"));
#endif
}

// ---------------------------------------------------------------------------- outputs

void TfrmBaseRpt::chkViewClick(QObject*) {
  // With all three boxes unchecked a message is shown and OutputFlags keeps its previous value.
  if (!chkView->Checked() && !chkHTML->Checked() && !chkDirectPrint->Checked()) {
    ShowMessageByNumber(QStringLiteral("I"), QStringLiteral("000005"), {QString()});
    return;
  }
  // Bit 1 is view, 2 is HTML and 4 is direct print; view plus HTML gives 3.
  OutputFlags = (chkView->Checked() ? 1 : 0) | (chkHTML->Checked() ? 2 : 0) |
                (chkDirectPrint->Checked() ? 4 : 0);
}

// Clicking direct print runs the shared handler, so OutputFlags is recomputed from the current
// boxes.
void TfrmBaseRpt::UpdateOutputOptions() { chkDirectPrint->Click(); }

// ------------------------------------------------------------------- footer and sign-off

void TfrmBaseRpt::edNoteIDEnter(QObject* sender) {
  // A sender that is not a TEdit leaves CodeOnEnter unchanged.
  if (auto* edit = qobject_cast<TEdit*>(sender)) CodeOnEnter = edit->GetText();
}

void TfrmBaseRpt::edNoteIDExit(QObject*) {
  // An unchanged ID skips the lookup.
  if (edNoteID->GetText() == CodeOnEnter) return;
  // A failed lookup returns focus to the edit when the edit can take focus.
  if (!LoadNote(edNoteID->GetText(), true) && edNoteID->CanFocus()) edNoteID->SetFocus();
}

void TfrmBaseRpt::edSignInIDExit(QObject*) {
  if (edSignInID->GetText() == CodeOnEnter) return;
  if (!LoadSignIn(edSignInID->GetText(), true) && edSignInID->CanFocus()) edSignInID->SetFocus();
}

bool TfrmBaseRpt::LoadCode(const QString& kind, const QString& code, bool report, TEdit* id,
                           TEdit* const (&lines)[3], const char* missingText) {
  // The ID and lines are cleared first, so an empty code leaves the block blank and returns true.
  id->SetText(QString());
  for (TEdit* line : lines) line->SetText(QString());
  if (code.isEmpty()) return true;
  Variant row;
  if (ValidateOrQuery(QStringLiteral("CMSMS"), QStringLiteral("01"), false, row,
                      VarArrayOf({kind, code})) &&
      row.IsArray() && row.CellCount() >= 4) {
    // A found code needs at least four cells: cells 1 to 3 become the lines and the ID is set back
    // to the typed code.
    id->SetText(code);
    for (int i = 0; i < 3; ++i) lines[i]->SetText(VarToStr(row.Cell(i + 1)));
    return true;
  }
  // An unknown code leaves the block cleared; with report false this still returns true. Otherwise
  // a warning names the missing item through message missingText and the result is false.
  if (!report) return true;
  ShowMessageByNumber(QStringLiteral("W"), QStringLiteral("000004"),
                      {GetMessageText(QStringLiteral("R"), QLatin1String(missingText))});
  return false;
}

bool TfrmBaseRpt::LoadNote(const QString& code, bool report) {
  TEdit* const lines[3] = {edNote1, edNote2, edNote3};
  // Footer codes use kind "1" in the lookup table.
  return LoadCode(QStringLiteral("1"), code, report, edNoteID, lines, "100235");
}

bool TfrmBaseRpt::LoadSignIn(const QString& code, bool report) {
  TEdit* const lines[3] = {edSignIn1, edSignIn2, edSignIn3};
  // Sign-off codes use kind "2".
  return LoadCode(QStringLiteral("2"), code, report, edSignInID, lines, "100236");
}

void TfrmBaseRpt::F2KeyAction(int key, TWinControl* control) {
  // F2 on any control other than the two ID edits goes to the base form.
  const bool note = control == edNoteID, sign = control == edSignInID;
  if (!note && !sign) {
    TfrmBaseOpt::F2KeyAction(key, control);
    return;
  }
  Variant row;
  ShowLookupWindow(QStringLiteral("CMSMS"), QStringLiteral("01"),
                   VarArrayOf({note ? QStringLiteral("1") : QStringLiteral("2")}), row, false,
                   QString());
  // A cancelled or short lookup (fewer than 5 cells) changes nothing. Lookup rows hold the code at
  // cell 0 and the lines at cells 2 to 4, one cell further than the rows LoadCode reads.
  if (!row.IsArray() || row.CellCount() < 5) return;
  TEdit* id = note ? edNoteID : edSignInID;
  TEdit* const lines[3] = {note ? edNote1 : edSignIn1, note ? edNote2 : edSignIn2,
                           note ? edNote3 : edSignIn3};
  id->SetText(VarToStr(row.Cell(0)));
  // Recording the picked code keeps the exit handler from looking it up again.
  CodeOnEnter = id->GetText();
  for (int i = 0; i < 3; ++i) lines[i]->SetText(VarToStr(row.Cell(i + 2)));
}

// ------------------------------------------------------------------------- the package

bool TfrmBaseRpt::GetEnvironmentValues(Variant& environment, int count) {
  const bool result = TfrmBaseOpt::GetEnvironmentValues(environment, count);
  // Only the three output bits are passed on.
  environment[13] = static_cast<int>(OutputFlags & 7);
  environment[14] = ReportExtName;
  return result;
}

bool TfrmBaseRpt::GetOptionCaptions(Variant& captions, int moduleCount) {
  if (!TfrmBaseOpt::GetOptionCaptions(captions, moduleCount)) return false;
  // Slots are counted back from last: with moduleCount 10 and FrameworkOptionCount 4, last is 14,
  // so sign-off, footer and date type land at 11, 12 and 13.
  const int last = moduleCount + FrameworkOptionCount;
  const auto entry = [this](const QString& caption, const QString& name) {
    // Each entry is a converted pair of caption text and control name; the three font entries
    // carry no control name.
    return QmConverter->ConvertToUI(VarArrayOf({caption, name}));
  };
  if (ProgramType == QLatin1String("F")) {
    const QString cls = QStringLiteral("TfrmBaseRpt");
    captions[last - 6] = entry(LanguageText(cls, QStringLiteral("sFont"), true, "字型"), QString());
    captions[last - 5] =
        entry(LanguageText(cls, QStringLiteral("sFontSize"), true, "字型大小"), QString());
    captions[last - 4] =
        entry(LanguageText(cls, QStringLiteral("sRepWidth"), true, "报表可印宽度"), QString());
  }
  captions[last - 3] = entry(grpSignIn->Caption(), QStringLiteral("grpSignIn"));
  captions[last - 2] = entry(grpNote->Caption(), QStringLiteral("grpNote"));
  captions[last - 1] = entry(lblDateType->Caption(), QStringLiteral("cboDateType"));
  return true;
}

bool TfrmBaseRpt::GetOptionValues(Variant& values, int moduleCount) {
  if (!TfrmBaseOpt::GetOptionValues(values, moduleCount)) return false;
  const int last = moduleCount + FrameworkOptionCount;
  if (ProgramType == QLatin1String("F")) {
    values[last - 6] = ReportFontName;
    values[last - 5] = ReportFontSize;
    values[last - 4] = ReportPrintWidth;
  }
  // Each block value is a six-element array: the every-page caption, its checked state, the ID and
  // the three lines.
  const auto block = [](TCheckBox* eachPage, TEdit* id, TEdit* a, TEdit* b, TEdit* c) {
    return VarArrayOf({eachPage->Caption(), eachPage->Checked(), id->GetText(), a->GetText(),
                       b->GetText(), c->GetText()});
  };
  values[last - 3] = block(chkSignInEPPrint, edSignInID, edSignIn1, edSignIn2, edSignIn3);
  values[last - 2] = block(chkNoteEPPrint, edNoteID, edNote1, edNote2, edNote3);
  // The date type is stored 1-based, matching the kind - 1 mapping in DefineModule.
  values[last - 1] = VarArrayOf({cboDateType->ItemIndex() + 1, cboDateType->GetText()});
  return true;
}

void TfrmBaseRpt::BuildSchemeProperties() {
  TfrmBaseOpt::BuildSchemeProperties();
  for (TGroupBox* box : {grpNote, grpSignIn})
    for (TControl* control : box->Controls()) {
      if (control->Name().isEmpty()) continue;
      if (qobject_cast<TCustomEdit*>(control))
        SchemeProperties += control->Name() + QStringLiteral(".text;");
      else if (qobject_cast<TCustomCheckBox*>(control))
        SchemeProperties += control->Name() + QStringLiteral(".checked;");
    }
}

// ------------------------------------------------------------------------- period, kinds

void TfrmBaseRpt::EnableReportButtons() {
  // While the period option is on, all three report buttons are disabled; otherwise query and
  // design follow LocalMode.
  if (PeriodOn()) {
    for (TBitBtn* button : {btnQuery, btnDesign, btnWebDesign}) button->SetEnabled(false);
  } else {
    btnQuery->SetEnabled(LocalMode);
    btnDesign->SetEnabled(LocalMode);
#if QM_FRAMEWORK_GENERATION >= 2
    btnWebDesign->SetEnabled(true);
#endif
  }
  // The program check runs last, so it can still disable the query button after either branch.
  ApplyProgramCheck();
}

void TfrmBaseRpt::btnPeriodClick(QObject* sender) {
  TfrmBaseOpt::btnPeriodClick(sender);
  // Toggling the period changes which report buttons may be used.
  EnableReportButtons();
}

bool TfrmBaseRpt::RunKind(int kind) {
  const bool result = TfrmBaseOpt::RunKind(kind);
  // Kind 3 runs design and kind 4 the direct query by clicking the buttons; both then close the
  // form, and the base result is returned either way.
  if (kind == 3) btnDesign->Click();
  if (kind == 4) btnQuery->Click();
  if (kind == 3 || kind == 4) Close();
  return result;
}

// ----------------------------------------------------------------------- the direct ways

QString TfrmBaseRpt::ReportKey(const QString& jobId) { return jobId.left(8) + QStringLiteral("0001"); }

QString TfrmBaseRpt::MessageListText() const { return MessageTexts; }

void TfrmBaseRpt::ShowFailure(const QString& key, const QString& def, bool withTexts) {
  // Looks up key in this class's language texts, with def as fallback; withTexts appends the
  // collected message texts on a new line after conversion.
  QString text = LanguageText(QStringLiteral("TfrmBaseRpt"), key, true, def);
  if (withTexts) text += QLatin1Char('\r') + VarToStr(QmConverter->ConvertToUI(MessageListText()));
  ShowMessageDialog(text, mtError, mbOK);
}

bool TfrmBaseRpt::RunHere(const QString& jobId) {
  bool ran = false;
  try {
    // The report key is the first 8 characters of jobId followed by "0001", so an empty jobId
    // gives "0001".
    ran = RunOnLocalServer(jobId, ModuleCode, ReportKey(jobId), 1, JobPackage[2], DbName,
                           ProgramType, ServerClassName, UserID, CompanyID, ReportExtName);
  } catch (const std::exception& e) {
    RecordErrorText(QString::fromUtf8(e.what()));
  }
  if (!ran) ShowFailure(QStringLiteral("sFailedReason"), QStringLiteral("产生报表失败! 原因: "), true);
  return ran;
}

void TfrmBaseRpt::btnQueryClick(QObject*) {
  // Disabled during the run to block repeated clicks; every exit path enables it again.
  btnQuery->SetEnabled(false);
  if (!BuildJobPackage()) {
    btnQuery->SetEnabled(true);
    return;
  }
  QString jobId;
  // Without logging jobId stays empty for the local run, and a failed submission passes "ERROR" on
  // as the job ID.
  if (WantLog()) {
    try {
      jobId = VarToStr(OleCall(AppServer, QStringLiteral("Request1"),
                               {JobPackage, LocalComputerName()}));
    } catch (const std::exception& e) {
      RecordErrorText(QString::fromUtf8(e.what()));
      jobId = QStringLiteral("ERROR");
    }
  }
  if (!RunHere(jobId)) {
    btnQuery->SetEnabled(true);
    return;
  }
  QString shown = MessageListText();
  // Semicolons are removed only to test for content: a list of nothing but separators or spaces
  // shows no dialog.
  shown.remove(QLatin1Char(';'));
  if (!shown.trimmed().isEmpty())
    ShowMessageDialog(VarToStr(QmConverter->ConvertToUI(MessageListText())), mtInformation, mbOK);
  btnQuery->SetEnabled(true);
}

QString TfrmBaseRpt::SubmitForReport() {
  QString jobId;
  try {
    jobId = VarToStr(OleCall(AppServer, QStringLiteral("Request1"),
                             {JobPackage, LocalComputerName()}));
  } catch (const std::exception& e) {
    RecordErrorText(QString::fromUtf8(e.what()));
    jobId = QStringLiteral("ERROR");
  }
  // Both a thrown exception and a reply of "ERROR" in any letter case lead here; the server is
  // asked for the reason, the reason is shown, and "ERROR" is returned.
  if (jobId.compare(QLatin1String("ERROR"), Qt::CaseInsensitive) == 0) {
    QString reason;
    try {
      reason = VarToStr(OleCall(AppServer, QStringLiteral("ErrorDescript")));
    } catch (const std::exception& e) {
      // If even the description call fails, the exception text is shown as the reason.
      reason = QString::fromUtf8(e.what());
    }
    ShowMessageCode(QStringLiteral("E;000013;") + VarToStr(QmConverter->ConvertToUI(reason)));
    return QStringLiteral("ERROR");
  }
  // On success the job ID becomes the outcome value, with outcome code 1.
  OutcomeCode = 1;
  OutcomeValue = jobId;
  return jobId;
}

// Steps shared by report design and the web report: submit, run here (with `runType` as the
// program type when given), tell the server how it went and show the running window. A
// submission the server refused goes on with the identifier "ERROR"; false when the run here
// failed.
bool TfrmBaseRpt::SubmitAndRunHere(const QString& runType, QString& jobId) {
  jobId = SubmitForReport();
  if (jobId != QLatin1String("ERROR")) {
    CaptionsBuilt = false;
    // The changed type stays in place after return; btnWebDesignClick sets it back to "R".
    if (!runType.isEmpty()) ProgramType = runType;
    if (!RunHere(jobId)) return false;
  }
  // A failed status update is ignored, so the running window still appears.
  try {
    OleCall(AppServer, QStringLiteral("UpdateStatus1"),
            {jobId, MessageListText(), Variant::FromDate(Now())});
  } catch (const std::exception&) {
  }
  ShowRunningWindow();
  return true;
}

void TfrmBaseRpt::ShowRunningWindow() {
  // Created on first use and reused until CloseRunningWindow deletes it.
  if (!runningWindow_) runningWindow_ = new TfrmRunningWinC(this);
  runningWindow_->Start();
}

void TfrmBaseRpt::CloseRunningWindow() {
  // std::exchange clears the pointer before the delete, so a second call deletes nothing.
  delete std::exchange(runningWindow_, nullptr);
}

void TfrmBaseRpt::btnDesignClick(QObject*) {
  btnDesign->SetEnabled(false);
  if (!BuildJobPackage()) {
    btnDesign->SetEnabled(true);
    return;
  }
  QString jobId;
  if (!SubmitAndRunHere(QString(), jobId)) {
    btnDesign->SetEnabled(true);
    return;
  }
  Variant manager;
  try {
    // If the manager cannot be created, the running window closes and the button is enabled again.
    manager = Variant(CreateOleObject(QStringLiteral("QueueManagerC.Class1")));
  } catch (const std::exception& e) {
    RecordErrorText(QString::fromUtf8(e.what()));
    ShowFailure(QStringLiteral("sFailedRunJobQ"), QStringLiteral("启动队列管理员失败! "), false);
    CloseRunningWindow();
    btnDesign->SetEnabled(true);
    return;
  }
  int answer = -1;
  try {
    // The argument is job ID, report key, user and product, then the user again and true. answer
    // stays -1 when the call throws, which counts as a failure like any non-zero reply.
    answer = OleCall(manager, QStringLiteral("OpenReport"),
                     {VarArrayOf({VarArrayOf({jobId, ReportKey(jobId), UserID, ProductID}),
                                  UserID, true})})
                 .ToInt();
  } catch (const std::exception& e) {
    RecordErrorText(QString::fromUtf8(e.what()));
  }
  if (answer != 0)
    ShowFailure(QStringLiteral("sFailedOpenRep"), QStringLiteral("开启报表失败! "), false);
  // The manager is released before the running window closes.
  manager = Variant();
  CloseRunningWindow();
  btnDesign->SetEnabled(true);
}

QString TfrmBaseRpt::MainTable(const QString& jobId) const {
  // Example: module M, job ABCDEFGH12 and an empty extension give MABCDEFGH12ABCDEFGH0001.
  return ModuleCode + jobId + ReportKey(jobId) + ReportExtName;
}

QString TfrmBaseRpt::WebReportUrl(const QString& site, const QString& jobId, double moment,
                                  const QString& ticket) const {
  const QString code = LanguageCodePage();
  // Code page 437 maps to en, 936 to zh-CHS, and any other page to zh-CHT.
  const QString culture = code == QLatin1String("437")   ? QStringLiteral("en")
                          : code == QLatin1String("936") ? QStringLiteral("zh-CHS")
                                                         : QStringLiteral("zh-CHT");
  int year, month, day, hour, minute, second, msec;
  DecodeDate(moment, year, month, day);
  DecodeTime(moment, hour, minute, second, msec);
  // Fourteen zero-padded digits in the order year, month, day, hour, minute, second; milliseconds
  // are dropped.
  const QString sendKey =
      QString::asprintf("%04d%02d%02d%02d%02d%02d", year, month, day, hour, minute, second);
  const std::pair<const char*, QString> keys[] = {
      {"UserID", UserID},          {"CompanyID", CompanyID},
      {"DbName", DbName},          {"Culture", culture},
      {"ReportID", ModuleCode},    {"ExtName", ReportExtName},
      {"MainTable", MainTable(jobId)}, {"IsPageBreak", QStringLiteral("'N'")},
      {"SendKey", sendKey},        {"Ticket", ticket}};
  QStringList query;
  for (const auto& [name, value] : keys)
    query << QLatin1String(name) + QLatin1Char('=') +
                 QString::fromLatin1(QUrl::toPercentEncoding(value));
  // The path is appended straight to site, so an empty site gives a path with no host.
  return site + QStringLiteral("/Server/ReportView.aspx") + QLatin1Char('?') +
         query.join(QLatin1Char('&'));
}

void TfrmBaseRpt::btnWebDesignClick(QObject*) {
  btnWebDesign->SetEnabled(false);
  // Used once a local run has shown the running window; the two earlier exits only reset the type
  // and the button.
  const auto finish = [this] {
    CloseRunningWindow();
    ProgramType = QStringLiteral("R");
    btnWebDesign->SetEnabled(true);
  };
  if (!BuildJobPackage()) {
    ProgramType = QStringLiteral("R");
    btnWebDesign->SetEnabled(true);
    return;
  }
  QString jobId;
  // The web run uses program type "CR" for the local run.
  if (!SubmitAndRunHere(QStringLiteral("CR"), jobId)) {
    ProgramType = QStringLiteral("R");
    btnWebDesign->SetEnabled(true);
    return;
  }
  bool opened = false;
  try {
    Variant answer;
    // A failed site lookup shows a fixed message; opened stays false, so the open failure is shown
    // as well.
    if (!ValidateWithMessage(QStringLiteral("CMSMA"), QStringLiteral("02"), QStringLiteral("N"),
                             -2, answer, VarArrayOf({QString()}))) {
      ShowMessageDialog(
          QStringLiteral("WebReportSiteUrl not Exists, Please Check the table WebReportConfig"),
          mtError, mbOK);
    } else {
      const QString site =
          answer.IsArray() && answer.CellCount() > 0 ? VarToStr(answer.Cell(0)) : QString();
      const QString ticket =
          VarToStr(OleCall(AppServer, QStringLiteral("WebReportTicket"), {jobId, UserID}));
      const QString url = WebReportUrl(site, jobId, Now(), ticket);
      // From here the report counts as opened even if the URL check fails, so only one failure
      // message appears.
      opened = true;
      bool reachable = true;
      try {
        // The URL is fetched once only to test that it can be reached; only web request errors
        // count as unreachable, and any other exception goes to the outer handler.
        HttpGet(url);
      } catch (const EWebRequestError& e) {
        RecordErrorText(e.Message());
        reachable = false;
      }
      if (!reachable) {
        // Its own key: the text of "sFailedReason" says that the report was not produced.
        ShowFailure(QStringLiteral("sWebReportFailed"),
                    QStringLiteral("web报表网址配置不正确或无法访问！"), true);
      } else {
        try {
          OpenWebReport(url);
        } catch (const std::exception&) {
          // If the automation browser cannot be started, the URL is handed to the system's default
          // opener.
          ShellOpen(url);
        }
      }
    }
  } catch (const std::exception& e) {
    // Any other exception, such as one from the ticket call, is recorded and shows the open
    // failure.
    RecordErrorText(QString::fromUtf8(e.what()));
    opened = false;
  }
  if (!opened)
    ShowFailure(QStringLiteral("sFailedOpenRep"), QStringLiteral("开启报表失败! "), false);
  finish();
}

void TfrmBaseRpt::OpenWebReport(const QString& url) {
  // Opens a 1024 by 720 window at the top left with the menu, address and tool bars off, then
  // navigates to url; any automation failure goes back to the caller.
  const Variant browser(CreateOleObject(QStringLiteral("InternetExplorer.Application")));
  OlePut(browser, QStringLiteral("Visible"), true);
  OlePut(browser, QStringLiteral("left"), 0);
  OlePut(browser, QStringLiteral("top"), 0);
  OlePut(browser, QStringLiteral("height"), 720);
  OlePut(browser, QStringLiteral("width"), 1024);
  OlePut(browser, QStringLiteral("menubar"), 0);
  OlePut(browser, QStringLiteral("addressbar"), 0);
  OlePut(browser, QStringLiteral("toolbar"), 0);
  OleCall(browser, QStringLiteral("Navigate"), {url});
}

// ----------------------------------------------------------------------------- system page

void TfrmBaseRpt::BuildSystemPage() {
  TfrmBaseOpt::BuildSystemPage();
  // A minimum form size of 585 by 460 leaves room for the fixed layout below.
  if (Height() < 460) SetHeight(460);
  if (Width() < 585) SetWidth(585);
  SetBox(lblToday, 8, 9);
  SetBox(edPrintDate, 70, 5, 75);
  // Tab orders 0 to 6 follow the page from top to bottom: print date, date type, generation time,
  // output type, notify, footer, sign-off.
  edPrintDate->SetTabOrder(0);
  btnPrintDate->SetF2Control(edPrintDate);
  SetBox(lblDateType, 224, 9);
  SetBox(cboDateType, 280, 5);
  cboDateType->SetTabOrder(1);
  SetBox(grpGenTime, grpGenTime->Left(), 31, 225);
  grpGenTime->SetTabOrder(2);
  SetBox(grpGenType, 242, 31, 146, 62);
  grpGenType->SetTabOrder(3);
  SetBox(chkView, 8, 13);
  SetBox(chkHTML, 8, 28);
  SetBox(chkDirectPrint, 8, 43);
  SetBox(chkNotify, 241, 120);
  chkNotify->SetTabOrder(4);
  SetBox(btnNotify, 350, 116);
  const auto block = [](TGroupBox* box, int top, int tab, TLabel* idLabel, TEdit* id,
                        std::initializer_list<TLabel*> labels, std::initializer_list<TEdit*> lines,
                        TCheckBox* eachPage, int labelLeft, int labelTop, int checkTop) {
    // Each block is 420 by 99. Lines are 20 pixels apart from 34, so the third line sits at 74;
    // the labels start at labelTop.
    SetBox(box, 8, top, 420, 99);
    box->SetTabOrder(tab);
    SetBox(idLabel, 22, 16);
    SetBox(id, 53, 12, 65);
    int row = 0;
    for (TLabel* label : labels) SetBox(label, labelLeft, labelTop + 20 * row++);
    row = 0;
    for (TEdit* line : lines) SetBox(line, 53, 34 + 20 * row++, 365);
    SetBox(eachPage, 148, checkTop, 261);
  };
  // The footer block sits at 152 and the sign-off at 256, 104 pixels apart, which is just more
  // than the block height of 99.
  block(grpNote, 152, 5, lblNoteID, edNoteID, {lblNote1, lblNote2, lblNote3},
        {edNote1, edNote2, edNote3}, chkNoteEPPrint, 10, 39, 15);
  block(grpSignIn, 256, 6, lblSignInID, edSignInID, {lblSignIn1, lblSignIn2, lblSignIn3},
        {edSignIn1, edSignIn2, edSignIn3}, chkSignInEPPrint, 9, 38, 16);
}

}  // namespace qm
