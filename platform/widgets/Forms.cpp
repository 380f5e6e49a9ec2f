/*
 * Implements forms, which are top-level windows, and an application-wide event filter that feeds
 * key, mouse and focus events from any widget into the form and control handler model. The first
 * form constructed installs the filter. From then on, a key press on the focused widget goes
 * through the form's preview, the control's KeyDown, the dialog keys, and then the KeyPress of the
 * typed character. A focus change runs SwitchFocus, which fires OnExit and OnEnter along the
 * parent chains. Closing runs CloseQuery and then OnClose, which may hide, minimize or Release the
 * form; the CM_RELEASE message later reaches WndProc, which calls Free. While a form is modal, a
 * modal result or a hide emits ModalEnded, and EndModal then runs OnClose.
 */
#include "platform/widgets/Forms.h"

#include "platform/widgets/Dialogs.h"
#include "platform/widgets/Properties.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>

namespace qm {

namespace {

// A null widget gives null, and so does a form whose destructor has started, so the router leaves
// such a form alone.
TCustomForm* FormOf(QWidget* widget) {
  auto* form = widget ? qobject_cast<TCustomForm*>(widget->window()) : nullptr;
  return form && !form->Destroying() ? form : nullptr;
}

// The character a key press types, or none.
std::optional<QChar> TypedChar(const QKeyEvent* event) {
  // These four keys get fixed characters whatever their text is. Any other key types something
  // only when its text is exactly one non-null character, so a lone modifier or multi-character
  // input types nothing.
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return QChar(u'\r');
    case Qt::Key_Escape: return QChar(u'\x1b');
    case Qt::Key_Backspace: return QChar(u'\b');
    case Qt::Key_Tab: return QChar(u'\t');
    default: break;
  }
  const QString text = event->text();
  if (text.size() == 1 && !text[0].isNull()) return text[0];
  return std::nullopt;
}

// Routes key events, mouse events and focus entries of widgets inside forms to the forms and
// controls, the way the component library does: the form previews keys (when asked to), then
// the focused control gets KeyDown, then KeyPress for the typed character; a zeroed key is
// consumed. A mouse press, move or release reaches the control whose widget (or inner part of
// it) received it, once, in the control's coordinates.
class KeyRouter final : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Non-widget objects pass through. So does the event that Redeliver sends, so that it reaches
    // the widget as is and is not routed a second time.
    if (!watched->isWidgetType() || redelivering_) return false;
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
      case QEvent::KeyPress:
        // When a widget ignores a key event, Qt sends it on to each parent and this filter sees it
        // again; checking the focus widget routes each key only once. Returning true consumes the
        // event.
        return widget == QApplication::focusWidget() &&
               RouteKeyPress(widget, static_cast<QKeyEvent*>(event));
      case QEvent::KeyRelease:
        return widget == QApplication::focusWidget() &&
               RouteKeyRelease(widget, static_cast<QKeyEvent*>(event));
      case QEvent::FocusIn:
        if (TCustomForm* form = FormOf(widget)) form->FocusEntered(widget);
        return false;
      case QEvent::MouseButtonPress:
      case QEvent::MouseMove:
      case QEvent::MouseButtonRelease:
        // Mouse events and FocusIn are only observed and never consumed, so the widget still
        // handles them itself.
        RouteMouse(widget, static_cast<QMouseEvent*>(event));
        return false;
      default: return false;
    }
  }

 private:
  bool RouteKeyPress(QWidget* widget, QKeyEvent* event) {
    TCustomForm* form = FormOf(widget);
    if (!form) return false;
    TWinControl* control = WinControlOf(widget);
    int key = event->key();
    const TShiftState shift = ShiftStateOf(event->modifiers());
    if (form->PreviewKeyDown(key, shift)) return true;
    // When the focus is on the form itself, PreviewKeyDown has already fired the form's KeyDown,
    // so `control != form` keeps it from firing twice.
    if (control && control != form) {
      control->KeyDown(key, shift);
      if (key == 0) return true;
    }
    // A control that WantsKey keeps Esc and Enter for itself instead of letting them click the
    // form's buttons.
    const bool wanted = control && control != form && control->WantsKey(key, shift);
    if (!wanted && form->DialogKey(key)) return true;
    const std::optional<QChar> typed = TypedChar(event);
    if (!typed) return false;
    QChar c = *typed;
    // A null character consumes the key. If KeyPress changed the character, for example 'a' to
    // 'A', the original event is consumed and Redeliver sends 'A'. If the character is unchanged,
    // false lets the widget handle the original event.
    if (form->PreviewKeyPress(c)) return true;
    if (control && control != form) control->KeyPress(c);
    if (c.isNull()) return true;
    if (c != *typed) Redeliver(widget, event, c);
    return c != *typed;
  }

  // An event that a widget ignores travels on to its parents as a copy with the same moment
  // and place; only the widget that received it first reports it.
  void RouteMouse(QWidget* widget, const QMouseEvent* event) {
    const MouseSignature signature{event->type(), event->timestamp(),
                                   event->globalPosition().toPoint()};
    // A copy that Qt passes to a parent keeps its type, timestamp and global position. So the same
    // signature on an ancestor of the last receiver is that copy, and it is skipped. For example,
    // a press ignored by a button and sent on to its panel is reported only for the button.
    const bool travelling = signature == lastMouse_ && lastMouseWidget_ &&
                            lastMouseWidget_ != widget && widget->isAncestorOf(lastMouseWidget_);
    if (travelling) return;
    lastMouse_ = signature;
    lastMouseWidget_ = widget;
    TControl* control = ControlOf(widget);
    if (!control) return;
    // The widget's position is mapped into the control's coordinates, so a press on an inner part
    // is reported where it falls within the control.
    const QPoint at = widget->mapTo(control, event->position().toPoint());
    TShiftState shift = ShiftStateOf(event->modifiers());
    // Qt's buttons() already includes the button just pressed and excludes the one just released,
    // so the shift state shows the buttons held after the event.
    if (event->buttons() & Qt::LeftButton) shift |= ssLeft;
    if (event->buttons() & Qt::RightButton) shift |= ssRight;
    if (event->buttons() & Qt::MiddleButton) shift |= ssMiddle;
    // For a move, button() is NoButton and maps to mbLeft, but moves never pass a button.
    const TMouseButton button = event->button() == Qt::RightButton    ? mbRight
                                : event->button() == Qt::MiddleButton ? mbMiddle
                                                                      : mbLeft;
    if (event->type() == QEvent::MouseButtonPress)
      control->MouseDown(button, shift, at.x(), at.y());
    else if (event->type() == QEvent::MouseButtonRelease)
      control->MouseUp(button, shift, at.x(), at.y());
    else
      control->MouseMove(shift, at.x(), at.y());
  }

  struct MouseSignature {
    QEvent::Type type = QEvent::None;
    quint64 moment = 0;
    QPoint place;
    bool operator==(const MouseSignature&) const = default;
  };
  MouseSignature lastMouse_;
  // QPointer becomes null once the widget is deleted, which makes the travelling test fail instead
  // of comparing against a dead widget.
  QPointer<QWidget> lastMouseWidget_;

  bool RouteKeyRelease(QWidget* widget, QKeyEvent* event) {
    TCustomForm* form = FormOf(widget);
    TWinControl* control = WinControlOf(widget);
    // Unlike a press, a release also reaches the form's own KeyUp when the focus is on the form.
    // It is consumed when KeyUp zeroes the key.
    if (!form || !control) return false;
    int key = event->key();
    control->KeyUp(key, ShiftStateOf(event->modifiers()));
    return key == 0;
  }

  // A handler changed the typed character: the widget receives the new one instead.
  void Redeliver(QWidget* widget, QKeyEvent* event, QChar c) {
    // The new event has key code 0 and the new character as its only text. sendEvent is
    // synchronous, so the flag covers exactly this delivery.
    QKeyEvent changed(QEvent::KeyPress, 0, event->modifiers(), QString(c));
    redelivering_ = true;
    QCoreApplication::sendEvent(widget, &changed);
    redelivering_ = false;
  }

  bool redelivering_ = false;
};

void InstallKeyRouter() {
  // The function-local static runs the installation once, however many forms are constructed. qApp
  // must already exist when the first form is constructed.
  static const bool installed = [] {
    // The application owns the router, so that it goes with it.
    auto* router = new KeyRouter;
    router->setParent(qApp);
    qApp->installEventFilter(router);
    return true;
  }();
  Q_UNUSED(installed);
}

}  // namespace

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner, nullptr) {
  setWindowFlag(Qt::Window);
  SetColor(clBtnFace);
  InstallKeyRouter();
}

TCustomForm::~TCustomForm() {
  // The owned controls go while the whole form still exists.
  MarkDestroying();
  DestroyComponents();
}

// Called after construction, the virtual DoCreate reaches the most derived override; from inside
// the constructor it would not.
void TCustomForm::AfterConstruction() { DoCreate(); }

void TCustomForm::Free() {
  // A second Free from a handler of OnHide or OnDestroy returns at once. Hiding first lets OnHide
  // run while the form is intact, then OnDestroy runs, then the form is deleted.
  if (freeing_) return;
  freeing_ = true;
  if (isVisible()) hide();
  DoDestroy();
  delete this;
}

// WndProc turns CM_RELEASE into Free, so the form is not deleted while one of its own handlers is
// still running.
void TCustomForm::Release() { PostMessage(this, CM_RELEASE); }

TWindowState TCustomForm::WindowState() const {
  // A window that is both minimized and maximized reports wsMinimized.
  if (isMinimized()) return wsMinimized;
  if (isMaximized()) return wsMaximized;
  return wsNormal;
}

void TCustomForm::SetWindowState(TWindowState state) {
  const Qt::WindowStates flags = state == wsMinimized   ? Qt::WindowMinimized
                                 : state == wsMaximized ? Qt::WindowMaximized
                                                        : Qt::WindowNoState;
  setWindowState(flags);
}

void TCustomForm::SetModalResult(TModalResult result) {
  modalResult_ = result;
  // mrNone never ends the modal loop. When the form is not modal, the result is only stored.
  if (modal_ && result != mrNone) Q_EMIT ModalEnded();
}

void TCustomForm::SetVisible(bool value) {
  // The form is centred only as it goes from hidden to visible, and before it appears, so showing
  // it again while it is visible does not move it.
  if (value && position_ == poScreenCenter && !isVisible()) CenterOnScreen();
  QWidget::setVisible(value);
}

TModalResult TCustomForm::ShowModal() { return Dialogs().ShowModalForm(*this); }

void TCustomForm::BeginModal() {
  modal_ = true;
  // Clearing the result keeps a result left from an earlier modal run from standing as this run's
  // result.
  modalResult_ = mrNone;
}

void TCustomForm::EndModal() {
  // modal_ is cleared before hide(), so hideEvent does not emit ModalEnded again. Every close
  // action except caFree only hides the form here.
  modal_ = false;
  TCloseAction action = caHide;
  DoClose(action);
  hide();
  if (action == caFree) Release();
}

bool TCustomForm::CloseQuery() {
  bool canClose = true;
  onCloseQuery_(this, canClose);
  return canClose;
}

void TCustomForm::Close() {
  if (modal_) {
    // A modal form only gets mrCancel, which ends the loop; OnClose runs later in EndModal.
    if (CloseQuery()) SetModalResult(mrCancel);
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  DoClose(action);
  switch (action) {
    case caNone: break;
    case caHide: hide(); break;
    case caMinimize: SetWindowState(wsMinimized); break;
    case caFree: Release(); break;
  }
}

void TCustomForm::SetActiveControl(TWinControl* control) {
  activeControl_ = control;
  // The control is stored even when it cannot take the focus now; showEvent uses it when the form
  // appears.
  if (control && isVisible() && control->CanFocus()) control->SetFocus();
}

void TCustomForm::SelectNext(TWinControl* current, bool forward, bool checkTabStop) {
  if (TWinControl* next = FindNextControl(current, forward, checkTabStop, !checkTabStop))
    next->SetFocus();
}

WId TCustomForm::Handle() { return winId(); }

bool TCustomForm::PreviewKeyDown(int& key, TShiftState shift) {
  const bool focusOnForm = WinControlOf(QApplication::focusWidget()) == this;
  // The form's KeyDown fires only with KeyPreview on or with the focus on the form itself. The key
  // counts as consumed when the handler zeroes it.
  if (!keyPreview_ && !focusOnForm) return false;
  KeyDown(key, shift);
  return key == 0;
}

bool TCustomForm::PreviewKeyPress(QChar& key) {
  const bool focusOnForm = WinControlOf(QApplication::focusWidget()) == this;
  if (!keyPreview_ && !focusOnForm) return false;
  KeyPress(key);
  return key.isNull();
}

bool TCustomForm::DialogKey(int key) {
  const auto clickable = [this](TWinControl* c) {
    // Only controls visible and enabled within this form and publishing ModalResult can be
    // clicked.
    return c->isVisibleTo(this) && c->isEnabledTo(this) && HasPublishedProp(c, "ModalResult");
  };
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    TWinControl* focused = WinControlOf(QApplication::focusWidget());
    // Enter first clicks the focused control if it qualifies, before the Default search.
    if (focused && focused != this && clickable(focused)) {
      focused->Click();
      return true;
    }
  }
  const char* role = key == Qt::Key_Escape                             ? "Cancel"
                     : (key == Qt::Key_Return || key == Qt::Key_Enter) ? "Default"
                                                                       : nullptr;
  if (!role) return false;
  // When several controls have the role set, the first one in tab order wins.
  for (TWinControl* c : TabOrderList()) {
    if (clickable(c) && GetOrdPropByName(c, QLatin1String(role)) != 0) {
      c->Click();
      return true;
    }
  }
  return false;
}

void TCustomForm::FocusEntered(QWidget* widget) {
  TWinControl* control = WinControlOf(widget);
  // The focus on the form itself counts as no control.
  if (control == this) control = nullptr;
  if (switchingFocus_) return;  // handled when the running switch ends
  SwitchFocus(control);
}

// Fires OnExit from the control that loses the focus up to the common parent, then OnEnter
// from the common parent down to the new control. A handler that moves the focus elsewhere
// ends the switch: the new control is not entered.
void TCustomForm::SwitchFocus(TWinControl* to) {
  const QPointer<TWinControl> old = focusedControl_;
  if (old == to) return;
  switchingFocus_ = true;
  // Exits climb from the old control up to, but not including, the form or the first container
  // that holds the new one. For example, going from Edit1 in Panel1 to Edit2 in Panel2 exits
  // Edit1, then Panel1, and then enters Panel2, then Edit2.
  for (TWinControl* c = old; c && c != this && !(to && c->ContainsControl(to)); c = c->Parent()) {
    c->DoExit();
    // A control that refused the exit took the focus back: its containers are not left.
    if (to && WinControlOf(QApplication::focusWidget()) != to) break;
  }
  const TWinControl* now = WinControlOf(QApplication::focusWidget());
  // A handler moved the focus to a third control, so the switch stops without entering anything or
  // updating focusedControl_.
  if (to && now != to && now != this) {
    switchingFocus_ = false;
    return;
  }
  focusedControl_ = to;
  if (to) activeControl_ = to;
  std::vector<TWinControl*> chain;
  // The chain runs from the new control up to the common container, not including it, and is
  // entered outermost first.
  for (TWinControl* c = to; c && c != this && !(old && c->ContainsControl(old)); c = c->Parent())
    chain.push_back(c);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->DoEnter();
  switchingFocus_ = false;
  // FocusChanged runs after the flag is cleared, so a focus move it makes starts a new switch.
  FocusChanged(old.data(), to);
}

void TCustomForm::FocusChanged(TWinControl*, TWinControl*) {}

void TCustomForm::TextChanged() { setWindowTitle(GetText()); }

void TCustomForm::WndProc(TMessage& message) {
  switch (message.Msg) {
    case WM_CLOSE: Close(); break;
    case CM_RELEASE: Free(); break;
    default: TWinControl::WndProc(message);
  }
}

void TCustomForm::showEvent(QShowEvent* event) {
  TWinControl::showEvent(event);
  DoShow();
  if (focusWidget()) return;
  // Without a focused widget, the first control is the active control if it can take the focus;
  // otherwise it is the first tab stop.
  TWinControl* first = activeControl_ && activeControl_->CanFocus()
                           ? activeControl_.data()
                           : FindNextControl(nullptr, true, true, false);
  if (first) first->SetFocus();
}

void TCustomForm::hideEvent(QHideEvent* event) {
  TWinControl::hideEvent(event);
  // Hides made by the window system, such as a minimize, do not fire OnHide.
  if (!event->spontaneous()) DoHide();
  if (modal_) Q_EMIT ModalEnded();
}

void TCustomForm::closeEvent(QCloseEvent* event) {
  // The window system asks to close: the form decides as Close() does.
  event->ignore();
  Close();
}

void TCustomForm::resizeEvent(QResizeEvent* event) {
  TWinControl::resizeEvent(event);
  onResize_(this);
}

bool TCustomForm::focusNextPrevChild(bool next) {
  TWinControl* current = focusedControl_ ? focusedControl_.data()
                                         : WinControlOf(QApplication::focusWidget());
  // Tab and Shift+Tab move through tab stops via SelectNext. Returning true keeps Qt's own focus
  // chain unused.
  SelectNext(current, next, true);
  return true;
}

void TCustomForm::DoCreate() { onCreate_(this); }
void TCustomForm::DoDestroy() { onDestroy_(this); }
void TCustomForm::DoShow() { onShow_(this); }
void TCustomForm::DoHide() { onHide_(this); }
void TCustomForm::DoClose(TCloseAction& action) { onClose_(this, action); }

void TCustomForm::CenterOnScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // For an available area of 1920x1040 at the origin and a 400x300 form, the centre is (959,519),
  // so the form moves to (759,369).
  move(area.center() - QPoint(width() / 2, height() / 2));
}

void ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

}  // namespace qm
