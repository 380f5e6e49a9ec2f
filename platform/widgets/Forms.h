// Forms: top-level windows that own their controls, track the focus among them (firing the
// controls' OnEnter and OnExit), preview keys, and close, hide or free themselves.
//
// Life cycle: construct, then AfterConstruction() (fires OnCreate, as the library does once
// the whole object exists); Free() fires OnDestroy and deletes the form; Release() frees it
// from the event loop. Use CreateForm<T>() to get both steps of creation.
#pragma once

#include "platform/widgets/Controls.h"

#include <QPointer>

namespace qm {

class TCustomForm : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(qm::TColor Color READ Color WRITE SetColor)
  Q_PROPERTY(qm::TFont* Font READ Font WRITE SetFont)
  Q_PROPERTY(int ClientWidth READ ClientWidth WRITE SetClientWidth)
  Q_PROPERTY(int ClientHeight READ ClientHeight WRITE SetClientHeight)
  Q_PROPERTY(bool KeyPreview READ KeyPreview WRITE SetKeyPreview)
  Q_PROPERTY(qm::TPosition Position READ Position WRITE SetPosition)
  Q_PROPERTY(qm::TFormBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
  Q_PROPERTY(qm::TWindowState WindowState READ WindowState WRITE SetWindowState)
  Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)
  Q_PROPERTY(qm::TNotifyEvent OnCreate READ OnCreate WRITE SetOnCreate)
  Q_PROPERTY(qm::TNotifyEvent OnDestroy READ OnDestroy WRITE SetOnDestroy)
  Q_PROPERTY(qm::TNotifyEvent OnShow READ OnShow WRITE SetOnShow)
  Q_PROPERTY(qm::TNotifyEvent OnHide READ OnHide WRITE SetOnHide)
  Q_PROPERTY(qm::TCloseEvent OnClose READ OnClose WRITE SetOnClose)
  Q_PROPERTY(qm::TCloseQueryEvent OnCloseQuery READ OnCloseQuery WRITE SetOnCloseQuery)
  Q_PROPERTY(qm::TNotifyEvent OnResize READ OnResize WRITE SetOnResize)

 public:
  explicit TCustomForm(TComponent* owner);
  ~TCustomForm() override;

  // Fires OnCreate; call once the most derived constructor has finished.
  virtual void AfterConstruction();
  // Fires OnDestroy and deletes the form.
  void Free();
  // Frees the form from the event loop (safe inside the form's own event handlers).
  void Release();

  int ClientWidth() const { return width(); }
  void SetClientWidth(int value) { SetWidth(value); }
  int ClientHeight() const { return height(); }
  void SetClientHeight(int value) { SetHeight(value); }
  bool KeyPreview() const { return keyPreview_; }
  void SetKeyPreview(bool value) { keyPreview_ = value; }
  TPosition Position() const { return position_; }
  void SetPosition(TPosition value) { position_ = value; }
  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle value) { borderStyle_ = value; }
  TWindowState WindowState() const;
  void SetWindowState(TWindowState state);
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult result);
  bool Modal() const { return modal_; }

  void SetVisible(bool value) override;
  // Shows the form modally through the dialog service; the result is the modal result.
  virtual TModalResult ShowModal();
  // Asks the form to close: OnCloseQuery, then OnClose decides to hide, free or keep it.
  void Close();
  // Whether the form may close (OnCloseQuery).
  virtual bool CloseQuery();

  // The control that has (or, before the form is shown, will get) the focus.
  TWinControl* ActiveControl() const { return activeControl_; }
  void SetActiveControl(TWinControl* control);
  // Moves the focus to the next or previous control in tab order (Tab, Enter navigation).
  void SelectNext(TWinControl* current, bool forward, bool checkTabStop);
  // The form's native window handle, created on demand.
  WId Handle();

  TNotifyEvent OnCreate() const { return onCreate_; }
  void SetOnCreate(const TNotifyEvent& e) { onCreate_ = e; }
  TNotifyEvent OnDestroy() const { return onDestroy_; }
  void SetOnDestroy(const TNotifyEvent& e) { onDestroy_ = e; }
  TNotifyEvent OnShow() const { return onShow_; }
  void SetOnShow(const TNotifyEvent& e) { onShow_ = e; }
  TNotifyEvent OnHide() const { return onHide_; }
  void SetOnHide(const TNotifyEvent& e) { onHide_ = e; }
  TCloseEvent OnClose() const { return onClose_; }
  void SetOnClose(const TCloseEvent& e) { onClose_ = e; }
  TCloseQueryEvent OnCloseQuery() const { return onCloseQuery_; }
  void SetOnCloseQuery(const TCloseQueryEvent& e) { onCloseQuery_ = e; }
  TNotifyEvent OnResize() const { return onResize_; }
  void SetOnResize(const TNotifyEvent& e) { onResize_ = e; }

  // Called by the key router before the focused control sees a key; true when consumed.
  bool PreviewKeyDown(int& key, TShiftState shift);
  bool PreviewKeyPress(QChar& key);
  // Dialog keys after KeyDown: Esc clicks the Cancel button, Enter clicks the focused button
  // or else the Default button. True when a button took the key.
  bool DialogKey(int key);
  // Called by the key router when the focus enters a widget of this form.
  void FocusEntered(QWidget* widget);

  // Used by the dialog service while the form runs modally.
  void BeginModal();
  void EndModal();

 Q_SIGNALS:
  // A modal form got its modal result or was hidden: the modal loop ends.
  void ModalEnded();

 protected:
  void TextChanged() override;
  void WndProc(TMessage& message) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool focusNextPrevChild(bool next) override;

  // The focus moved from one control of the form to another (after their OnExit and OnEnter).
  virtual void FocusChanged(TWinControl* from, TWinControl* to);
  virtual void DoCreate();
  virtual void DoDestroy();
  virtual void DoShow();
  virtual void DoHide();
  virtual void DoClose(TCloseAction& action);

 private:
  void SwitchFocus(TWinControl* to);
  void CenterOnScreen();

  bool keyPreview_ = false;
  TPosition position_ = poDesigned;
  TFormBorderStyle borderStyle_ = bsSizeable;
  TModalResult modalResult_ = mrNone;
  bool modal_ = false;
  bool freeing_ = false;
  bool switchingFocus_ = false;
  QPointer<TWinControl> activeControl_;
  QPointer<TWinControl> focusedControl_;
  TNotifyEvent onCreate_, onDestroy_, onShow_, onHide_, onResize_;
  TCloseEvent onClose_;
  TCloseQueryEvent onCloseQuery_;
};

// A plain form.
class TForm : public TCustomForm {
  Q_OBJECT
  Q_PROPERTY(qm::TKeyEvent OnKeyDown READ OnKeyDown WRITE SetOnKeyDown)
  Q_PROPERTY(qm::TKeyPressEvent OnKeyPress READ OnKeyPress WRITE SetOnKeyPress)

 public:
  explicit TForm(TComponent* owner) : TCustomForm(owner) {}
};

// Creates a form of class F and fires its OnCreate.
template <class F, class... Args>
F* CreateForm(Args&&... args) {
  F* form = new F(std::forward<Args>(args)...);
  form->AfterConstruction();
  return form;
}

// Delivers the pending events of the application (the platform's ProcessMessages).
void ProcessMessages();

}  // namespace qm
