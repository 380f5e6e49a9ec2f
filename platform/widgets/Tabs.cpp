/*
 * Keeps a tab index, a strip widget and a text list in step. Program changes go through
 * SetTabIndex and user picks come back from the strip through UserSelectTab. Both ask OnChange
 * through CanChange before storing the index, then move the strip quietly and run Click. Edits to
 * the list rebuild the strip.
 */
#include "platform/widgets/Tabs.h"

#include "platform/Errors.h"

namespace qm {

TTabSet::TTabSet(TComponent* owner, TWinControl* parent)
    : TWinControl(owner, parent), strip_(new TabStrip(nullptr)), tabs_(new TStrings(this)) {
  // The static local runs the event-type registration once per process, however many tab sets are
  // built.
  static const bool registered = [] {
    RegisterEventType<TTabChangeEvent>();
    return true;
  }();
  Q_UNUSED(registered);
  strip_->setShape(QTabBar::RoundedSouth);
  strip_->setFocusPolicy(Qt::NoFocus);
  strip_->UserSelect = [this](int index) { UserSelectTab(index); };
  SetFace(strip_);
  SetBounds(0, 0, 185, 21);
  connect(tabs_, &TStrings::Changed, this, [this] { TabsChanged(); });
}

void TTabSet::SetTabs(TStrings* tabs) {
  if (tabs && tabs != tabs_) tabs_->Assign(*tabs);
}

void TTabSet::SetTabIndex(int value) {
  if (value == tabIndex_) return;
  if (value < -1 || value >= tabs_->Count())
    throw EInvalidOperation(QStringLiteral("Tab index out of bounds"));
  if (!CanChange(value)) return;
  tabIndex_ = value;
  strip_->SetCurrentQuietly(value);
  Click();
}

bool TTabSet::CanChange(int newTab) {
  bool allow = true;
  onChange_(this, newTab, allow);
  return allow;
}

void TTabSet::TabsChanged() {
  // The index is lowered only when it falls past the end: with index 3 and two tabs left it
  // becomes 1, and an emptied list gives -1, no tab.
  if (tabIndex_ >= tabs_->Count()) tabIndex_ = tabs_->Count() - 1;
  strip_->Rebuild(tabs_->Lines(), tabIndex_);
}

void TTabSet::UserSelectTab(int index) {
  if (index >= 0 && index < tabs_->Count() && index != tabIndex_ && CanChange(index)) {
    tabIndex_ = index;
    strip_->SetCurrentQuietly(index);
    Click();
    return;
  }
  // A refused, repeated or out-of-range pick puts the strip back on the stored index, so the strip
  // never shows a tab other than TabIndex.
  strip_->SetCurrentQuietly(tabIndex_);
}

}  // namespace qm
