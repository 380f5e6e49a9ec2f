// Common controls: page controls and tab sheets, list views, tool bars, status bars and tree
// views.
//
// Change notifications follow the component library: "…ing" events come before a change and
// may refuse it, the plain event comes after it. Controls whose Qt widget would apply a user's
// change by itself (a tab strip, a list's selection) propose the change to the control first,
// so a refusal leaves the screen and the control's state as they were.
#pragma once

#include "platform/widgets/Classes.h"
#include "platform/widgets/Controls.h"

#include <QPointer>
#include <QStringList>
#include <QTabBar>

#include <functional>
#include <vector>

class QItemSelection;
class QTreeWidget;
class QTreeWidgetItem;

namespace qm {

class TImageList;

class TListColumn;
class TListItem;
class TListView;
class TPageControl;
class TTreeNode;
class TTreeView;

QM_DECLARE_EVENT(TLVSelectItemEvent, QObject*, qm::TListItem*, bool);
QM_DECLARE_EVENT(TLVChangeEvent, QObject*, qm::TListItem*, qm::TItemChange);
QM_DECLARE_EVENT(TLVChangingEvent, QObject*, qm::TListItem*, qm::TItemChange, bool&);
QM_DECLARE_EVENT(TLVEditedEvent, QObject*, qm::TListItem*, QString&);
QM_DECLARE_EVENT(TLVEditingEvent, QObject*, qm::TListItem*, bool&);
QM_DECLARE_EVENT(TLVColumnClickEvent, QObject*, qm::TListColumn*);
// Compare: negative, zero or positive as Item1 sorts before, with or after Item2.
QM_DECLARE_EVENT(TLVCompareEvent, QObject*, qm::TListItem*, qm::TListItem*, int, int&);
QM_DECLARE_EVENT(TTVChangedEvent, QObject*, qm::TTreeNode*);

// A tab strip that proposes the user's choices instead of applying them: a click on another tab
// or an arrow key calls UserSelect, and only the owning control moves the current tab (with
// SetCurrentQuietly). Tab sets and page controls draw their tabs with it.
class TabStrip final : public QTabBar {
  Q_OBJECT

 public:
  explicit TabStrip(QWidget* parent);

  // Called with the tab the user chose; the owner decides.
  std::function<void(int)> UserSelect;
  // Draws one tab instead of the style, when set: painter, tab index, rectangle, active.
  std::function<void(QPainter&, int, const QRect&, bool)> DrawTab;
  // Moves the current tab without notifying anyone.
  void SetCurrentQuietly(int index);
  // Replaces the tab texts and sets the current tab, without notifying anyone.
  void Rebuild(const QStringList& texts, int current);
  // Fixed size of every tab; a zero part keeps the style's size for that part.
  void SetFixedTabSize(QSize size);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  QSize tabSizeHint(int index) const override;
  QSize minimumTabSizeHint(int index) const override;

 private:
  QSize fixedSize_;
  bool quiet_ = false;
};

// ------------------------------------------------------------------------------ page control

// One page of a page control; its caption is the tab's text.
class TTabSheet : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(qm::TFont* Font READ Font WRITE SetFont)
  Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
  Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
  Q_PROPERTY(int PageIndex READ PageIndex WRITE SetPageIndex)
  Q_PROPERTY(bool TabVisible READ TabVisible WRITE SetTabVisible)
  Q_PROPERTY(qm::TNotifyEvent OnShow READ OnShow WRITE SetOnShow)
  Q_PROPERTY(qm::TNotifyEvent OnHide READ OnHide WRITE SetOnHide)

 public:
  // A sheet created on a page control becomes one of its pages.
  TTabSheet(TComponent* owner, TWinControl* parent);
  ~TTabSheet() override;
  void SetParent(TWinControl* parent) override;

  TPageControl* PageControl() const { return pageControl_; }
  // Makes the sheet a page of `control` (the last one), or of none.
  void SetPageControl(TPageControl* control);
  // Position among the pages, from 0; -1 without a page control.
  int PageIndex() const;
  void SetPageIndex(int index);
  // Position among the visible tabs; -1 when the tab is hidden or there is no page control.
  int TabIndex() const;
  // Whether the page has a tab; a page without one stays in the page list.
  bool TabVisible() const { return tabVisible_; }
  void SetTabVisible(bool value);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int value) { imageIndex_ = value; }

  TNotifyEvent OnShow() const { return onShow_; }
  void SetOnShow(const TNotifyEvent& handler) { onShow_ = handler; }
  TNotifyEvent OnHide() const { return onHide_; }
  void SetOnHide(const TNotifyEvent& handler) { onHide_ = handler; }

 protected:
  void TextChanged() override;
  // The sheet came on screen (it became the active page of a showing control) or went off it.
  virtual void DoShow();
  virtual void DoHide();
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  friend class TPageControl;
  TPageControl* pageControl_ = nullptr;
  bool tabVisible_ = true;
  int imageIndex_ = -1;
  TNotifyEvent onShow_;
  TNotifyEvent onHide_;
};

// Pages with a tab strip on one edge; the active page fills the rest. The pages are the
// control's own child sheets, in page order.
class TPageControl : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(qm::TTabSheet* ActivePage READ ActivePage WRITE SetActivePage)
  Q_PROPERTY(qm::TAlign Align READ Align WRITE SetAlign)
  Q_PROPERTY(qm::TFont* Font READ Font WRITE SetFont)
  Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
  Q_PROPERTY(bool HotTrack READ HotTrack WRITE SetHotTrack)
  Q_PROPERTY(bool MultiLine READ MultiLine WRITE SetMultiLine)
  Q_PROPERTY(bool OwnerDraw READ OwnerDraw WRITE SetOwnerDraw)
  Q_PROPERTY(int TabHeight READ TabHeight WRITE SetTabHeight)
  Q_PROPERTY(int TabWidth READ TabWidth WRITE SetTabWidth)
  Q_PROPERTY(qm::TTabPosition TabPosition READ TabPosition WRITE SetTabPosition)
  Q_PROPERTY(qm::TNotifyEvent OnChange READ OnChange WRITE SetOnChange)
  Q_PROPERTY(qm::TTabChangingEvent OnChanging READ OnChanging WRITE SetOnChanging)

 public:
  TPageControl(TComponent* owner, TWinControl* parent);
  ~TPageControl() override;

  int PageCount() const { return static_cast<int>(pages_.size()); }
  TTabSheet* Pages(int index) const;  // null out of range
  TTabSheet* ActivePage() const { return activePage_; }
  // Shows `page` (one of this control's pages, or null for none) without OnChanging or
  // OnChange, as the library does for the program's own changes.
  void SetActivePage(TTabSheet* page);
  int ActivePageIndex() const;
  void SetActivePageIndex(int index);  // out of range: no active page
  // The page after (or before) `current`, wrapping around; pages without a tab are skipped
  // when `checkTabVisible`. Null when there is none.
  TTabSheet* FindNextPage(TTabSheet* current, bool forward, bool checkTabVisible) const;
  // Moves to the next (previous) page with a tab, wrapping, as the user would: OnChanging
  // may refuse, OnChange follows the change.
  void SelectNextPage(bool forward, bool checkTabVisible = true);
  // The page that the visible tab `tabIndex` shows; null out of range.
  TTabSheet* TabPage(int tabIndex) const;
  // The area the pages fill.
  QRect DisplayRect() const;

  bool HotTrack() const { return hotTrack_; }
  void SetHotTrack(bool value);
  // Kept for stored forms; the strip shows one row of tabs and scrolls when they do not fit.
  bool MultiLine() const { return multiLine_; }
  void SetMultiLine(bool value) { multiLine_ = value; }
  // Whether DrawTab paints the tabs instead of the style.
  bool OwnerDraw() const { return ownerDraw_; }
  void SetOwnerDraw(bool value);
  int TabHeight() const { return tabHeight_; }
  void SetTabHeight(int value);
  int TabWidth() const { return tabWidth_; }
  void SetTabWidth(int value);
  TTabPosition TabPosition() const { return tabPosition_; }
  void SetTabPosition(TTabPosition value);

  TNotifyEvent OnChange() const { return onChange_; }
  void SetOnChange(const TNotifyEvent& handler) { onChange_ = handler; }
  TTabChangingEvent OnChanging() const { return onChanging_; }
  void SetOnChanging(const TTabChangingEvent& handler) { onChanging_ = handler; }

  // The Qt tab strip (tests and owner-drawn descendants).
  TabStrip* Strip() const { return strip_; }

 protected:
  // Asks OnChanging whether the active page may change.
  virtual bool CanChange();
  // Runs OnChange after a change by the user or by SelectNextPage.
  virtual void Change();
  // Paints one tab when OwnerDraw is on: the default fills it and centres the page caption.
  virtual void DrawTab(QPainter& painter, int tabIndex, const QRect& rect, bool active);
  void FontChanged() override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  friend class TTabSheet;
  void InsertPage(TTabSheet* page);
  void RemovePage(TTabSheet* page);
  void MovePage(TTabSheet* page, int index);
  void PageTabChanged(TTabSheet* page);
  void ChangeActivePage(TTabSheet* page);
  void UserSelectTab(int tabIndex);
  void RebuildTabs();
  void LayoutPages();
  bool Quiet() const;

  TabStrip* strip_;
  std::vector<TTabSheet*> pages_;
  TTabSheet* activePage_ = nullptr;
  bool hotTrack_ = false;
  bool multiLine_ = false;
  bool ownerDraw_ = false;
  int tabHeight_ = 0;
  int tabWidth_ = 0;
  TTabPosition tabPosition_ = tpTop;
  TNotifyEvent onChange_;
  TTabChangingEvent onChanging_;
};

// --------------------------------------------------------------------------------- list view

// A column of a list view (shown in the report style).
class TListColumn : public TCollectionItem {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(int Width READ Width WRITE SetWidth)
  Q_PROPERTY(qm::TAlignment Alignment READ Alignment WRITE SetAlignment)
  Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)

 public:
  // Width values that size the column itself: to its contents, or to its header text.
  static constexpr int AutoSizeToContents = -1;
  static constexpr int AutoSizeToHeader = -2;

  explicit TListColumn(TCollection* collection);
  QString Caption() const { return caption_; }
  void SetCaption(const QString& value);
  // The width on screen; AutoSizeToContents and AutoSizeToHeader are applied when set.
  int Width() const;
  void SetWidth(int value);
  // The first column is always left-aligned, as the platform's lists show it.
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  // Whether the column shares the width that the fixed columns leave.
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool value);

 private:
  friend class TListView;
  QString caption_;
  int width_ = 50;
  TAlignment alignment_ = taLeftJustify;
  bool autoSize_ = false;
};

// The columns of a list view.
class TListColumns : public TCollection {
  Q_OBJECT

 public:
  explicit TListColumns(TListView* view);
  TListColumn* Add() { return static_cast<TListColumn*>(TCollection::Add()); }
  TListColumn* Item(int index) const {
    return static_cast<TListColumn*>(TCollection::Item(index));
  }
  TListView* Owner() const { return view_; }

 protected:
  TCollectionItem* CreateItem() override;

 private:
  TListView* view_;
};

// A row of a list view: its caption, the texts of the further columns, its states.
class TListItem : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(qm::TStrings* SubItems READ SubItems)
  Q_PROPERTY(bool Selected READ Selected WRITE SetSelected)
  Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
  Q_PROPERTY(bool Focused READ Focused WRITE SetFocused)
  Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
  Q_PROPERTY(int Index READ Index)

 public:
  QString Caption() const { return caption_; }
  // A refusal by the list view's OnChanging keeps the old caption.
  void SetCaption(const QString& value);
  TStrings* SubItems() const { return subItems_; }
  bool Selected() const { return selected_; }
  void SetSelected(bool value);
  bool Checked() const { return checked_; }
  void SetChecked(bool value);
  bool Focused() const;
  void SetFocused(bool value);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int value);
  int Index() const;
  TListView* ListView() const { return view_; }
  // Starts editing the caption in place, as F2 does; false when the list refuses.
  bool EditCaption();
  // Removes the item from its list and destroys it.
  void Delete();
  void* Data = nullptr;

 private:
  friend class TListItems;
  friend class TListView;
  explicit TListItem(TListView* view);

  TListView* view_;
  QString caption_;
  TStrings* subItems_;
  bool selected_ = false;
  bool checked_ = false;
  int imageIndex_ = -1;
  QTreeWidgetItem* face_ = nullptr;
};

// The rows of a list view, in the order shown.
class TListItems : public QObject {
  Q_OBJECT
  Q_PROPERTY(int Count READ Count)

 public:
  explicit TListItems(TListView* view);
  ~TListItems() override;

  int Count() const { return static_cast<int>(items_.size()); }
  TListItem* Item(int index) const;  // null out of range
  // A new empty row at the end (at its sorted place when the list sorts).
  TListItem* Add();
  TListItem* Insert(int index);
  void Delete(int index);
  void Clear();
  int IndexOf(const TListItem* item) const;
  // Suspends screen updates until the matching EndUpdate.
  void BeginUpdate();
  void EndUpdate();
  TListView* Owner() const { return view_; }

 private:
  friend class TListItem;
  friend class TListView;
  TListItem* InsertAt(int index);
  void Detach(TListItem* item);

  TListView* view_;
  std::vector<TListItem*> items_;
  int updating_ = 0;
};

// A list of rows shown as a plain list of captions or, in the report style, as columns with
// each row's sub-items. Captions may be edited in place unless ReadOnly.
class TListView : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(qm::TAlign Align READ Align WRITE SetAlign)
  Q_PROPERTY(qm::TColor Color READ Color WRITE SetColor)
  Q_PROPERTY(qm::TFont* Font READ Font WRITE SetFont)
  Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
  Q_PROPERTY(qm::TListColumns* Columns READ Columns)
  Q_PROPERTY(qm::TListItems* Items READ Items)
  Q_PROPERTY(qm::TViewStyle ViewStyle READ ViewStyle WRITE SetViewStyle)
  Q_PROPERTY(QObject* LargeImages READ LargeImages WRITE SetLargeImages)
  Q_PROPERTY(QObject* SmallImages READ SmallImages WRITE SetSmallImages)
  Q_PROPERTY(bool Checkboxes READ Checkboxes WRITE SetCheckboxes)
  Q_PROPERTY(bool ColumnClick READ ColumnClick WRITE SetColumnClick)
  Q_PROPERTY(bool GridLines READ GridLines WRITE SetGridLines)
  Q_PROPERTY(bool HideSelection READ HideSelection WRITE SetHideSelection)
  Q_PROPERTY(bool MultiSelect READ MultiSelect WRITE SetMultiSelect)
  Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
  Q_PROPERTY(bool RowSelect READ RowSelect WRITE SetRowSelect)
  Q_PROPERTY(bool ShowColumnHeaders READ ShowColumnHeaders WRITE SetShowColumnHeaders)
  Q_PROPERTY(qm::TSortType SortType READ SortType WRITE SetSortType)
  Q_PROPERTY(qm::TNotifyEvent OnClick READ OnClick WRITE SetOnClick)
  Q_PROPERTY(qm::TNotifyEvent OnDblClick READ OnDblClick WRITE SetOnDblClick)
  Q_PROPERTY(qm::TLVChangeEvent OnChange READ OnChange WRITE SetOnChange)
  Q_PROPERTY(qm::TLVChangingEvent OnChanging READ OnChanging WRITE SetOnChanging)
  Q_PROPERTY(qm::TLVColumnClickEvent OnColumnClick READ OnColumnClick WRITE SetOnColumnClick)
  Q_PROPERTY(qm::TLVCompareEvent OnCompare READ OnCompare WRITE SetOnCompare)
  Q_PROPERTY(qm::TLVEditedEvent OnEdited READ OnEdited WRITE SetOnEdited)
  Q_PROPERTY(qm::TLVEditingEvent OnEditing READ OnEditing WRITE SetOnEditing)
  Q_PROPERTY(qm::TLVSelectItemEvent OnSelectItem READ OnSelectItem WRITE SetOnSelectItem)

 public:
  TListView(TComponent* owner, TWinControl* parent);
  ~TListView() override;

  TListColumns* Columns() const { return columns_; }
  TListItems* Items() const { return items_; }
  // The first selected row, or null; setting it selects that row alone.
  TListItem* Selected() const;
  void SetSelected(TListItem* item);
  int SelCount() const;
  // The row with the focus rectangle (the current row), or null.
  TListItem* ItemFocused() const;
  void SetItemFocused(TListItem* item);
  void ClearSelection();
  // Whether a caption is being edited in place.
  bool IsEditing() const;
  // Sorts the rows once by CompareItems (OnCompare, else the captions).
  void AlphaSort();

  // Icon styles show the captions as a list; only the report style shows columns.
  TViewStyle ViewStyle() const { return viewStyle_; }
  void SetViewStyle(TViewStyle value);
  // Image lists of the rows' images (TImageList): the large one for the icon style, the small
  // one for the others; a row shows the image of its ImageIndex.
  QObject* LargeImages() const { return largeImages_; }
  void SetLargeImages(QObject* images);
  QObject* SmallImages() const { return smallImages_; }
  void SetSmallImages(QObject* images);
  bool Checkboxes() const { return checkboxes_; }
  void SetCheckboxes(bool value);
  bool ColumnClick() const { return columnClick_; }
  void SetColumnClick(bool value);
  bool GridLines() const { return gridLines_; }
  void SetGridLines(bool value);
  bool HideSelection() const { return hideSelection_; }
  void SetHideSelection(bool value);
  bool MultiSelect() const { return multiSelect_; }
  void SetMultiSelect(bool value);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value) { readOnly_ = value; }
  bool RowSelect() const { return rowSelect_; }
  void SetRowSelect(bool value);
  bool ShowColumnHeaders() const { return showColumnHeaders_; }
  void SetShowColumnHeaders(bool value);
  // stText and stBoth keep the rows ordered by caption; stNone and stData keep the order in
  // which they were added.
  TSortType SortType() const { return sortType_; }
  void SetSortType(TSortType value);

  TLVChangeEvent OnChange() const { return onChange_; }
  void SetOnChange(const TLVChangeEvent& handler) { onChange_ = handler; }
  TLVChangingEvent OnChanging() const { return onChanging_; }
  void SetOnChanging(const TLVChangingEvent& handler) { onChanging_ = handler; }
  TLVColumnClickEvent OnColumnClick() const { return onColumnClick_; }
  void SetOnColumnClick(const TLVColumnClickEvent& handler) { onColumnClick_ = handler; }
  TLVCompareEvent OnCompare() const { return onCompare_; }
  void SetOnCompare(const TLVCompareEvent& handler) { onCompare_ = handler; }
  TLVEditedEvent OnEdited() const { return onEdited_; }
  void SetOnEdited(const TLVEditedEvent& handler) { onEdited_ = handler; }
  TLVEditingEvent OnEditing() const { return onEditing_; }
  void SetOnEditing(const TLVEditingEvent& handler) { onEditing_ = handler; }
  TLVSelectItemEvent OnSelectItem() const { return onSelectItem_; }
  void SetOnSelectItem(const TLVSelectItemEvent& handler) { onSelectItem_ = handler; }

  // Enter ends an in-place edit (keeping the text) and Esc cancels it, before any dialog key.
  void KeyDown(int& key, TShiftState shift) override;

  QTreeWidget* TreeWidget() const;

 protected:
  // Change notifications, as the library names them: OnChanging may refuse a change of a
  // row's caption, image or state (selection, check mark); OnChange follows it; OnSelectItem
  // follows each change of a row's selection. Adding or deleting rows notifies nothing.
  virtual bool CanChange(TListItem* item, TItemChange change);
  virtual void Change(TListItem* item, TItemChange change);
  virtual void DoSelectItem(TListItem* item, bool selected);
  // Whether the caption of `item` may be edited (ReadOnly, OnEditing).
  virtual bool CanEdit(TListItem* item);
  // The user finished editing a caption: OnEdited may change the text, which then becomes the
  // caption.
  virtual void Edited(TListItem* item, QString& text);
  virtual void ColClick(TListColumn* column);
  // Order of two rows for sorting: OnCompare when assigned, else the captions.
  virtual int CompareItems(TListItem* a, TListItem* b);
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class TListItem;
  friend class TListItems;
  friend class TListColumn;
  class Face;
  class Delegate;

  void ColumnsChanged();
  void ApplyColumnWidths();
  void SetImageLists(QObject* large, QObject* small);
  const TImageList* RowImages() const;
  void ShowImages();
  void ShowItem(TListItem* item);
  void PlaceSorted(TListItem* item);
  void ItemTextChanged(TListItem* item);
  void RequestSelected(TListItem* item, bool selected);
  void RequestChecked(TListItem* item, bool checked);
  void FaceSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
  void FaceItemChanged(QTreeWidgetItem* faceItem);
  void SyncFaceSelection(TListItem* item);
  bool StartEdit(TListItem* item);
  void FinishEdit(TListItem* item, QString text);
  TListItem* ItemOf(QTreeWidgetItem* faceItem) const;
  bool Sorted() const { return sortType_ == stText || sortType_ == stBoth; }

  Face* face_;
  Delegate* delegate_;
  TListColumns* columns_;
  TListItems* items_;
  TViewStyle viewStyle_ = vsIcon;
  QPointer<QObject> largeImages_;
  QPointer<QObject> smallImages_;
  TSortType sortType_ = stNone;
  bool checkboxes_ = false;
  bool columnClick_ = true;
  bool gridLines_ = false;
  bool hideSelection_ = true;
  bool multiSelect_ = false;
  bool readOnly_ = false;
  bool rowSelect_ = false;
  bool showColumnHeaders_ = true;
  int syncing_ = 0;  // the face is being changed by the control itself
  TLVChangeEvent onChange_;
  TLVChangingEvent onChanging_;
  TLVColumnClickEvent onColumnClick_;
  TLVCompareEvent onCompare_;
  TLVEditedEvent onEdited_;
  TLVEditingEvent onEditing_;
  TLVSelectItemEvent onSelectItem_;
};

// ----------------------------------------------------------------------------------- tool bar

class TToolBar;

// A button of a tool bar; separators and dividers leave a narrow gap.
class TToolButton : public TControl {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
  Q_PROPERTY(qm::TToolButtonStyle Style READ Style WRITE SetStyle)
  Q_PROPERTY(bool Down READ Down WRITE SetDown)
  Q_PROPERTY(bool Grouped READ Grouped WRITE SetGrouped)
  Q_PROPERTY(bool AllowAllUp READ AllowAllUp WRITE SetAllowAllUp)
  Q_PROPERTY(QObject* DropdownMenu READ DropdownMenu WRITE SetDropdownMenu)
  Q_PROPERTY(qm::TNotifyEvent OnClick READ OnClick WRITE SetOnClick)

 public:
  // Width of a new separator or divider.
  static constexpr int SeparatorWidth = 8;

  // A button created on a tool bar is placed after its other buttons.
  TToolButton(TComponent* owner, TWinControl* parent);
  ~TToolButton() override;
  void SetParent(TWinControl* parent) override;

  TToolBar* ToolBar() const { return toolBar_; }
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int value);
  TToolButtonStyle Style() const { return style_; }
  void SetStyle(TToolButtonStyle value);
  // Pressed state of a check button; a grouped button going down releases the others of its
  // group (the neighbouring grouped check buttons).
  bool Down() const { return down_; }
  void SetDown(bool value);
  bool Grouped() const { return grouped_; }
  void SetGrouped(bool value) { grouped_ = value; }
  bool AllowAllUp() const { return allowAllUp_; }
  void SetAllowAllUp(bool value) { allowAllUp_ = value; }
  // The menu that the arrow of a drop-down button opens: a QMenu, or a component with an
  // invokable Popup(int x, int y) taking screen coordinates.
  QObject* DropdownMenu() const { return dropdownMenu_; }
  void SetDropdownMenu(QObject* menu) { dropdownMenu_ = menu; }
  // Opens the drop-down menu below the button; false when there is none.
  bool CheckMenuDropdown();
  bool IsSeparator() const { return style_ == tbsSeparator || style_ == tbsDivider; }
  // Toggles a check button as a click does, then runs OnClick.
  void Click() override;

 protected:
  void TextChanged() override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  friend class TToolBar;
  std::vector<TToolButton*> Group();
  QRect ArrowRect() const;

  TToolBar* toolBar_ = nullptr;
  int imageIndex_ = -1;
  TToolButtonStyle style_ = tbsButton;
  bool down_ = false;
  bool grouped_ = false;
  bool allowAllUp_ = false;
  bool pressed_ = false;
  bool hover_ = false;
  QPointer<QObject> dropdownMenu_;
};

// A row of tool buttons, laid out left to right in button order.
class TToolBar : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(qm::TAlign Align READ Align WRITE SetAlign)
  Q_PROPERTY(qm::TColor Color READ Color WRITE SetColor)
  Q_PROPERTY(qm::TFont* Font READ Font WRITE SetFont)
  Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
  Q_PROPERTY(int ButtonWidth READ ButtonWidth WRITE SetButtonWidth)
  Q_PROPERTY(int ButtonHeight READ ButtonHeight WRITE SetButtonHeight)
  Q_PROPERTY(bool ShowCaptions READ ShowCaptions WRITE SetShowCaptions)
  Q_PROPERTY(bool Flat READ Flat WRITE SetFlat)
  Q_PROPERTY(bool Wrapable READ Wrapable WRITE SetWrapable)
  Q_PROPERTY(QObject* Images READ Images WRITE SetImages)

 public:
  TToolBar(TComponent* owner, TWinControl* parent);
  ~TToolBar() override;

  int ButtonCount() const { return static_cast<int>(buttons_.size()); }
  TToolButton* Buttons(int index) const;  // null out of range
  int ButtonWidth() const { return buttonWidth_; }
  void SetButtonWidth(int value);
  int ButtonHeight() const { return buttonHeight_; }
  void SetButtonHeight(int value);
  // Captions under the buttons' images; the buttons widen to the longest caption.
  bool ShowCaptions() const { return showCaptions_; }
  void SetShowCaptions(bool value);
  // Flat buttons show their frame only under the mouse.
  bool Flat() const { return flat_; }
  void SetFlat(bool value);
  // Whether buttons that do not fit continue on a new row.
  bool Wrapable() const { return wrapable_; }
  void SetWrapable(bool value);
  // The image list of the buttons (TImageList); each button shows the image of its
  // ImageIndex.
  QObject* Images() const { return images_; }
  void SetImages(QObject* images);
  // Places the buttons again.
  void ArrangeButtons();

 protected:
  void FontChanged() override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  friend class TToolButton;
  void InsertButton(TToolButton* button);
  void RemoveButton(TToolButton* button);
  QSize ButtonSize() const;

  std::vector<TToolButton*> buttons_;
  int buttonWidth_ = 23;
  int buttonHeight_ = 22;
  bool showCaptions_ = false;
  bool flat_ = false;
  bool wrapable_ = true;
  QPointer<QObject> images_;
};

// --------------------------------------------------------------------------------- status bar

// A panel of a status bar.
class TStatusPanel : public TCollectionItem {
  Q_OBJECT
  Q_PROPERTY(QString Text READ Text WRITE SetText)
  Q_PROPERTY(int Width READ Width WRITE SetWidth)
  Q_PROPERTY(qm::TAlignment Alignment READ Alignment WRITE SetAlignment)
  Q_PROPERTY(qm::TStatusPanelBevel Bevel READ Bevel WRITE SetBevel)

 public:
  explicit TStatusPanel(TCollection* collection);
  QString Text() const { return text_; }
  void SetText(const QString& value);
  int Width() const { return width_; }
  void SetWidth(int value);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  TStatusPanelBevel Bevel() const { return bevel_; }
  void SetBevel(TStatusPanelBevel value);

 private:
  QString text_;
  int width_ = 50;
  TAlignment alignment_ = taLeftJustify;
  TStatusPanelBevel bevel_ = pbLowered;
};

// The panels of a status bar.
class TStatusPanels : public TCollection {
  Q_OBJECT

 public:
  explicit TStatusPanels(QObject* parent = nullptr) : TCollection(parent) {}
  TStatusPanel* Add() { return static_cast<TStatusPanel*>(TCollection::Add()); }
  TStatusPanel* Item(int index) const {
    return static_cast<TStatusPanel*>(TCollection::Item(index));
  }

 protected:
  TCollectionItem* CreateItem() override { return new TStatusPanel(this); }
};

// A bar of text panels along the bottom of a form, or one simple text across it.
class TStatusBar : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(qm::TAlign Align READ Align WRITE SetAlign)
  Q_PROPERTY(qm::TColor Color READ Color WRITE SetColor)
  Q_PROPERTY(qm::TFont* Font READ Font WRITE SetFont)
  Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
  Q_PROPERTY(qm::TStatusPanels* Panels READ Panels)
  Q_PROPERTY(bool SimplePanel READ SimplePanel WRITE SetSimplePanel)
  Q_PROPERTY(QString SimpleText READ SimpleText WRITE SetSimpleText)

 public:
  TStatusBar(TComponent* owner, TWinControl* parent);

  TStatusPanels* Panels() const { return panels_; }
  // Whether the bar shows SimpleText instead of its panels.
  bool SimplePanel() const { return simplePanel_; }
  void SetSimplePanel(bool value);
  QString SimpleText() const { return simpleText_; }
  void SetSimpleText(const QString& value);
  // Where panel `index` is drawn: panels follow each other at their widths and the last one
  // reaches the right edge. Empty out of range.
  QRect PanelRect(int index) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TStatusPanels* panels_;
  bool simplePanel_ = false;
  QString simpleText_;
};

// -------------------------------------------------------------------------------- tree view

class TTreeNodes;

// A node of a tree view.
class TTreeNode : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString Text READ Text WRITE SetText)
  Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
  Q_PROPERTY(int SelectedIndex READ SelectedIndex WRITE SetSelectedIndex)
  Q_PROPERTY(bool Expanded READ Expanded WRITE SetExpanded)
  Q_PROPERTY(bool Selected READ Selected WRITE SetSelected)
  Q_PROPERTY(int Index READ Index)
  Q_PROPERTY(int Level READ Level)

 public:
  QString Text() const { return text_; }
  void SetText(const QString& value);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int value) { imageIndex_ = value; }
  int SelectedIndex() const { return selectedIndex_; }
  void SetSelectedIndex(int value) { selectedIndex_ = value; }
  bool Expanded() const;
  void SetExpanded(bool value);
  bool Selected() const;
  void SetSelected(bool value);
  TTreeNode* Parent() const { return parent_; }
  // Children of the node.
  int Count() const { return static_cast<int>(children_.size()); }
  TTreeNode* Item(int index) const;  // null out of range
  bool HasChildren() const { return !children_.empty(); }
  // Position among the siblings; depth below the top level (0).
  int Index() const;
  int Level() const;
  // Position in the tree order of all nodes.
  int AbsoluteIndex() const;
  TTreeNodes* Owner() const { return nodes_; }
  // Removes the node with its children.
  void Delete();
  void* Data = nullptr;

 private:
  friend class TTreeNodes;
  friend class TTreeView;
  TTreeNode(TTreeNodes* nodes, TTreeNode* parent);

  TTreeNodes* nodes_;
  TTreeNode* parent_;
  std::vector<TTreeNode*> children_;
  QString text_;
  int imageIndex_ = -1;
  int selectedIndex_ = -1;
  QTreeWidgetItem* face_ = nullptr;
};

// All nodes of a tree view. Item(i) and Count count every node in tree order (each node
// followed by its children, depth first).
class TTreeNodes : public QObject {
  Q_OBJECT
  Q_PROPERTY(int Count READ Count)

 public:
  explicit TTreeNodes(TTreeView* view);
  ~TTreeNodes() override;

  int Count() const;
  TTreeNode* Item(int index) const;  // null out of range
  // A node after the last sibling of `sibling` (at the top level when null).
  TTreeNode* Add(TTreeNode* sibling, const QString& text);
  TTreeNode* AddObject(TTreeNode* sibling, const QString& text, void* data);
  // A node after the last child of `parent` (at the top level when null).
  TTreeNode* AddChild(TTreeNode* parent, const QString& text);
  TTreeNode* AddChildObject(TTreeNode* parent, const QString& text, void* data);
  void Delete(TTreeNode* node);
  void Clear();
  // The first top-level node, or null.
  TTreeNode* GetFirstNode() const;
  void BeginUpdate();
  void EndUpdate();
  TTreeView* Owner() const { return view_; }
  // The nodes in tree order.
  std::vector<TTreeNode*> All() const;

 private:
  friend class TTreeNode;
  void DestroyNode(TTreeNode* node);

  TTreeView* view_;
  std::vector<TTreeNode*> roots_;
  int updating_ = 0;
};

// A tree of text nodes; OnChange follows each change of the selected node.
class TTreeView : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(qm::TAlign Align READ Align WRITE SetAlign)
  Q_PROPERTY(qm::TColor Color READ Color WRITE SetColor)
  Q_PROPERTY(qm::TFont* Font READ Font WRITE SetFont)
  Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
  Q_PROPERTY(qm::TTreeNodes* Items READ Items)
  Q_PROPERTY(int Indent READ Indent WRITE SetIndent)
  Q_PROPERTY(bool ShowRoot READ ShowRoot WRITE SetShowRoot)
  Q_PROPERTY(qm::TNotifyEvent OnClick READ OnClick WRITE SetOnClick)
  Q_PROPERTY(qm::TNotifyEvent OnDblClick READ OnDblClick WRITE SetOnDblClick)
  Q_PROPERTY(qm::TTVChangedEvent OnChange READ OnChange WRITE SetOnChange)

 public:
  TTreeView(TComponent* owner, TWinControl* parent);
  ~TTreeView() override;

  TTreeNodes* Items() const { return nodes_; }
  TTreeNode* Selected() const;
  void SetSelected(TTreeNode* node);
  int Indent() const;
  void SetIndent(int value);
  // Whether top-level nodes have expand buttons.
  bool ShowRoot() const;
  void SetShowRoot(bool value);
  void FullExpand();
  void FullCollapse();

  TTVChangedEvent OnChange() const { return onChange_; }
  void SetOnChange(const TTVChangedEvent& handler) { onChange_ = handler; }

  QTreeWidget* TreeWidget() const { return face_; }

 protected:
  virtual void Change(TTreeNode* node);
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class TTreeNodes;
  friend class TTreeNode;
  TTreeNode* NodeOf(QTreeWidgetItem* faceItem) const;

  QTreeWidget* face_;
  TTreeNodes* nodes_;
  int syncing_ = 0;
  TTVChangedEvent onChange_;
};

// Registers the handler types of these controls with the property layer (done by their
// constructors; callers that read event properties before creating a control may call it).
void RegisterComCtrlsEvents();

}  // namespace qm

Q_DECLARE_METATYPE(qm::TLVSelectItemEvent)
Q_DECLARE_METATYPE(qm::TLVChangeEvent)
Q_DECLARE_METATYPE(qm::TLVChangingEvent)
Q_DECLARE_METATYPE(qm::TLVEditedEvent)
Q_DECLARE_METATYPE(qm::TLVEditingEvent)
Q_DECLARE_METATYPE(qm::TLVColumnClickEvent)
Q_DECLARE_METATYPE(qm::TLVCompareEvent)
Q_DECLARE_METATYPE(qm::TTVChangedEvent)
