#include "framework/QMDialogCF.h"

#if QM_FRAMEWORK_GENERATION >= 2

#include "platform/widgets/Grids.h"
#include "platform/widgets/StdCtrls.h"

namespace qm {

namespace {

void FocusWhenPossible(TWinControl* control) {
  if (control && control->CanFocus()) control->SetFocus();
}

}  // namespace

TfrmQMDialog::TfrmQMDialog(TComponent* owner) : TQMForm(owner) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  SetBorderStyle(bsDialog);  // the root form has given it the font and the key preview
  SetOnKeyDown(TKeyEvent::Of(this, &TfrmQMDialog::FormKeyDown));
  SetOnKeyPress(TKeyPressEvent::Of(this, &TfrmQMDialog::FormKeyPress));
}

void TfrmQMDialog::FormCreate(QObject* sender) {
  TQMForm::FormCreate(sender);
  ConvertFormTexts();
  // The owner's caption is in the client code page already: it is not converted again.
  if (auto* owner = qobject_cast<TCustomForm*>(Owner() ? Owner()->Object() : nullptr))
    SetCaption(owner->Caption());
}

void TfrmQMDialog::F2Action(int, TWinControl* control) { FocusWhenPossible(control); }
void TfrmQMDialog::F3Action(int, TWinControl* control) { FocusWhenPossible(control); }
void TfrmQMDialog::F4Action(int, TWinControl* control) { FocusWhenPossible(control); }

bool TfrmQMDialog::RunAction(int key, TWinControl* control) {
  switch (key) {
    case Qt::Key_F2: F2Action(key, control); return true;
    case Qt::Key_F3: F3Action(key, control); return true;
    case Qt::Key_F4: F4Action(key, control); return true;
    default: return false;
  }
}

void TfrmQMDialog::FormKeyDown(QObject*, int& key, TShiftState shift) {
  if (shift == TShiftState() && RunAction(key, ActiveControl())) key = 0;
}

// Enter moves on, except where it has a meaning of its own: in a memo and in a grid.
void TfrmQMDialog::FormKeyPress(QObject*, QChar& key) {
  if (key != QLatin1Char('\r')) return;
  TWinControl* control = ActiveControl();
  if (qobject_cast<TCustomMemo*>(control) || qobject_cast<TStringGrid*>(control)) return;
  key = QChar();
  SelectNext(control, true, true);
}

void TfrmQMDialog::WndProc(TMessage& message) {
  const int key = message.Msg == WM_F2_ACTION   ? Qt::Key_F2
                  : message.Msg == WM_F3_ACTION ? Qt::Key_F3
                  : message.Msg == WM_F4_ACTION ? Qt::Key_F4
                                                : 0;
  if (key == 0) return TQMForm::WndProc(message);
  // The control travels as a pointer; it is used only while it is still one of the dialog's.
  const auto* posted = reinterpret_cast<const QObject*>(message.LParam);
  for (TWinControl* control : findChildren<TWinControl*>())
    if (control == posted) {
      RunAction(key, control);
      return;
    }
}

}  // namespace qm

#endif  // QM_FRAMEWORK_GENERATION >= 2
