// The dialog service: every message box and modal form goes through it. The real service shows
// Qt dialogs; tests install a scripted service that records each dialog and answers as the test
// says, so no test ever waits on a modal window.
#pragma once

#include "platform/widgets/Enums.h"

#include <QMap>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace qm {

class TCustomForm;

// A message dialog to show.
struct MessageDialogRequest {
  QString Text;
  TMsgDlgType Type = mtInformation;
  TMsgDlgButtons Buttons = mbOK;
  QString Caption;                       // empty: the application's title for the type
  QMap<TMsgDlgBtn, QString> ButtonCaptions;  // replaces the standard caption of a button
  QString FontName;                      // empty: the default dialog font
  int FontCharset = 1;
  QWidget* Owner = nullptr;
};

class DialogService {
 public:
  virtual ~DialogService() = default;
  // Shows the message modally; the result is the modal result of the pressed button.
  virtual TModalResult ShowMessageDialog(const MessageDialogRequest& request) = 0;
  // Runs the form modally; the result is its modal result.
  virtual TModalResult ShowModalForm(TCustomForm& form) = 0;
};

// The service in use (the Qt one unless a test installed another).
DialogService& Dialogs();
// Installs a service; returns the previous one. Null restores the Qt service.
std::unique_ptr<DialogService> SetDialogService(std::unique_ptr<DialogService> service);

// The modal result that a button gives.
TModalResult ModalResultOf(TMsgDlgBtn button);
// The standard English name of a button ("OK", "Cancel", "Yes", ...), as dialogs name them.
QString ButtonName(TMsgDlgBtn button);
// The buttons of a set in their display order.
std::vector<TMsgDlgBtn> ButtonsOf(TMsgDlgButtons buttons);

// Convenience wrappers.
TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons);
void ShowMessage(const QString& text);

// Shows Qt dialogs and runs modal forms in a local event loop.
class QtDialogService final : public DialogService {
 public:
  TModalResult ShowMessageDialog(const MessageDialogRequest& request) override;
  TModalResult ShowModalForm(TCustomForm& form) override;
};

// Records every dialog and answers from a script. Unscripted message dialogs are answered with
// the first button's result; unscripted modal forms with Cancel.
class ScriptedDialogService final : public DialogService {
 public:
  struct Record {
    QString Kind;  // "message" or "form"
    TMsgDlgType Type = mtCustom;
    QString Text;     // message text, or the form's class name
    QString Caption;  // dialog caption, or the form's caption
    TMsgDlgButtons Buttons;
    QMap<TMsgDlgBtn, QString> ButtonCaptions;
    QString FontName;
  };
  using FormScript = std::function<TModalResult(TCustomForm& form)>;

  TModalResult ShowMessageDialog(const MessageDialogRequest& request) override;
  TModalResult ShowModalForm(TCustomForm& form) override;

  // Answers for the next message dialogs, in order.
  void AnswerMessages(std::initializer_list<TModalResult> results);
  // Handlers for the next modal forms, in order: each may fill in the form and answers.
  void AnswerForm(FormScript script);

  const std::vector<Record>& Records() const { return records_; }
  std::vector<Record> Messages() const;  // the message dialogs only
  void Clear() { records_.clear(); }

 private:
  std::vector<Record> records_;
  std::deque<TModalResult> messageAnswers_;
  std::deque<FormScript> formScripts_;
};

// Installs a scripted service for the life of the object (tests).
class ScopedScriptedDialogs {
 public:
  ScopedScriptedDialogs();
  ~ScopedScriptedDialogs();
  ScriptedDialogService* operator->() { return service_; }
  ScriptedDialogService& operator*() { return *service_; }

 private:
  ScriptedDialogService* service_;
  std::unique_ptr<DialogService> previous_;
};

}  // namespace qm
