/*
 * Routes every message box and modal form through one process-wide DialogService, held in a
 * function-local static that starts as the Qt service and can be replaced with SetDialogService.
 * MessageDlg and ShowMessage build a MessageDialogRequest and pass it to whichever service is
 * current. The Qt service maps the requested buttons, in ButtonsOf order, to QMessageBox buttons
 * and turns the clicked one back into a modal result. For forms it runs a local event loop until
 * the form ends its modal run or is destroyed. The scripted service records each request and
 * answers from queues filled by AnswerMessages and AnswerForm, and ScopedScriptedDialogs installs
 * it for one scope.
 */
#include "platform/widgets/Dialogs.h"

#include "platform/widgets/Forms.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace qm {

namespace {

// The static is created on first use, so Dialogs() always finds a service, and SetDialogService
// never leaves the slot empty when it returns.
std::unique_ptr<DialogService>& CurrentService() {
  static std::unique_ptr<DialogService> service = std::make_unique<QtDialogService>();
  return service;
}

// Used only when the request's Caption is empty; mtCustom takes the default branch and gets the
// application display name.
QString DefaultCaption(TMsgDlgType type) {
  switch (type) {
    case mtWarning: return QStringLiteral("Warning");
    case mtError: return QStringLiteral("Error");
    case mtInformation: return QStringLiteral("Information");
    case mtConfirmation: return QStringLiteral("Confirm");
    default: return QApplication::applicationDisplayName();
  }
}

// mtCustom takes the default branch, so ShowMessage boxes have no icon.
QMessageBox::Icon IconOf(TMsgDlgType type) {
  switch (type) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    default: return QMessageBox::NoIcon;
  }
}

// mbRetry and mbIgnore take the default branch and become ActionRole buttons.
QMessageBox::ButtonRole RoleOf(TMsgDlgBtn button) {
  switch (button) {
    case mbYes: case mbYesToAll: case mbAll: return QMessageBox::YesRole;
    case mbNo: case mbNoToAll: return QMessageBox::NoRole;
    case mbOK: return QMessageBox::AcceptRole;
    case mbCancel: case mbAbort: return QMessageBox::RejectRole;
    case mbHelp: return QMessageBox::HelpRole;
    default: return QMessageBox::ActionRole;
  }
}

}  // namespace

DialogService& Dialogs() { return *CurrentService(); }

// The old service is moved out first, and a null argument is replaced by a fresh Qt service. The
// caller owns the returned service and can reinstall it later.
std::unique_ptr<DialogService> SetDialogService(std::unique_ptr<DialogService> service) {
  std::unique_ptr<DialogService> previous = std::move(CurrentService());
  CurrentService() = service ? std::move(service) : std::make_unique<QtDialogService>();
  return previous;
}

// mbHelp, and any value not listed, gives mrNone.
TModalResult ModalResultOf(TMsgDlgBtn button) {
  switch (button) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOk;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
    case mbAll: return mrAll;
    case mbNoToAll: return mrNoToAll;
    case mbYesToAll: return mrYesToAll;
    default: return mrNone;
  }
}

// All eleven buttons are covered. The empty string after the switch is reached only for values
// outside the enum, such as several flags combined.
QString ButtonName(TMsgDlgBtn button) {
  switch (button) {
    case mbYes: return QStringLiteral("Yes");
    case mbNo: return QStringLiteral("No");
    case mbOK: return QStringLiteral("OK");
    case mbCancel: return QStringLiteral("Cancel");
    case mbAbort: return QStringLiteral("Abort");
    case mbRetry: return QStringLiteral("Retry");
    case mbIgnore: return QStringLiteral("Ignore");
    case mbAll: return QStringLiteral("All");
    case mbNoToAll: return QStringLiteral("NoToAll");
    case mbYesToAll: return QStringLiteral("YesToAll");
    case mbHelp: return QStringLiteral("Help");
  }
  return QString();
}

// This fixed order sets the display order and decides which button counts as first for the
// scripted service. For example, mbCancel|mbOK|mbYes gives Yes, OK, Cancel.
std::vector<TMsgDlgBtn> ButtonsOf(TMsgDlgButtons buttons) {
  std::vector<TMsgDlgBtn> list;
  for (TMsgDlgBtn b : {mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll,
                       mbNoToAll, mbYesToAll, mbHelp})
    if (buttons.testFlag(b)) list.push_back(b);
  return list;
}

// Caption, font and owner keep their request defaults.
TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) {
  MessageDialogRequest request;
  request.Text = text;
  request.Type = type;
  request.Buttons = buttons;
  return Dialogs().ShowMessageDialog(request);
}

// mtCustom gives the application-name caption and no icon; the modal result is discarded.
void ShowMessage(const QString& text) {
  MessageDialogRequest request;
  request.Text = text;
  request.Type = mtCustom;
  request.Buttons = mbOK;
  Dialogs().ShowMessageDialog(request);
}

// The box starts with no buttons. Each selected button is added with its override caption or its
// standard name, and the map remembers which modal result each added button stands for.
TModalResult QtDialogService::ShowMessageDialog(const MessageDialogRequest& request) {
  QMessageBox box(IconOf(request.Type),
                  request.Caption.isEmpty() ? DefaultCaption(request.Type) : request.Caption,
                  request.Text, QMessageBox::NoButton, request.Owner);
  if (!request.FontName.isEmpty()) box.setFont(QFont(request.FontName));
  QMap<QAbstractButton*, TModalResult> results;
  for (TMsgDlgBtn b : ButtonsOf(request.Buttons)) {
    const QString caption = request.ButtonCaptions.value(b, ButtonName(b));
    results.insert(box.addButton(caption, RoleOf(b)), ModalResultOf(b));
  }
  box.exec();
  // Any clicked button that is not in the map, including a null pointer, gives mrCancel.
  return results.value(box.clickedButton(), mrCancel);
}

// The QPointer turns null if the form is destroyed while the loop runs, so the code after the loop
// knows whether the form can still be touched.
TModalResult QtDialogService::ShowModalForm(TCustomForm& form) {
  QPointer<TCustomForm> guard(&form);
  form.BeginModal();
  form.setWindowModality(Qt::ApplicationModal);
  form.SetVisible(true);
  QEventLoop loop;
  QObject::connect(&form, &TCustomForm::ModalEnded, &loop, &QEventLoop::quit);
  QObject::connect(&form, &QObject::destroyed, &loop, &QEventLoop::quit);
  // The loop is entered only if the form is still modal, has no result and is visible. This covers
  // the case where BeginModal or showing the form has already ended the run, when nothing would
  // ever quit the loop.
  if (form.Modal() && form.ModalResult() == mrNone && form.isVisible()) loop.exec();
  // A destroyed form cannot be read, so the result is mrCancel.
  if (!guard) return mrCancel;
  // A form hidden without a result set (mrNone) reports mrCancel.
  const TModalResult result = form.ModalResult() == mrNone ? mrCancel : form.ModalResult();
  // The setup is undone in reverse order: modality is cleared first, then EndModal runs.
  form.setWindowModality(Qt::NonModal);
  form.EndModal();
  return result;
}

// Copies every request field except Owner and FontCharset. Queued answers are used first in, first
// out. Without one, the first button in ButtonsOf order answers, so mbYes|mbNo gives mrYes. An
// empty set gives mrOk, and mbHelp alone gives mrNone.
TModalResult ScriptedDialogService::ShowMessageDialog(const MessageDialogRequest& request) {
  Record record;
  record.Kind = QStringLiteral("message");
  record.Type = request.Type;
  record.Text = request.Text;
  record.Caption = request.Caption;
  record.Buttons = request.Buttons;
  record.ButtonCaptions = request.ButtonCaptions;
  record.FontName = request.FontName;
  records_.push_back(record);
  if (!messageAnswers_.empty()) {
    const TModalResult answer = messageAnswers_.front();
    messageAnswers_.pop_front();
    return answer;
  }
  const auto buttons = ButtonsOf(request.Buttons);
  return buttons.empty() ? mrOk : ModalResultOf(buttons.front());
}

// Nothing here shows the form or runs an event loop. The script runs between BeginModal and
// EndModal, and with no script queued the result stays mrCancel.
TModalResult ScriptedDialogService::ShowModalForm(TCustomForm& form) {
  Record record;
  record.Kind = QStringLiteral("form");
  record.Text = form.ClassName();
  record.Caption = form.Caption();
  records_.push_back(record);
  QPointer<TCustomForm> guard(&form);
  form.BeginModal();
  TModalResult result = mrCancel;
  if (!formScripts_.empty()) {
    FormScript script = std::move(formScripts_.front());
    formScripts_.pop_front();
    result = script(form);
  }
  // The script may have destroyed the form; then its result is returned without touching the form.
  if (!guard) return result;
  // A script answer of mrNone defers to the form's own result. If the form has none either, the
  // result is mrCancel.
  if (result == mrNone) result = form.ModalResult() == mrNone ? mrCancel : form.ModalResult();
  // Written back so the form's ModalResult matches the value returned.
  form.SetModalResult(result);
  form.EndModal();
  return result;
}

// Appends, so answers from several calls queue in call order.
void ScriptedDialogService::AnswerMessages(std::initializer_list<TModalResult> results) {
  messageAnswers_.insert(messageAnswers_.end(), results.begin(), results.end());
}

void ScriptedDialogService::AnswerForm(FormScript script) {
  formScripts_.push_back(std::move(script));
}

// Returns copies filtered by Kind, in recording order; form records are left out.
std::vector<ScriptedDialogService::Record> ScriptedDialogService::Messages() const {
  std::vector<Record> list;
  for (const Record& r : records_)
    if (r.Kind == QLatin1String("message")) list.push_back(r);
  return list;
}

// The raw pointer is taken before ownership moves into the global slot. It stays valid only while
// this service is installed.
ScopedScriptedDialogs::ScopedScriptedDialogs() {
  auto service = std::make_unique<ScriptedDialogService>();
  service_ = service.get();
  previous_ = SetDialogService(std::move(service));
}

// Reinstalling the previous service destroys the scripted one, which leaves service_ dangling
// after this point.
ScopedScriptedDialogs::~ScopedScriptedDialogs() { SetDialogService(std::move(previous_)); }

}  // namespace qm
