/*
 * Bridges the platform's menu items to Qt menus and translates shortcuts to and from Qt key
 * combinations. A TMenuItem tree owns its sub-items through raw parent and child pointers; TMenu's
 * root item carries a back pointer to its menu. Popup and menu-bar code rebuild fresh Qt widgets
 * from the tree each time they are filled, copying caption, state, icon and shortcut. Chosen Qt
 * entries call back into the item only while it still exists.
 */
#include "platform/widgets/Menus.h"

#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace qm {

namespace {

// The shortcut is already a combined key-and-modifier value, so it is unpacked directly into a
// single-key sequence.
QKeySequence SequenceOf(TShortCut shortCut) {
  return QKeySequence(QKeyCombination::fromCombined(shortCut));
}

EMenuError IndexError() { return EMenuError(QStringLiteral("Menu index out of range")); }

// Clicking the Qt entry clicks the item, if the item still exists.
void ConnectClick(QAction* action, TMenuItem* item) {
  QObject::connect(action, &QAction::triggered, action, [guard = QPointer<TMenuItem>(item)] {
    if (guard) guard->Click();
  });
}

}  // namespace

// Only Shift, Ctrl and Alt are carried over; any other flag in `shift` is dropped.
TShortCut ShortCut(int key, TShiftState shift) {
  Qt::KeyboardModifiers modifiers;
  if (shift.testFlag(ssShift)) modifiers |= Qt::ShiftModifier;
  if (shift.testFlag(ssCtrl)) modifiers |= Qt::ControlModifier;
  if (shift.testFlag(ssAlt)) modifiers |= Qt::AltModifier;
  return QKeyCombination(modifiers, static_cast<Qt::Key>(key)).toCombined();
}

QString ShortCutToText(TShortCut shortCut) {
  // A zero shortcut gives an empty string rather than a key name.
  return shortCut ? SequenceOf(shortCut).toString(QKeySequence::PortableText) : QString();
}

TShortCut TextToShortCut(const QString& text) {
  const QKeySequence sequence(text, QKeySequence::PortableText);
  // Only the first key of a multi-key sequence is kept; text that parses to nothing gives 0.
  return sequence.isEmpty() ? 0 : sequence[0].toCombined();
}

// ---------------------------------------------------------------------------------- TMenuItem

TMenuItem::TMenuItem(TComponent* owner) : TNonVisualComponent(owner), bitmap_(new TBitmap(this)) {}

TMenuItem::~TMenuItem() {
  // The parent's list is left first, so it never points at this item; Clear then deletes each
  // child, and each child's destructor removes it from this item's list.
  if (parent_) parent_->Remove(this);
  Clear();
}

void TMenuItem::SetChecked(bool value) {
  if (value == checked_) return;
  checked_ = value;
  // Only checking a radio item that has a parent affects siblings; siblings are unchecked by
  // setting the field directly, so no further group walk follows.
  if (!value || !radioItem_ || !parent_) return;
  for (TMenuItem* sibling : parent_->items_)
    if (sibling != this && sibling->radioItem_ && sibling->groupIndex_ == groupIndex_)
      sibling->checked_ = false;
}

void TMenuItem::SetBitmap(TBitmap* bitmap) {
  // The owned bitmap is never replaced: a given bitmap is copied into it and null empties its
  // image.
  if (bitmap == bitmap_) return;
  if (bitmap)
    bitmap_->Assign(*bitmap);
  else
    bitmap_->SetImage(QImage());
}

TMenuItem* TMenuItem::Items(int index) const {
  if (index < 0 || index >= Count()) throw IndexError();
  return items_[static_cast<std::size_t>(index)];
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i] == item) return static_cast<int>(i);
  return -1;
}

void TMenuItem::Insert(int index, TMenuItem* item) {
  if (!item) return;
  if (item->parent_ || item == this) throw EMenuError(QStringLiteral("Menu inserted twice"));
  if (index < 0 || index > Count()) throw IndexError();
  items_.insert(items_.begin() + index, item);
  item->parent_ = this;
}

void TMenuItem::Delete(int index) {
  // Items raises before the erase, so a bad index leaves the list unchanged.
  TMenuItem* item = Items(index);
  items_.erase(items_.begin() + index);
  item->parent_ = nullptr;
}

void TMenuItem::Remove(TMenuItem* item) {
  const int index = IndexOf(item);
  if (index >= 0) Delete(index);
}

void TMenuItem::Clear() {
  // Each sub-item takes itself out of the list as it goes.
  while (!items_.empty()) delete items_.back();
}

TMenu* TMenuItem::GetParentMenu() const {
  // Only a menu's root item has menu_ set, so a tree not under any menu yields null.
  const TMenuItem* root = this;
  while (root->parent_) root = root->parent_;
  return root->menu_;
}

void TMenuItem::Click() {
  if (enabled_) onClick_(this);
}

// -------------------------------------------------------------------------------------- TMenu

TMenu::TMenu(TComponent* owner) : TNonVisualComponent(owner), items_(new TMenuItem(this)) {
  // Marks the root so GetParentMenu can find this menu from any item below it.
  items_->menu_ = this;
}

QIcon TMenu::IconOf(const TMenuItem* item) const {
  // An in-range image-list index wins; otherwise the item's bitmap is used with its transparent
  // colour masked out.
  if (images_ && item->ImageIndex() >= 0 && item->ImageIndex() < images_->Count())
    return images_->Icon(item->ImageIndex());
  const TBitmap* bitmap = item->Bitmap();
  if (bitmap->Empty()) return QIcon();
  return QIcon(QPixmap::fromImage(MaskedImage(bitmap->Image(), bitmap->TransparentColor())));
}

void TMenu::FillMenu(QMenu* menu, const TMenuItem* parent) const {
  for (int i = 0; i < parent->Count(); ++i) {
    TMenuItem* item = parent->Items(i);
    if (!item->Visible()) continue;
    if (item->IsLine()) {
      menu->addSeparator();
      continue;
    }
    QAction* action = nullptr;
    // Items with sub-items become sub-menus and get no click connection, so choosing them never
    // runs Click.
    if (item->Count() > 0) {
      QMenu* sub = menu->addMenu(IconOf(item), item->Caption());
      FillMenu(sub, item);
      action = sub->menuAction();
    } else {
      action = menu->addAction(IconOf(item), item->Caption());
      ConnectClick(action, item);
    }
    action->setEnabled(item->Enabled());
    action->setCheckable(item->Checked() || item->RadioItem());
    action->setChecked(item->Checked());
    action->setStatusTip(item->Hint());
    if (item->ShortCut()) action->setShortcut(SequenceOf(item->ShortCut()));
    if (item->Default()) {
      QFont font = action->font();
      font.setBold(true);
      action->setFont(font);
    }
  }
}

// --------------------------------------------------------------------------------- TPopupMenu

void TPopupMenu::Popup(int x, int y) {
  onPopup_(this);
  // The menu frees itself when closed, which also turns shown_ back to null.
  auto* menu = new QMenu;
  menu->setAttribute(Qt::WA_DeleteOnClose);
  FillMenu(menu, Items());
  // A menu with no visible entries is freed at once and shown_ keeps its earlier value.
  if (menu->actions().isEmpty()) {
    delete menu;
    return;
  }
  QPoint at(x, y);
  const int width = menu->sizeHint().width();
  // With width 120 and x 500, paRight opens at 380 so the right edge meets x, and paCenter opens
  // at 440.
  if (alignment_ == paRight) at.rx() -= width;
  if (alignment_ == paCenter) at.rx() -= width / 2;
  shown_ = menu;
  menu->popup(at);
}

// ---------------------------------------------------------------------------------- TMainMenu

void TMainMenu::FillMenuBar(QMenuBar* bar) const {
  // Top-level bar entries get caption and enabled state only: no icons, checks or shortcuts.
  for (int i = 0; i < Items()->Count(); ++i) {
    TMenuItem* item = Items()->Items(i);
    if (!item->Visible()) continue;
    if (item->Count() > 0) {
      QMenu* sub = bar->addMenu(item->Caption());
      FillMenu(sub, item);
      sub->menuAction()->setEnabled(item->Enabled());
    } else {
      QAction* action = bar->addAction(item->Caption());
      action->setEnabled(item->Enabled());
      ConnectClick(action, item);
    }
  }
}

}  // namespace qm
