// TQmRadioGroup: a captioned group of radio buttons (TQmGroupButton), one per line of Items,
// arranged in columns; ItemIndex is the checked one.
#pragma once

#include "controls/QmRadioButton.h"
#include "platform/widgets/Classes.h"
#include "platform/widgets/StdCtrls.h"

#include <vector>

namespace qm {

class TQmRadioGroup;

// A button of a radio group: made, owned and placed by the group, and reporting its clicks
// and keys to it.
class TQmGroupButton : public TQmRadioButton {
  Q_OBJECT

 public:
  explicit TQmGroupButton(TQmRadioGroup* group);
  TQmRadioGroup* Group() const { return group_; }

  void KeyDown(int& key, TShiftState shift) override;
  void KeyPress(QChar& key) override;

 protected:
  // Acted on only when the group allows the user's changes, and never while a click is being
  // handled; an error goes to the error box and leaves the button ready for the next click.
  void NativeClick() override;

 private:
  TQmRadioGroup* group_;
  bool inClick_ = false;
};

class TQmRadioGroup : public TCustomGroupBox {
  Q_OBJECT
  Q_PROPERTY(int Columns READ Columns WRITE SetColumns)
  Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
  Q_PROPERTY(qm::TStrings* Items READ Items WRITE SetItems)

 public:
  TQmRadioGroup(TComponent* owner, TWinControl* parent);
  ~TQmRadioGroup() override;

  TStrings* Items() const { return items_; }
  void SetItems(TStrings* items);
  // The checked button, -1 for none; a value out of range is clamped.
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int index);
  // 1 to 16.
  int Columns() const { return columns_; }
  void SetColumns(int value);
  void SetEnabled(bool value) override;
  void SetBounds(int left, int top, int width, int height) override;

  int ButtonCount() const { return static_cast<int>(buttons_.size()); }
  TQmGroupButton* Buttons(int index) const { return buttons_.at(static_cast<std::size_t>(index)); }

  // Whether the user may change the checked button; descendants may forbid it.
  virtual bool AllowUserChange() { return true; }
  // Places the buttons in their columns.
  void ArrangeButtons();

 protected:
  friend class TQmGroupButton;
  // A button was clicked: it becomes the checked one, and OnClick runs.
  void ButtonClick(TQmGroupButton* button);
  // Announced when ItemIndex changed by a click.
  virtual void Changed() {}
  void FontChanged() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ItemsChanged();
  void UpdateButtons();
  TStrings* items_;
  std::vector<TQmGroupButton*> buttons_;
  int itemIndex_ = -1;
  int columns_ = 1;
  bool updating_ = false;
};

}  // namespace qm
