/*
 * Builds TControl and TWinControl on QWidget. TControl keeps text, color, font, hint, cursor and
 * alignment, and applies them to itself or to an optional face widget that fills it. Font changes
 * reach child controls that follow their parent's font. TWinControl keeps an ordered tab list of
 * child win controls and uses it for focus traversal. Realign lays out aligned children and runs
 * after resizes, bounds changes and visibility changes. Mouse, key and focus handlers forward to
 * the stored callbacks.
 */
#include "platform/widgets/Controls.h"

#include "platform/widgets/Forms.h"
#include "platform/widgets/Menus.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QResizeEvent>

#include <algorithm>

namespace qm {

namespace {

// Several codes share one Qt shape, and any value not listed falls back to the arrow.
Qt::CursorShape CursorShapeOf(TCursor cursor) {
  switch (cursor.Value) {
    case -1: return Qt::BlankCursor;
    case -3: return Qt::CrossCursor;
    case -4: return Qt::IBeamCursor;
    case -6: return Qt::SizeBDiagCursor;
    case -7: return Qt::SizeVerCursor;
    case -8: return Qt::SizeFDiagCursor;
    case -9: return Qt::SizeHorCursor;
    case -10: return Qt::UpArrowCursor;
    case -11: case -17: return Qt::WaitCursor;
    case -12: case -16: return Qt::DragMoveCursor;
    case -13: case -18: return Qt::ForbiddenCursor;
    case -14: return Qt::SplitHCursor;
    case -15: return Qt::SplitVCursor;
    case -19: return Qt::BusyCursor;
    case -20: return Qt::WhatsThisCursor;
    case -21: return Qt::PointingHandCursor;
    case -22: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------- TControl

TControl::TControl(TComponent* owner, TWinControl* parent)
    : QWidget(parent), TComponent(owner), font_(new TFont(this)), parent_(parent) {
  // The flag separates a font pushed down from the parent from one set directly, and only a direct
  // change stops the control from following its parent's font.
  connect(font_, &TFont::Changed, this, [this] {
    if (!applyingParentFont_) parentFont_ = false;
    ApplyFont();
  });
  if (parent) {
    applyingParentFont_ = true;
    font_->Assign(*parent->Font());
    applyingParentFont_ = false;
    // A child added to a parent that is already visible stays hidden in Qt until it is shown.
    if (parent->isVisible()) QWidget::show();
  }
}

TControl::~TControl() = default;

TCustomForm* TControl::ParentForm() const {
  for (QWidget* w = const_cast<TControl*>(this); w; w = w->parentWidget())
    if (auto* form = qobject_cast<TCustomForm*>(w)) return form;
  return nullptr;
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  // Read before reparenting, because QWidget::setParent hides the widget and it must be shown
  // again.
  const bool visible = Visible();
  parent_ = parent;
  QWidget::setParent(parent);
  if (visible && parent && parent->isVisible()) QWidget::show();
  if (parent && parentFont_) {
    applyingParentFont_ = true;
    font_->Assign(*parent->Font());
    applyingParentFont_ = false;
  }
  // Only the new parent is realigned; the old one keeps its layout.
  RequestAlign();
}

void TControl::SetBounds(int left, int top, int width, int height) {
  // Negative sizes are clamped to zero.
  setGeometry(left, top, std::max(0, width), std::max(0, height));
  if (align_ != alNone) RequestAlign();
}

void TControl::SetEnabled(bool value) { QWidget::setEnabled(value); }

bool TControl::Visible() const {
  if (isWindow()) return isVisible();
  // Reports the control's own flag, not its ancestors' state, so a child of a hidden parent counts
  // as visible unless it was hidden explicitly itself.
  return !(testAttribute(Qt::WA_WState_Hidden) && testAttribute(Qt::WA_WState_ExplicitShowHide));
}

void TControl::SetVisible(bool value) {
  QWidget::setVisible(value);
  if (align_ != alNone) RequestAlign();
}

void TControl::SetHint(const QString& hint) {
  hint_ = hint;
  // hint_ keeps the text while ShowHint is off, so turning it back on restores the tooltip.
  setToolTip(showHint_ ? hint_ : QString());
  if (face_) face_->setToolTip(toolTip());
}

void TControl::SetShowHint(bool value) {
  showHint_ = value;
  SetHint(hint_);
}

void TControl::SetCursor(TCursor value) {
  cursor_ = value;
  // Unsetting the cursor lets the widget use its parent's cursor in place of a fixed shape.
  if (value.Value == crDefault)
    unsetCursor();
  else
    setCursor(CursorShapeOf(value));
}

void TControl::SetText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  TextChanged();
}

void TControl::SetColor(TColor color) {
  color_ = color;
  // A color set explicitly stops the control from following its parent's color.
  parentColor_ = false;
  ColorChanged();
}

void TControl::ColorChanged() {
  // When a face exists it covers the control, so the palette goes to the face.
  QWidget* target = face_ ? face_ : this;
  QPalette pal = target->palette();
  const QColor c = ToQColor(color_);
  pal.setColor(QPalette::Window, c);
  pal.setColor(QPalette::Base, c);
  target->setPalette(pal);
  // Without auto-fill the Window color in the palette is not painted.
  target->setAutoFillBackground(true);
}

void TControl::SetFont(TFont* font) {
  // The control keeps its own TFont; the given one is copied into it, never adopted.
  if (font && font != font_) font_->Assign(*font);
}

void TControl::SetParentFont(bool value) {
  parentFont_ = value;
  if (value && parent_) {
    applyingParentFont_ = true;
    font_->Assign(*parent_->Font());
    applyingParentFont_ = false;
  }
}

void TControl::SetParentColor(bool value) {
  parentColor_ = value;
  if (value && parent_) {
    // The color is copied directly, not through SetColor, which would clear parentColor_ again.
    color_ = parent_->Color();
    ColorChanged();
  }
}

void TControl::ApplyFont() {
  FontChanged();
  // Children that follow their parent's font take the new one.
  for (QObject* child : children()) {
    auto* control = qobject_cast<TControl*>(child);
    // Children with ParentFont off keep their own font, and the flag keeps ParentFont on for the
    // rest.
    if (!control || !control->parentFont_) continue;
    control->applyingParentFont_ = true;
    control->font_->Assign(*font_);
    control->applyingParentFont_ = false;
  }
}

void TControl::FontChanged() {
  const QFont font = font_->ToQFont();
  setFont(font);
  if (face_) face_->setFont(font);
  // Text colors are written only for a non-default font color, so the default case leaves the
  // palette as it is.
  if (font_->Color().Value != clWindowText) {
    QWidget* target = face_ ? face_ : this;
    QPalette pal = target->palette();
    pal.setColor(QPalette::WindowText, ToQColor(font_->Color()));
    pal.setColor(QPalette::Text, ToQColor(font_->Color()));
    pal.setColor(QPalette::ButtonText, ToQColor(font_->Color()));
    target->setPalette(pal);
  }
}

void TControl::SetAlign(TAlign align) {
  if (align == align_) return;
  align_ = align;
  RequestAlign();
}

// The parent lays out its aligned children, so any alignment change is handled there.
void TControl::RequestAlign() {
  if (parent_) parent_->Realign();
}

void TControl::Click() { onClick_(this); }

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  onMouseDown_(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) { onMouseMove_(this, shift, x, y); }

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  onMouseUp_(this, button, shift, x, y);
}

void TControl::SetFace(QWidget* face) {
  face_ = face;
  // The face becomes a child that fills the control, sits behind its other children and takes
  // focus in its place. A popup menu set earlier is routed to it as well.
  face_->setParent(this);
  face_->setGeometry(rect());
  face_->lower();
  face_->setFont(font());
  setFocusProxy(face_);
  face_->show();
  if (popupMenu_) RoutePopupMenu(face_);
}

void TControl::SetPopupMenu(QObject* menu) {
  popupMenu_ = menu;
  RoutePopupMenu(this);
  if (face_) RoutePopupMenu(face_);
}

// With a menu the widget asks for its context menu instead of showing its own.
void TControl::RoutePopupMenu(QWidget* widget) {
  // UniqueConnection keeps a repeated call on the same widget from connecting the slot twice and
  // opening the menu twice.
  widget->setContextMenuPolicy(popupMenu_ ? Qt::CustomContextMenu : Qt::DefaultContextMenu);
  connect(widget, &QWidget::customContextMenuRequested, this, &TControl::PopupMenuRequested,
          Qt::UniqueConnection);
}

// The request comes in the coordinates of the asking widget or, for a scrolling one, of its
// viewport.
void TControl::PopupMenuRequested(const QPoint& at) {
  auto* widget = qobject_cast<QWidget*>(sender());
  if (!widget) return;
  auto* area = qobject_cast<QAbstractScrollArea*>(widget);
  OpenPopupMenu((area ? area->viewport() : widget)->mapToGlobal(at));
}

void TControl::OpenPopupMenu(const QPoint& globalPos) {
  auto* menu = qobject_cast<TPopupMenu*>(popupMenu_);
  // Nothing opens unless the object is a TPopupMenu with AutoPopup on. The popup component is set
  // first so the menu knows which control asked for it.
  if (!menu || !menu->AutoPopup()) return;
  menu->SetPopupComponent(this);
  menu->Popup(globalPos.x(), globalPos.y());
}

void TControl::WndProc(TMessage&) {}

bool TControl::event(QEvent* event) {
  // Message events go to WndProc and are consumed; all other events get the default handling.
  if (event->type() == TMessageEvent::EventType()) {
    WndProc(static_cast<TMessageEvent*>(event)->Message);
    return true;
  }
  return QWidget::event(event);
}

void TControl::resizeEvent(QResizeEvent* event) {
  if (face_) face_->setGeometry(rect());
  QWidget::resizeEvent(event);
}

void TControl::mouseReleaseEvent(QMouseEvent* event) {
  // A face receives its own mouse events, so Click fires only without one, and only for a
  // left-button release inside the control.
  if (!face_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    Click();
  QWidget::mouseReleaseEvent(event);
}

void TControl::mouseDoubleClickEvent(QMouseEvent* event) {
  onDblClick_(this);
  QWidget::mouseDoubleClickEvent(event);
}

// ------------------------------------------------------------------------------- TWinControl

TWinControl::TWinControl(TComponent* owner, TWinControl* parent) : TControl(owner, parent) {
  // New win controls join the end of the parent's tab list, so the tab order starts as creation
  // order.
  if (parent) parent->InsertTabControl(this);
}

TWinControl::~TWinControl() {
  // Children outlive this part of the object; they must not reach back into it.
  for (QObject* child : children())
    if (auto* control = qobject_cast<TControl*>(child)) control->parent_ = nullptr;
  if (Parent()) Parent()->RemoveTabControl(this);
}

void TWinControl::SetParent(TWinControl* parent) {
  if (parent == Parent()) return;
  // The control leaves the old parent's tab list and joins the end of the new one.
  if (Parent()) Parent()->RemoveTabControl(this);
  TControl::SetParent(parent);
  if (parent) parent->InsertTabControl(this);
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
  TControl::SetBounds(left, top, width, height);
  // TControl::SetBounds only realigns the parent; this also resizes the face and lays out this
  // control's own children.
  if (Face()) Face()->setGeometry(rect());
  Realign();
}

void TWinControl::InsertTabControl(TWinControl* child) { tabList_.push_back(child); }

void TWinControl::RemoveTabControl(TWinControl* child) {
  tabList_.erase(std::remove(tabList_.begin(), tabList_.end(), child), tabList_.end());
}

int TWinControl::TabOrder() const {
  if (!Parent()) return -1;
  const auto& list = Parent()->tabList_;
  const auto it = std::find(list.begin(), list.end(), this);
  // -1 when there is no parent or the control is not in its tab list.
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TWinControl::SetTabOrder(int order) {
  if (!Parent() || order < 0) return;
  auto& list = Parent()->tabList_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  // Out-of-range orders append. Example: order 10 with three siblings gives position 3, the end;
  // negative orders are ignored above.
  const auto position = std::min<std::size_t>(static_cast<std::size_t>(order), list.size());
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(position), this);
}

std::vector<TWinControl*> TWinControl::TabOrderList() const {
  std::vector<TWinControl*> list;
  // Depth-first: each child is followed by its own descendants. Example: panel P holding A and B,
  // then button C, gives P, A, B, C.
  for (TWinControl* child : tabList_) {
    list.push_back(child);
    const auto inner = child->TabOrderList();
    list.insert(list.end(), inner.begin(), inner.end());
  }
  return list;
}

std::vector<TControl*> TWinControl::Controls() const {
  std::vector<TControl*> list;
  for (QObject* child : children())
    if (auto* control = qobject_cast<TControl*>(child)) list.push_back(control);
  return list;
}

bool TWinControl::CanFocus() const {
  // Focus policy is read from the focus proxy (the face) when there is one.
  const QWidget* target = focusProxy() ? focusProxy() : this;
  if (target->focusPolicy() == Qt::NoFocus) return false;
  // Every ancestor up to the window must be visible and enabled; controls use their own Visible
  // flag, other widgets use Qt's state.
  for (const QWidget* w = this; w; w = w->parentWidget()) {
    const auto* control = qobject_cast<const TControl*>(w);
    if (control ? !(control->Visible() && control->Enabled())
                : !(w->isVisible() && w->isEnabled()))
      return false;
    if (w->isWindow()) break;
  }
  return true;
}

void TWinControl::SetFocus() { setFocus(Qt::OtherFocusReason); }

bool TWinControl::Focused() const { return hasFocus(); }

bool TWinControl::ContainsControl(const TControl* control) const {
  for (const QWidget* w = control; w; w = w->parentWidget())
    if (w == this) return true;
  return false;
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool forward, bool checkTabStop,
                                          bool checkParent) const {
  const std::vector<TWinControl*> list = TabOrderList();
  if (list.empty()) return nullptr;
  const int count = static_cast<int>(list.size());
  int start = static_cast<int>(std::find(list.begin(), list.end(), current) - list.begin());
  // If current is not in the list, the first step lands on the first entry going forward or on the
  // last going backward. Example with four entries: forward start 3 steps to 0.
  if (start == count) start = forward ? count - 1 : 0;
  int i = start;
  do {
    i = forward ? (i + 1) % count : (i + count - 1) % count;
    TWinControl* candidate = list[static_cast<std::size_t>(i)];
    if (candidate->CanFocus() && (!checkTabStop || candidate->TabStop()) &&
        (!checkParent || candidate->Parent() == this))
      return candidate;
  } while (i != start);
  return nullptr;
}

void TWinControl::Realign() {
  // Guards against a nested call on this control while a layout pass is running.
  if (aligning_) return;
  aligning_ = true;
  // The area shrinks as each edge is claimed: top, then bottom, left, right, and client gets what
  // remains. Example: in 400x300 with a top control 30 high and a bottom one 20 high, the bottom
  // one goes at y 280, and a left one 50 wide gets x 0, y 30, 50x250.
  QRect area = rect();
  const auto aligned = [this](TAlign align) {
    std::vector<TControl*> list;
    for (TControl* c : Controls())
      if (c->Align() == align && c->Visible() && c != Face()) list.push_back(c);
    return list;
  };
  auto tops = aligned(alTop);
  // Sorting by current position keeps the stacking order: the topmost goes nearest the edge.
  std::sort(tops.begin(), tops.end(), [](auto a, auto b) { return a->Top() < b->Top(); });
  for (TControl* c : tops) {
    c->setGeometry(area.left(), area.top(), area.width(), c->Height());
    area.setTop(area.top() + c->Height());
  }
  auto bottoms = aligned(alBottom);
  std::sort(bottoms.begin(), bottoms.end(), [](auto a, auto b) { return a->Top() > b->Top(); });
  for (TControl* c : bottoms) {
    c->setGeometry(area.left(), area.bottom() + 1 - c->Height(), area.width(), c->Height());
    area.setBottom(area.bottom() - c->Height());
  }
  auto lefts = aligned(alLeft);
  std::sort(lefts.begin(), lefts.end(), [](auto a, auto b) { return a->Left() < b->Left(); });
  for (TControl* c : lefts) {
    c->setGeometry(area.left(), area.top(), c->Width(), area.height());
    area.setLeft(area.left() + c->Width());
  }
  auto rights = aligned(alRight);
  std::sort(rights.begin(), rights.end(), [](auto a, auto b) { return a->Left() > b->Left(); });
  for (TControl* c : rights) {
    c->setGeometry(area.right() + 1 - c->Width(), area.top(), c->Width(), area.height());
    area.setRight(area.right() - c->Width());
  }
  // All client-aligned children get the same remaining rectangle and overlap.
  for (TControl* c : aligned(alClient)) c->setGeometry(area);
  aligning_ = false;
}

void TWinControl::resizeEvent(QResizeEvent* event) {
  TControl::resizeEvent(event);
  Realign();
}

void TWinControl::DoEnter() { onEnter_(this); }
void TWinControl::DoExit() { onExit_(this); }

// Base answer: no key is wanted.
bool TWinControl::WantsKey(int, TShiftState) const { return false; }

void TWinControl::KeyDown(int& key, TShiftState shift) { onKeyDown_(this, key, shift); }
void TWinControl::KeyPress(QChar& key) { onKeyPress_(this, key); }
void TWinControl::KeyUp(int& key, TShiftState shift) { onKeyUp_(this, key, shift); }

// The search starts at the widget itself, so a win control returns itself.
TWinControl* WinControlOf(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget())
    if (auto* control = qobject_cast<TWinControl*>(w)) return control;
  return nullptr;
}

TControl* ControlOf(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget())
    if (auto* control = qobject_cast<TControl*>(w)) return control;
  return nullptr;
}

// Only Shift, Alt and Ctrl are mapped; other modifiers are dropped.
TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers) {
  TShiftState state;
  if (modifiers & Qt::ShiftModifier) state |= ssShift;
  if (modifiers & Qt::AltModifier) state |= ssAlt;
  if (modifiers & Qt::ControlModifier) state |= ssCtrl;
  return state;
}

}  // namespace qm
