/*
 * Keeps one TQmGroupButton per line of Items, each hidden until it is placed. Any change of Items
 * rebuilds the buttons, their captions and the checked one, then places them. Each button's
 * OnClick reports to ButtonClick, which makes that button ItemIndex and runs Changed and the
 * group's Click. updating_ and the destroying mark keep the group's own checking, and its
 * destruction, from being reported.
 */
#include "controls/QmRadioGroup.h"

#include "platform/widgets/Dialogs.h"

#include <QFontMetrics>

namespace qm {

// ----------------------------------------------------------------------------- TQmGroupButton

TQmGroupButton::TQmGroupButton(TQmRadioGroup* group)
    : TQmRadioButton(group, group), group_(group) {
  setVisible(false);  // shown once arranged
  SetEnabled(group->Enabled());
  // This click, including the one SetChecked runs, is how the group learns which button is now
  // checked.
  SetOnClick(TNotifyEvent::Of([this](QObject*) { group_->ButtonClick(this); }));
}

void TQmGroupButton::NativeClick() {
  if (inClick_ || !group_->AllowUserChange()) return;
  inClick_ = true;
  try {
    TQmRadioButton::NativeClick();
  } catch (const std::exception& error) {
    inClick_ = false;
    MessageDlg(QString::fromUtf8(error.what()), mtError, mbOK);
    return;
  }
  inClick_ = false;
}

void TQmGroupButton::KeyDown(int& key, TShiftState shift) {
  TQmRadioButton::KeyDown(key, shift);
  // Only a key the button left unhandled (not set to 0) reaches the group.
  if (key) group_->KeyDown(key, shift);
}

void TQmGroupButton::KeyPress(QChar& key) {
  TQmRadioButton::KeyPress(key);
  if (!key.isNull()) group_->KeyPress(key);
  // The group still sees Backspace and Space; only afterwards is the key dropped, when the user
  // may not change the choice.
  if ((key == QChar(u'\b') || key == QChar(u' ')) && !group_->AllowUserChange()) key = QChar();
}

// ------------------------------------------------------------------------------ TQmRadioGroup

TQmRadioGroup::TQmRadioGroup(TComponent* owner, TWinControl* parent)
    : TCustomGroupBox(owner, parent), items_(new TStrings(this)) {
  connect(items_, &TStrings::Changed, this, [this] { ItemsChanged(); });
}

TQmRadioGroup::~TQmRadioGroup() {
  // The buttons report to the group; they go while it is still whole.
  MarkDestroying();
  // Deletes the owned buttons; buttons_ is then emptied so that no pointer to a deleted button
  // stays in it.
  DestroyComponents();
  buttons_.clear();
}

void TQmRadioGroup::SetItems(TStrings* items) {
  // Copies the lines; a null list or the group's own list is ignored.
  if (items && items != items_) items_->Assign(*items);
}

void TQmRadioGroup::ItemsChanged() {
  // E.g. ItemIndex 4 becomes 2 with 3 items, and -1 with no items.
  if (itemIndex_ >= items_->Count()) itemIndex_ = items_->Count() - 1;
  UpdateButtons();
}

void TQmRadioGroup::UpdateButtons() {
  while (ButtonCount() < items_->Count()) buttons_.push_back(new TQmGroupButton(this));
  while (ButtonCount() > items_->Count()) {
    delete buttons_.back();
    buttons_.pop_back();
  }
  for (int i = 0; i < ButtonCount(); ++i) Buttons(i)->SetCaption(items_->Strings(i));
  if (itemIndex_ >= 0) {
    // updating_ makes ButtonClick ignore the click this check runs, so a rebuild reports no
    // change.
    updating_ = true;
    Buttons(itemIndex_)->SetChecked(true);
    updating_ = false;
  }
  ArrangeButtons();
  update();
}

void TQmRadioGroup::SetItemIndex(int index) {
  index = std::clamp(index, -1, ButtonCount() - 1);
  if (index == itemIndex_) return;
  // The new button's click reaches ButtonClick, so setting ItemIndex in code also runs Changed and
  // OnClick.
  if (itemIndex_ >= 0) Buttons(itemIndex_)->SetChecked(false);
  itemIndex_ = index;
  if (itemIndex_ >= 0) Buttons(itemIndex_)->SetChecked(true);
}

void TQmRadioGroup::SetColumns(int value) {
  value = std::clamp(value, 1, 16);
  if (value == columns_) return;
  columns_ = value;
  ArrangeButtons();
  update();
}

void TQmRadioGroup::SetEnabled(bool value) {
  TCustomGroupBox::SetEnabled(value);
  for (TQmGroupButton* button : buttons_) button->SetEnabled(value);
}

void TQmRadioGroup::SetBounds(int left, int top, int width, int height) {
  TCustomGroupBox::SetBounds(left, top, width, height);
  ArrangeButtons();  // a hidden group gets no resize event until it is shown
}

void TQmRadioGroup::ButtonClick(TQmGroupButton* button) {
  if (updating_ || Destroying()) return;
  const auto at = std::find(buttons_.begin(), buttons_.end(), button);
  if (at == buttons_.end()) return;
  itemIndex_ = static_cast<int>(at - buttons_.begin());
  Changed();
  Click();
}

void TQmRadioGroup::ArrangeButtons() {
  if (buttons_.empty()) return;
  const int h = QFontMetrics(font()).height();
  const int count = ButtonCount();
  // Buttons fill columns top to bottom. E.g. 5 buttons in 2 columns give 3 rows. A width of 210
  // gives buttons 100 wide. A height of 100 with a font height of 16 leaves 79 usable, so buttons
  // are 26 high and the top margin is 17.
  const int rows = (count + columns_ - 1) / columns_;
  const int buttonWidth = (width() - 10) / columns_;
  const int usable = height() - h - 5;
  const int buttonHeight = usable / rows;
  const int topMargin = h + 1 + (usable % rows) / 2;
  setUpdatesEnabled(false);  // moved in one batch
  for (int k = 0; k < count; ++k) {
    // In that example button 4 lands in column 1, row 1: left 108, top 43.
    int left = (k / rows) * buttonWidth + 8;
    // Mirroring: 210 - 108 - 100 puts button 4 at left 2.
    if (layoutDirection() == Qt::RightToLeft) left = width() - left - buttonWidth;
    TQmGroupButton* button = Buttons(k);
    button->SetBounds(left, (k % rows) * buttonHeight + topMargin, buttonWidth, buttonHeight);
    button->SetVisible(true);
  }
  setUpdatesEnabled(true);
}

void TQmRadioGroup::FontChanged() {
  TCustomGroupBox::FontChanged();
  ArrangeButtons();
}

void TQmRadioGroup::resizeEvent(QResizeEvent* event) {
  TCustomGroupBox::resizeEvent(event);
  ArrangeButtons();
}

}  // namespace qm
