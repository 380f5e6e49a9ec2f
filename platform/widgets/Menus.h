// Menus: items in a tree under a menu's root item, shown as Qt menus when they pop up.
//
// Menu items are components of the form (found by name, converted and translated like any
// component); a menu's Items is the root of the tree. An item captioned "-" is a separator.
// Owner-drawn menus paint their items themselves in the library; here the flag is kept for the
// code that sets it and Qt draws the items.
#pragma once

#include "platform/Errors.h"
#include "platform/widgets/Component.h"
#include "platform/widgets/Events.h"
#include "platform/widgets/Graphics.h"
#include "platform/widgets/ImgList.h"

#include <QMenu>
#include <QPointer>

#include <vector>

class QMenuBar;

namespace qm {

// An item index out of range, or an item inserted into two menus.
QM_DECLARE_EXCEPTION(EMenuError, Exception);

// A shortcut: a Qt key combined with Qt's modifier flags (as QKeyCombination::toCombined).
using TShortCut = int;
TShortCut ShortCut(int key, TShiftState shift);
QString ShortCutToText(TShortCut shortCut);
TShortCut TextToShortCut(const QString& text);  // 0 when the text names no key

class TMenu;

class TMenuItem : public TNonVisualComponent {
  Q_OBJECT
  Q_PROPERTY(qm::TBitmap* Bitmap READ Bitmap WRITE SetBitmap)
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
  Q_PROPERTY(bool Default READ Default WRITE SetDefault)
  Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
  Q_PROPERTY(int GroupIndex READ GroupIndex WRITE SetGroupIndex)
  Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
  Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
  Q_PROPERTY(bool RadioItem READ RadioItem WRITE SetRadioItem)
  Q_PROPERTY(int ShortCut READ ShortCut WRITE SetShortCut)
  Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
  Q_PROPERTY(qm::TNotifyEvent OnClick READ OnClick WRITE SetOnClick)

 public:
  explicit TMenuItem(TComponent* owner);
  // Frees the sub-items and leaves the parent item.
  ~TMenuItem() override;

  QString Caption() const { return caption_; }
  void SetCaption(const QString& value) { caption_ = value; }
  bool Checked() const { return checked_; }
  // Checking a radio item unchecks the radio items of its group among its siblings.
  void SetChecked(bool value);
  bool Default() const { return default_; }
  void SetDefault(bool value) { default_ = value; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value) { enabled_ = value; }
  int GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int value) { groupIndex_ = value; }
  QString Hint() const { return hint_; }
  void SetHint(const QString& value) { hint_ = value; }
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int value) { imageIndex_ = value; }
  bool RadioItem() const { return radioItem_; }
  void SetRadioItem(bool value) { radioItem_ = value; }
  TShortCut ShortCut() const { return shortCut_; }
  void SetShortCut(TShortCut value) { shortCut_ = value; }
  bool Visible() const { return visible_; }
  void SetVisible(bool value) { visible_ = value; }
  TBitmap* Bitmap() const { return bitmap_; }
  void SetBitmap(TBitmap* bitmap);
  bool IsLine() const { return caption_ == QLatin1String("-"); }

  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int index) const;  // raises EMenuError out of range
  TMenuItem* Parent() const { return parent_; }
  int IndexOf(const TMenuItem* item) const;  // -1 when not a sub-item
  void Add(TMenuItem* item) { Insert(Count(), item); }
  // Raises EMenuError for a bad index or an item that already has a parent.
  void Insert(int index, TMenuItem* item);
  // Takes the sub-item out of the list without freeing it.
  void Delete(int index);
  void Remove(TMenuItem* item);
  // Frees every sub-item.
  void Clear();
  // The menu whose tree holds this item, or null.
  TMenu* GetParentMenu() const;

  // Runs OnClick when the item is enabled.
  virtual void Click();
  TNotifyEvent OnClick() const { return onClick_; }
  void SetOnClick(const TNotifyEvent& handler) { onClick_ = handler; }

 private:
  friend class TMenu;
  QString caption_;
  QString hint_;
  bool checked_ = false;
  bool default_ = false;
  bool enabled_ = true;
  bool visible_ = true;
  bool radioItem_ = false;
  int groupIndex_ = 0;
  int imageIndex_ = -1;
  TShortCut shortCut_ = 0;
  TBitmap* bitmap_;
  TMenuItem* parent_ = nullptr;
  TMenu* menu_ = nullptr;  // set on a menu's root item
  std::vector<TMenuItem*> items_;
  TNotifyEvent onClick_;
};

// What popup and main menus share: the item tree, the image list, owner drawing.
class TMenu : public TNonVisualComponent {
  Q_OBJECT
  Q_PROPERTY(qm::TImageList* Images READ Images WRITE SetImages)
  Q_PROPERTY(qm::TMenuItem* Items READ Items)
  Q_PROPERTY(bool OwnerDraw READ OwnerDraw WRITE SetOwnerDraw)

 public:
  explicit TMenu(TComponent* owner);

  TMenuItem* Items() const { return items_; }
  TImageList* Images() const { return images_; }
  void SetImages(TImageList* images) { images_ = images; }
  bool OwnerDraw() const { return ownerDraw_; }
  void SetOwnerDraw(bool value) { ownerDraw_ = value; }

  // Adds the visible sub-items of `parent` to `menu` (sub-items as sub-menus, "-" as
  // separators); choosing an entry clicks its item.
  void FillMenu(QMenu* menu, const TMenuItem* parent) const;

 private:
  QIcon IconOf(const TMenuItem* item) const;
  TMenuItem* items_;
  QPointer<TImageList> images_;
  bool ownerDraw_ = false;
};

class TPopupMenu : public TMenu {
  Q_OBJECT
  Q_PROPERTY(qm::TPopupAlignment Alignment READ Alignment WRITE SetAlignment)
  Q_PROPERTY(bool AutoPopup READ AutoPopup WRITE SetAutoPopup)
  Q_PROPERTY(qm::TNotifyEvent OnPopup READ OnPopup WRITE SetOnPopup)

 public:
  explicit TPopupMenu(TComponent* owner) : TMenu(owner) {}

  TPopupAlignment Alignment() const { return alignment_; }
  void SetAlignment(TPopupAlignment value) { alignment_ = value; }
  // Whether a control that uses this menu opens it on a right click.
  bool AutoPopup() const { return autoPopup_; }
  void SetAutoPopup(bool value) { autoPopup_ = value; }
  // The component the menu was last opened for (set by that component).
  QObject* PopupComponent() const { return popupComponent_; }
  void SetPopupComponent(QObject* component) { popupComponent_ = component; }

  // Runs OnPopup and opens the menu at the screen point (x, y), aligned by Alignment. It
  // returns at once; the menu closes itself and clicks the chosen item.
  virtual void Popup(int x, int y);
  // The menu opened by the last Popup while it is open, or null.
  QMenu* PopupWidget() const { return shown_; }

  TNotifyEvent OnPopup() const { return onPopup_; }
  void SetOnPopup(const TNotifyEvent& handler) { onPopup_ = handler; }

 private:
  TPopupAlignment alignment_ = paLeft;
  bool autoPopup_ = true;
  QPointer<QObject> popupComponent_;
  QPointer<QMenu> shown_;
  TNotifyEvent onPopup_;
};

class TMainMenu : public TMenu {
  Q_OBJECT

 public:
  explicit TMainMenu(TComponent* owner) : TMenu(owner) {}
  // Fills a menu bar: top items with sub-items become menus, the others entries.
  void FillMenuBar(QMenuBar* bar) const;
};

}  // namespace qm
