// Controls: Qt widgets that are also components and publish the component library's names.
//
// TControl is the root of every control; TWinControl adds what controls that can hold the focus
// and other controls have: tab order, focus events, key events, alignment of children. A
// control that wraps a Qt widget (an edit, a combo box, a list) holds it as its "face": a child
// that fills the control and takes the focus for it, so that every control shares this one
// class chain while the wrapped widget does the real work.
//
// Properties that the library keeps protected in TControl (Caption, Text, Color, Font,
// OnClick, ...) have their accessors here and are published by the classes that publish them.
#pragma once

#include "platform/widgets/Component.h"
#include "platform/widgets/Events.h"
#include "platform/widgets/Graphics.h"
#include "platform/widgets/Messages.h"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace qm {

class TWinControl;
class TCustomForm;

class TControl : public QWidget, public TComponent {
  Q_OBJECT
  Q_PROPERTY(QString Name READ Name WRITE SetName)
  Q_PROPERTY(int Tag READ GetTag WRITE SetTag)
  Q_PROPERTY(int Left READ Left WRITE SetLeft)
  Q_PROPERTY(int Top READ Top WRITE SetTop)
  Q_PROPERTY(int Width READ Width WRITE SetWidth)
  Q_PROPERTY(int Height READ Height WRITE SetHeight)
  Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
  Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
  Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
  Q_PROPERTY(bool ShowHint READ ShowHint WRITE SetShowHint)
  Q_PROPERTY(qm::TCursor Cursor READ Cursor WRITE SetCursor)
  Q_PROPERTY(QObject* PopupMenu READ PopupMenu WRITE SetPopupMenu)

 public:
  TControl(TComponent* owner, TWinControl* parent);
  ~TControl() override;
  QObject* Object() override { return this; }

  // Visual container; setting it moves the control (and its tab position) to the new one.
  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);
  // The form the control is placed on, or null.
  TCustomForm* ParentForm() const;

  int GetTag() const { return Tag; }
  void SetTag(int tag) { Tag = tag; }
  int Left() const { return x(); }
  int Top() const { return y(); }
  int Width() const { return width(); }
  int Height() const { return height(); }
  void SetLeft(int value) { SetBounds(value, Top(), Width(), Height()); }
  void SetTop(int value) { SetBounds(Left(), value, Width(), Height()); }
  void SetWidth(int value) { SetBounds(Left(), Top(), value, Height()); }
  void SetHeight(int value) { SetBounds(Left(), Top(), Width(), value); }
  virtual void SetBounds(int left, int top, int width, int height);

  // The control's own flags (a control inside a hidden or disabled parent keeps its own).
  bool Enabled() const { return !testAttribute(Qt::WA_ForceDisabled); }
  virtual void SetEnabled(bool value);
  bool Visible() const;
  virtual void SetVisible(bool value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }

  QString Hint() const { return hint_; }
  void SetHint(const QString& hint);
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool value);
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor value);

  // Text of the control: Caption and Text are the same value under two names.
  virtual QString GetText() const { return text_; }
  virtual void SetText(const QString& text);
  QString Caption() const { return GetText(); }
  void SetCaption(const QString& text) { SetText(text); }

  TColor Color() const { return color_; }
  virtual void SetColor(TColor color);
  TFont* Font() const { return font_; }
  void SetFont(TFont* font);
  bool ParentFont() const { return parentFont_; }
  void SetParentFont(bool value);
  bool ParentColor() const { return parentColor_; }
  void SetParentColor(bool value);
  TAlign Align() const { return align_; }
  void SetAlign(TAlign align);

  TNotifyEvent OnClick() const { return onClick_; }
  void SetOnClick(const TNotifyEvent& handler) { onClick_ = handler; }
  TNotifyEvent OnDblClick() const { return onDblClick_; }
  void SetOnDblClick(const TNotifyEvent& handler) { onDblClick_ = handler; }
  // Runs the click behaviour and OnClick, as a user's click does.
  virtual void Click();
  TMouseEvent OnMouseDown() const { return onMouseDown_; }
  void SetOnMouseDown(const TMouseEvent& handler) { onMouseDown_ = handler; }
  TMouseMoveEvent OnMouseMove() const { return onMouseMove_; }
  void SetOnMouseMove(const TMouseMoveEvent& handler) { onMouseMove_ = handler; }
  TMouseEvent OnMouseUp() const { return onMouseUp_; }
  void SetOnMouseUp(const TMouseEvent& handler) { onMouseUp_ = handler; }
  // Mouse notifications, in the control's coordinates; the platform delivers those of the
  // wrapped widget and its inner parts here too.
  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseMove(TShiftState shift, int x, int y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);

  // The pop-up menu (TPopupMenu) that a right click or the menu key opens on the control,
  // instead of the wrapped widget's own; null for none.
  QObject* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(QObject* menu);

  // The wrapped Qt widget, or null for controls that draw themselves.
  QWidget* Face() const { return face_; }

 protected:
  void SetFace(QWidget* face);
  // Hooks for the wrapped widget when a published value changes.
  virtual void TextChanged() {}
  virtual void ColorChanged();
  virtual void FontChanged();
  // Called on the control's parent when a child's alignment or size needs a new layout.
  void RequestAlign();
  // A message delivered from the event queue (see PostMessage).
  virtual void WndProc(TMessage& message);

  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  friend class TWinControl;
  void ApplyFont();
  void RoutePopupMenu(QWidget* widget);
  void PopupMenuRequested(const QPoint& at);
  void OpenPopupMenu(const QPoint& globalPos);
  QString text_;
  QString hint_;
  bool showHint_ = false;
  TCursor cursor_ = crDefault;
  TColor color_ = clBtnFace;
  TFont* font_;
  bool parentFont_ = true;
  bool parentColor_ = false;
  bool applyingParentFont_ = false;
  TAlign align_ = alNone;
  TNotifyEvent onClick_;
  TNotifyEvent onDblClick_;
  TMouseEvent onMouseDown_;
  TMouseMoveEvent onMouseMove_;
  TMouseEvent onMouseUp_;
  TWinControl* parent_ = nullptr;
  QWidget* face_ = nullptr;
  QPointer<QObject> popupMenu_;
};

// A control that can hold the focus and other controls.
class TWinControl : public TControl {
  Q_OBJECT
  Q_PROPERTY(int TabOrder READ TabOrder WRITE SetTabOrder)
  Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)
  Q_PROPERTY(qm::TNotifyEvent OnEnter READ OnEnter WRITE SetOnEnter)
  Q_PROPERTY(qm::TNotifyEvent OnExit READ OnExit WRITE SetOnExit)
  Q_PROPERTY(qm::TKeyEvent OnKeyDown READ OnKeyDown WRITE SetOnKeyDown)
  Q_PROPERTY(qm::TKeyPressEvent OnKeyPress READ OnKeyPress WRITE SetOnKeyPress)
  Q_PROPERTY(qm::TKeyEvent OnKeyUp READ OnKeyUp WRITE SetOnKeyUp)

 public:
  TWinControl(TComponent* owner, TWinControl* parent);
  ~TWinControl() override;
  void SetParent(TWinControl* parent) override;
  // Lays out the aligned children at once, also while hidden (Qt delays resize events then).
  void SetBounds(int left, int top, int width, int height) override;

  // Position among the parent's windowed children, from 0; -1 without a parent.
  int TabOrder() const;
  void SetTabOrder(int order);
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool value) { tabStop_ = value; }
  // Windowed children in tab order.
  const std::vector<TWinControl*>& TabList() const { return tabList_; }
  // Every windowed descendant: each child in tab order followed by its own descendants.
  std::vector<TWinControl*> TabOrderList() const;
  // Controls placed directly on this one, in creation order.
  std::vector<TControl*> Controls() const;

  // Whether the control, its parents up to the form, are visible and enabled and it accepts
  // the focus.
  bool CanFocus() const;
  virtual void SetFocus();
  bool Focused() const;
  // Whether `control` is this control or placed inside it.
  bool ContainsControl(const TControl* control) const;
  // The next control in tab order after `current` (wrapping), or null.
  TWinControl* FindNextControl(TWinControl* current, bool forward, bool checkTabStop,
                               bool checkParent) const;
  // Lays out the aligned children (top, bottom, left, right, then client).
  void Realign();

  TNotifyEvent OnEnter() const { return onEnter_; }
  void SetOnEnter(const TNotifyEvent& handler) { onEnter_ = handler; }
  TNotifyEvent OnExit() const { return onExit_; }
  void SetOnExit(const TNotifyEvent& handler) { onExit_ = handler; }
  TKeyEvent OnKeyDown() const { return onKeyDown_; }
  void SetOnKeyDown(const TKeyEvent& handler) { onKeyDown_ = handler; }
  TKeyPressEvent OnKeyPress() const { return onKeyPress_; }
  void SetOnKeyPress(const TKeyPressEvent& handler) { onKeyPress_ = handler; }
  TKeyEvent OnKeyUp() const { return onKeyUp_; }
  void SetOnKeyUp(const TKeyEvent& handler) { onKeyUp_ = handler; }

  // Focus notifications, called by the form as the focus moves (see TCustomForm).
  virtual void DoEnter();
  virtual void DoExit();
  // Whether the control takes the key itself, so that the form does not treat it as a dialog
  // key (a memo that wants returns keeps Enter from the default button).
  virtual bool WantsKey(int key, TShiftState shift) const;
  // Key handling; a key set to 0 (or a character set to 0) is consumed.
  virtual void KeyDown(int& key, TShiftState shift);
  virtual void KeyPress(QChar& key);
  virtual void KeyUp(int& key, TShiftState shift);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class TControl;
  void InsertTabControl(TWinControl* child);
  void RemoveTabControl(TWinControl* child);
  std::vector<TWinControl*> tabList_;
  bool tabStop_ = false;
  bool aligning_ = false;
  TNotifyEvent onEnter_;
  TNotifyEvent onExit_;
  TKeyEvent onKeyDown_;
  TKeyPressEvent onKeyPress_;
  TKeyEvent onKeyUp_;
};

// The control that `widget` belongs to: the nearest TWinControl at or above it, or null.
TWinControl* WinControlOf(QWidget* widget);
// The nearest control of any kind at or above `widget`, or null.
TControl* ControlOf(QWidget* widget);
// The keyboard modifiers of a Qt event as a shift state.
TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers);

}  // namespace qm
