// TfrmQMDialog: the base of the framework's small dialogs. It takes its owner form's caption,
// moves on with Enter, and hands F2, F3 and F4 (or the lookup request a control posts, and its
// two siblings) to three operations that its descendants give a meaning.
#pragma once

#if QM_FRAMEWORK_GENERATION >= 2

#include "controls/F2Button.h"
#include "framework/QMForm.h"

namespace qm {

// The messages a control posts to ask its form for the F2, F3 and F4 actions (the lookup
// request and its two siblings); the control travels in LParam.
inline constexpr unsigned WM_F2_ACTION = WM_LOOKUP_REQUEST;
inline constexpr unsigned WM_F3_ACTION = WM_LOOKUP_REQUEST + 1;
inline constexpr unsigned WM_F4_ACTION = WM_LOOKUP_REQUEST + 2;

class TfrmQMDialog : public TQMForm {
  Q_OBJECT

 public:
  explicit TfrmQMDialog(TComponent* owner);

  // --- Virtual operations, in slot order after those of the root form. Each gets the key and
  // the control it concerns; here each gives that control the focus when it can take it.
  virtual void F2Action(int key, TWinControl* control);
  virtual void F3Action(int key, TWinControl* control);
  virtual void F4Action(int key, TWinControl* control);

 protected:
  void FormCreate(QObject* sender) override;
  virtual void FormKeyDown(QObject* sender, int& key, TShiftState shift);
  virtual void FormKeyPress(QObject* sender, QChar& key);
  void WndProc(TMessage& message) override;

 private:
  // Runs the action of an F key (Qt::Key_F2 to Qt::Key_F4); false for other keys.
  bool RunAction(int key, TWinControl* control);
};

}  // namespace qm

#endif  // QM_FRAMEWORK_GENERATION >= 2
