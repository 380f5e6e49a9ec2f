/*
 * Common controls: a page control with tab sheets, a list view and a tree view drawn through Qt
 * tree widgets, a tool bar with tool buttons, and a status bar with panels. Each container keeps
 * its own objects (pages, list items, tree nodes, buttons) in vectors and, for the lists, mirrors
 * them as rows of a Qt "face" widget whose rows point back at their owners. A syncing_ counter
 * marks face changes the control makes itself, so the face signals they cause are not taken for
 * user actions. User actions go through request methods that ask the Changing handlers first and
 * put the face back on a refusal. Pages and buttons join their container from their constructors
 * and SetParent, and leave from their destructors; a container that goes first clears their back
 * pointers.
 */
#include "platform/widgets/ComCtrls.h"

#include "platform/widgets/Forms.h"
#include "platform/widgets/ImgList.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <algorithm>
#include <utility>

namespace qm {

namespace {

// Space between a page control's frame and its pages.
constexpr int kPageMargin = 4;

// A caption as drawn: "&&" is one "&", a single "&" marks the accelerator and is not drawn.
QString PlainCaption(const QString& caption) {
  QString shown;
  for (int i = 0; i < caption.size(); ++i) {
    // An "&" takes the next character as it is, so "&&" gives "&" and "&E" gives "E"; a trailing
    // "&" is dropped. "Save && &Exit" becomes "Save & Exit".
    if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) ++i;
    else if (caption[i] == QLatin1Char('&')) continue;
    shown += caption[i];
  }
  return shown;
}

Qt::Alignment HorizontalAlignment(TAlignment alignment) {
  switch (alignment) {
    case taRightJustify: return Qt::AlignRight;
    case taCenter: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
  }
}

// West and East shapes stack tabs vertically, so a tab's length runs along y.
bool IsVertical(QTabBar::Shape shape) {
  return shape == QTabBar::RoundedWest || shape == QTabBar::RoundedEast ||
         shape == QTabBar::TriangularWest || shape == QTabBar::TriangularEast;
}

// A row of a list view's face, pointing back at its item.
class ListFaceItem final : public QTreeWidgetItem {
 public:
  using Compare = std::function<int(TListItem*, TListItem*)>;
  // The face's sort order comes from `compare`, which the list items wire to
  // TListView::CompareItems, so sorting the face follows OnCompare.
  ListFaceItem(TListItem* owner, Compare compare) : Owner(owner), compare_(std::move(compare)) {}
  bool operator<(const QTreeWidgetItem& other) const override {
    return compare_(Owner, static_cast<const ListFaceItem&>(other).Owner) < 0;
  }
  TListItem* const Owner;

 private:
  Compare compare_;
};

// A row of a tree view's face, pointing back at its node.
class NodeFaceItem final : public QTreeWidgetItem {
 public:
  // Rows are made only by TTreeNodes, which lets NodeOf cast any face row back to its node.
  explicit NodeFaceItem(TTreeNode* owner) : Owner(owner) {}
  TTreeNode* const Owner;
};

// Click and double click anywhere in a list's viewport, as the platform's lists report them.
bool ForwardClicks(TControl* control, QEvent* event) {
  // Returning false leaves the event to the viewport as well. Any left release counts as a click,
  // and a double click calls the OnDblClick handler.
  if (event->type() == QEvent::MouseButtonDblClick) {
    control->OnDblClick()(control);
  } else if (event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) control->Click();
  }
  return false;
}

}  // namespace

void RegisterComCtrlsEvents() {
  // The static runs the registration once per process, however many views are created.
  static const bool done = [] {
    RegisterEventType<TLVSelectItemEvent>();
    RegisterEventType<TLVChangeEvent>();
    RegisterEventType<TLVChangingEvent>();
    RegisterEventType<TLVEditedEvent>();
    RegisterEventType<TLVEditingEvent>();
    RegisterEventType<TLVColumnClickEvent>();
    RegisterEventType<TLVCompareEvent>();
    RegisterEventType<TTVChangedEvent>();
    return true;
  }();
  Q_UNUSED(done);
}

// ---------------------------------------------------------------------------------- TabStrip

TabStrip::TabStrip(QWidget* parent) : QTabBar(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setExpanding(false);
  setUsesScrollButtons(true);
  setDrawBase(false);
  // Changes that reach the strip some other way (scroll buttons, accessibility) are proposed
  // as clicks are; the owner puts the tab back when it refuses.
  connect(this, &QTabBar::currentChanged, this, [this](int index) {
    // quiet_ is set while the owner moves the tab itself, so only other changes reach UserSelect.
    if (!quiet_ && UserSelect) UserSelect(index);
  });
}

void TabStrip::SetCurrentQuietly(int index) {
  quiet_ = true;
  setCurrentIndex(index);
  quiet_ = false;
}

void TabStrip::Rebuild(const QStringList& texts, int current) {
  // Quiet for the whole rebuild, because removing and renaming tabs can move the current index.
  quiet_ = true;
  while (count() > texts.size()) removeTab(count() - 1);
  for (int i = 0; i < texts.size(); ++i) {
    if (i < count()) setTabText(i, texts[i]);
    else addTab(texts[i]);
  }
  // -1 when the owner has no active tab with a visible tab.
  setCurrentIndex(current);
  quiet_ = false;
}

void TabStrip::SetFixedTabSize(QSize size) {
  fixedSize_ = size;
  updateGeometry();
  // The strip caches tab sizes; re-setting a text recomputes them.
  for (int i = 0; i < count(); ++i) setTabText(i, tabText(i));
  update();
}

void TabStrip::mousePressEvent(QMouseEvent* event) {
  // A click on another tab is only proposed through UserSelect; the owner moves the strip with
  // SetCurrentQuietly if it agrees. A click on the current tab goes to the default handling.
  if (event->button() == Qt::LeftButton) {
    const int index = tabAt(event->position().toPoint());
    if (index >= 0 && index != currentIndex()) {
      if (UserSelect) UserSelect(index);
      event->accept();
      return;
    }
  }
  QTabBar::mousePressEvent(event);
}

void TabStrip::keyPressEvent(QKeyEvent* event) {
  int step = 0;
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up: step = -1; break;
    case Qt::Key_Right:
    case Qt::Key_Down: step = 1; break;
    default: break;
  }
  // Everything else (Ctrl+Tab among it) belongs to the form.
  if (step == 0 || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    event->ignore();
    return;
  }
  const int index = currentIndex() + step;
  // The arrows stop at either end without wrapping. The key is still taken, so it does not move
  // the focus.
  if (index >= 0 && index < count() && UserSelect) UserSelect(index);
  event->accept();
}

// Ignored so the wheel scrolls whatever is underneath instead of switching pages.
void TabStrip::wheelEvent(QWheelEvent* event) { event->ignore(); }

void TabStrip::paintEvent(QPaintEvent* event) {
  if (!DrawTab) {
    QTabBar::paintEvent(event);
    return;
  }
  QPainter painter(this);
  // With an owner drawer, every tab is drawn only by it and the strip draws nothing of its own.
  for (int i = 0; i < count(); ++i) DrawTab(painter, i, tabRect(i), i == currentIndex());
}

QSize TabStrip::tabSizeHint(int index) const {
  const QSize size = QTabBar::tabSizeHint(index);
  const bool vertical = IsVertical(shape());
  // A fixed width is taken along the strip and a fixed height across it, so on a West strip
  // TabWidth 80 and TabHeight 20 give QSize(20, 80). A 0 keeps the style's size.
  int along = vertical ? size.height() : size.width();
  int across = vertical ? size.width() : size.height();
  if (fixedSize_.width() > 0) along = fixedSize_.width();
  if (fixedSize_.height() > 0) across = fixedSize_.height();
  return vertical ? QSize(across, along) : QSize(along, across);
}

QSize TabStrip::minimumTabSizeHint(int index) const {
  // With a fixed size the minimum equals it, so the strip does not shrink or elide the tabs.
  if (fixedSize_.width() > 0 || fixedSize_.height() > 0) return tabSizeHint(index);
  return QTabBar::minimumTabSizeHint(index);
}

// --------------------------------------------------------------------------------- TTabSheet

TTabSheet::TTabSheet(TComponent* owner, TWinControl* parent) : TWinControl(owner, parent) {
  setFocusPolicy(Qt::NoFocus);
  QWidget::setVisible(false);  // only the active page is shown
  // A sheet made on a page control joins it at once, as its last page.
  if (auto* control = qobject_cast<TPageControl*>(parent)) control->InsertPage(this);
}

TTabSheet::~TTabSheet() {
  // Leaves the page control, which may activate another page and rebuild its tabs.
  if (pageControl_) pageControl_->RemovePage(this);
}

// The sheet leaves its old page control before the reparent and joins the new one after it, so it
// is never listed in two controls.
void TTabSheet::SetParent(TWinControl* parent) {
  if (parent == Parent()) return;
  if (pageControl_) pageControl_->RemovePage(this);
  TWinControl::SetParent(parent);
  if (auto* control = qobject_cast<TPageControl*>(parent)) control->InsertPage(this);
}

void TTabSheet::SetPageControl(TPageControl* control) { SetParent(control); }

int TTabSheet::PageIndex() const {
  if (!pageControl_) return -1;
  const auto& pages = pageControl_->pages_;
  // PageIndex counts every page, including those whose tab is hidden.
  return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetPageIndex(int index) {
  if (pageControl_) pageControl_->MovePage(this, index);
}

int TTabSheet::TabIndex() const {
  // Only pages with visible tabs are counted. With A, B (tab hidden) and C, C has tab index 1 and
  // B has -1.
  if (!pageControl_ || !tabVisible_) return -1;
  int index = 0;
  for (const TTabSheet* page : pageControl_->pages_) {
    if (page == this) return index;
    if (page->tabVisible_) ++index;
  }
  return -1;
}

void TTabSheet::SetTabVisible(bool value) {
  if (value == tabVisible_) return;
  tabVisible_ = value;
  if (pageControl_) pageControl_->PageTabChanged(this);
}

void TTabSheet::TextChanged() {
  if (pageControl_) pageControl_->PageTabChanged(this);
}

void TTabSheet::DoShow() { onShow_(this); }
void TTabSheet::DoHide() { onHide_(this); }

void TTabSheet::showEvent(QShowEvent* event) {
  TWinControl::showEvent(event);
  // Only shows and hides the program makes, such as a page switch, fire OnShow and OnHide;
  // window-system ones do not.
  if (!event->spontaneous()) DoShow();
}

void TTabSheet::hideEvent(QHideEvent* event) {
  TWinControl::hideEvent(event);
  if (!event->spontaneous()) DoHide();
}

// ------------------------------------------------------------------------------ TPageControl

TPageControl::TPageControl(TComponent* owner, TWinControl* parent)
    : TWinControl(owner, parent), strip_(new TabStrip(this)) {
  strip_->UserSelect = [this](int index) { UserSelectTab(index); };
  // Focusing the page control focuses its tab strip.
  setFocusProxy(strip_);
  SetTabStop(true);
  SetBounds(0, 0, 289, 193);
  LayoutPages();
}

TPageControl::~TPageControl() {
  // The strip is a child and goes later, so its callback is cleared first. Pages forget the
  // control, so their own destructors will not call RemovePage on it.
  strip_->UserSelect = nullptr;
  for (TTabSheet* page : pages_) page->pageControl_ = nullptr;
  pages_.clear();
  activePage_ = nullptr;
}

TTabSheet* TPageControl::Pages(int index) const {
  if (index < 0 || index >= PageCount()) return nullptr;
  return pages_[static_cast<std::size_t>(index)];
}

void TPageControl::SetActivePage(TTabSheet* page) {
  // A page of another control is ignored. Null hides the active page and leaves none active.
  if (page && page->pageControl_ != this) return;
  ChangeActivePage(page);
}

int TPageControl::ActivePageIndex() const { return activePage_ ? activePage_->PageIndex() : -1; }

void TPageControl::SetActivePageIndex(int index) { SetActivePage(Pages(index)); }

TTabSheet* TPageControl::FindNextPage(TTabSheet* current, bool forward,
                                      bool checkTabVisible) const {
  const int count = PageCount();
  if (count == 0) return nullptr;
  int start = current ? current->PageIndex() : -1;
  // With no usable start, the search starts at the far end, so the first step lands on page 0
  // going forward or on the last page going back. With 3 pages forward, start is 2 and page 0 is
  // tried first.
  if (start < 0 || start >= count) start = forward ? count - 1 : 0;
  int i = start;
  do {
    // The loop wraps and tries the start page last, so a page that is the only one with a tab
    // finds itself.
    i = forward ? (i + 1) % count : (i + count - 1) % count;
    TTabSheet* page = pages_[static_cast<std::size_t>(i)];
    if (!checkTabVisible || page->tabVisible_) return page;
  } while (i != start);
  return nullptr;
}

void TPageControl::SelectNextPage(bool forward, bool checkTabVisible) {
  TTabSheet* page = FindNextPage(activePage_, forward, checkTabVisible);
  // OnChanging is asked only when a different page was found.
  if (!page || page == activePage_ || !CanChange()) return;
  ChangeActivePage(page);
  Change();
}

TTabSheet* TPageControl::TabPage(int tabIndex) const {
  if (tabIndex < 0) return nullptr;
  for (TTabSheet* page : pages_)
    if (page->tabVisible_ && tabIndex-- == 0) return page;
  return nullptr;
}

QRect TPageControl::DisplayRect() const {
  QRect area = rect();
  const QSize strip = strip_->sizeHint();
  switch (tabPosition_) {
    // The strip's side is cut off, then kPageMargin on every side. A 289x193 control with a
    // 24-high top strip gives a 281x161 area starting at (4, 28).
    case tpTop: area.setTop(strip.height()); break;
    case tpBottom: area.setBottom(area.bottom() - strip.height()); break;
    case tpLeft: area.setLeft(strip.width()); break;
    case tpRight: area.setRight(area.right() - strip.width()); break;
  }
  return area.adjusted(kPageMargin, kPageMargin, -kPageMargin, -kPageMargin);
}

void TPageControl::SetHotTrack(bool value) {
  hotTrack_ = value;
  // Hover states reach the style only when the strip has WA_Hover.
  strip_->setAttribute(Qt::WA_Hover, value);
}

void TPageControl::SetOwnerDraw(bool value) {
  ownerDraw_ = value;
  // Owner drawing sends every tab through the virtual DrawTab, which a descendant can override.
  if (value)
    strip_->DrawTab = [this](QPainter& painter, int index, const QRect& rect, bool active) {
      DrawTab(painter, index, rect, active);
    };
  else
    strip_->DrawTab = nullptr;
  strip_->update();
}

void TPageControl::SetTabHeight(int value) {
  tabHeight_ = std::max(0, value);
  // The size is clamped to 0 or more, and 0 leaves that dimension to the style.
  strip_->SetFixedTabSize(QSize(tabWidth_, tabHeight_));
  LayoutPages();
}

void TPageControl::SetTabWidth(int value) {
  tabWidth_ = std::max(0, value);
  strip_->SetFixedTabSize(QSize(tabWidth_, tabHeight_));
  LayoutPages();
}

void TPageControl::SetTabPosition(TTabPosition value) {
  tabPosition_ = value;
  switch (value) {
    case tpTop: strip_->setShape(QTabBar::RoundedNorth); break;
    case tpBottom: strip_->setShape(QTabBar::RoundedSouth); break;
    case tpLeft: strip_->setShape(QTabBar::RoundedWest); break;
    case tpRight: strip_->setShape(QTabBar::RoundedEast); break;
  }
  LayoutPages();
}

bool TPageControl::CanChange() {
  bool allow = true;
  // Handlers may clear `allow` to refuse the page change.
  onChanging_(this, allow);
  return allow;
}

void TPageControl::Change() { onChange_(this); }

void TPageControl::DrawTab(QPainter& painter, int tabIndex, const QRect& rect, bool) {
  // Draws a button-face box with the caption centred, accelerator marks removed; the active flag
  // is not used here.
  painter.fillRect(rect, ToQColor(clBtnFace));
  if (TTabSheet* page = TabPage(tabIndex))
    painter.drawText(rect, static_cast<int>(Qt::AlignCenter) | Qt::TextSingleLine,
                     PlainCaption(page->Caption()));
}

void TPageControl::FontChanged() {
  TWinControl::FontChanged();
  LayoutPages();
}

void TPageControl::resizeEvent(QResizeEvent* event) {
  TWinControl::resizeEvent(event);
  LayoutPages();
}

void TPageControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOptionTabWidgetFrame option;
  option.initFrom(this);
  // The frame is drawn two pixels outside the page area, in the strip's shape.
  option.rect = DisplayRect().adjusted(-2, -2, 2, 2);
  option.shape = strip_->shape();
  style()->drawPrimitive(QStyle::PE_FrameTabWidget, &option, &painter, this);
}

void TPageControl::InsertPage(TTabSheet* page) {
  pages_.push_back(page);
  page->pageControl_ = this;
  // New pages stay hidden until they become active.
  page->QWidget::setVisible(false);
  page->setGeometry(DisplayRect());
  RebuildTabs();
  // A page control always shows a page once it has one with a tab.
  if (!activePage_ && page->tabVisible_) ChangeActivePage(page);
}

void TPageControl::RemovePage(TTabSheet* page) {
  const auto it = std::find(pages_.begin(), pages_.end(), page);
  if (it == pages_.end()) return;
  TTabSheet* next = nullptr;
  // While the control or its form is being destroyed, no next page is chosen and no tabs are
  // rebuilt. Otherwise a page that is about to go could be activated or shown.
  if (page == activePage_ && !Quiet()) {
    next = FindNextPage(page, true, true);
    // The only page with a tab finds itself, which leaves nothing to activate.
    if (next == page) next = nullptr;
  }
  pages_.erase(it);
  // Cleared before activating the next page, so the removed page is no longer treated as this
  // control's page.
  page->pageControl_ = nullptr;
  if (page == activePage_) {
    activePage_ = nullptr;
    if (next) ChangeActivePage(next);
  }
  if (!Quiet()) RebuildTabs();
}

void TPageControl::MovePage(TTabSheet* page, int index) {
  const auto it = std::find(pages_.begin(), pages_.end(), page);
  if (it == pages_.end()) return;
  pages_.erase(it);
  // Clamped after the erase, so PageCount puts the page last.
  index = std::clamp(index, 0, PageCount());
  pages_.insert(pages_.begin() + index, page);
  RebuildTabs();
}

// A page whose caption or tab visibility changed. When the active page loses its tab, the page
// whose tab takes that place becomes active, as the platform's control does.
void TPageControl::PageTabChanged(TTabSheet* page) {
  // `position` counts the visible tabs before the page. The tab that now takes that place becomes
  // active, or the last tab when the page was last. With A, B (active) and C, hiding B activates
  // C; with only A and B, hiding B activates A.
  if (page == activePage_ && !page->tabVisible_) {
    int position = 0;
    int tabs = 0;
    for (const TTabSheet* p : pages_) {
      // The page's own tab is hidden by now, so it is not counted.
      if (p == page) position = tabs;
      else if (p->tabVisible_) ++tabs;
    }
    ChangeActivePage(tabs == 0 ? nullptr : TabPage(std::min(position, tabs - 1)));
  }
  RebuildTabs();
}

// Called without asking OnChanging or firing OnChange; callers that act for the user do that
// around it.
void TPageControl::ChangeActivePage(TTabSheet* page) {
  if (page == activePage_) return;
  TTabSheet* old = activePage_;
  // The focus must not stay on a page that leaves the screen: the tab strip takes it.
  if (old && old->isAncestorOf(QApplication::focusWidget()) && CanFocus()) SetFocus();
  activePage_ = page;
  if (page) {
    // The area may have changed while the page was hidden, so it is set again before the page is
    // raised over the others.
    page->setGeometry(DisplayRect());
    page->raise();
    page->QWidget::setVisible(true);
  }
  // The old page is hidden only if it still belongs here; RemovePage has already detached a page
  // that is leaving.
  if (old && old->pageControl_ == this) old->QWidget::setVisible(false);
  // Moving the strip quietly keeps it from proposing the change back through UserSelect.
  if (page && page->TabIndex() >= 0) strip_->SetCurrentQuietly(page->TabIndex());
}

void TPageControl::UserSelectTab(int tabIndex) {
  TTabSheet* page = TabPage(tabIndex);
  if (page && page != activePage_ && CanChange()) {
    ChangeActivePage(page);
    Change();
    return;
  }
  // On a refusal, or a click on the active page, the strip is put back on the active page's tab.
  // This undoes any move the strip made by itself.
  if (activePage_ && activePage_->TabIndex() >= 0)
    strip_->SetCurrentQuietly(activePage_->TabIndex());
}

void TPageControl::RebuildTabs() {
  QStringList texts;
  for (const TTabSheet* page : pages_)
    if (page->tabVisible_) texts << page->Caption();
  // The active page's position among visible tabs, or -1, becomes the strip's current tab.
  strip_->Rebuild(texts, activePage_ ? activePage_->TabIndex() : -1);
  LayoutPages();
}

void TPageControl::LayoutPages() {
  // The strip gets its hinted thickness and spans the whole length of its side.
  const QSize hint = strip_->sizeHint();
  switch (tabPosition_) {
    case tpTop: strip_->setGeometry(0, 0, width(), hint.height()); break;
    case tpBottom: strip_->setGeometry(0, height() - hint.height(), width(), hint.height()); break;
    case tpLeft: strip_->setGeometry(0, 0, hint.width(), height()); break;
    case tpRight: strip_->setGeometry(width() - hint.width(), 0, hint.width(), height()); break;
  }
  const QRect area = DisplayRect();
  // Every page gets the area, not only the active one.
  for (TTabSheet* page : pages_) page->setGeometry(area);
  update();
}

bool TPageControl::Quiet() const {
  const TCustomForm* form = ParentForm();
  // A page control without a form is quiet only while it is itself being destroyed.
  return Destroying() || (form && form->Destroying());
}

// The list's Qt widget: captions are edited in place only when the list agrees.
class TListView::Face final : public QTreeWidget {
 public:
  explicit Face(TListView* view) : view_(view) {}
  using QTreeWidget::edit;
  QTreeWidgetItem* ItemAt(const QModelIndex& index) const { return itemFromIndex(index); }
  bool Editing() const { return state() == EditingState; }

 protected:
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override {
    // An edit counts as asked when the trigger is enabled on the face, or is a key press, or is an
    // explicit request with AllEditTriggers.
    const bool asked = trigger == AllEditTriggers || trigger == EditKeyPressed ||
                       (editTriggers() & trigger);
    // Unasked triggers, a running edit and invalid indexes go to the default handling.
    if (!asked || Editing() || !index.isValid()) return QTreeWidget::edit(index, trigger, event);
    // Only the caption (the first column) is edited; a click elsewhere starts nothing.
    if (index.column() != 0 && trigger != AllEditTriggers && trigger != EditKeyPressed)
      return false;
    TListItem* item = view_->ItemOf(itemFromIndex(index));
    // Any edit attempt uses up the approval, so a leftover approval never allows a later click.
    // With it, OnEditing is not asked a second time after StartEdit.
    const bool approved = std::exchange(Approved, false);
    if (!item || !(approved || view_->CanEdit(item))) return false;
    // The editor always opens on the caption column, even when the key was pressed on another
    // column.
    return QTreeWidget::edit(index.siblingAtColumn(0), trigger, event);
  }

 public:
  // The list already agreed to the next edit (EditCaption asks before starting it).
  bool Approved = false;

 private:
  TListView* view_;
};

// Paints rows as the list's options ask and hands edited captions to the list.
class TListView::Delegate final : public QStyledItemDelegate {
 public:
  explicit Delegate(TListView* view) : QStyledItemDelegate(view), view_(view) {}
  // Becomes null when the editor is deleted, which lets KeyDown tell whether an editor is open.
  QPointer<QWidget> Editor;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem shown(option);
    // HideSelection removes the highlight while the face has no focus. Without RowSelect, only the
    // caption column is highlighted.
    const bool hidden = view_->hideSelection_ && !view_->face_->hasFocus();
    if (hidden || (index.column() > 0 && !view_->rowSelect_))
      shown.state &= ~QStyle::State_Selected;
    QStyledItemDelegate::paint(painter, shown, index);
    if (!view_->gridLines_) return;
    painter->save();
    painter->setPen(option.palette.color(QPalette::Mid));
    // Grid lines run along the bottom and right edges of each cell, in the palette's mid colour.
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    painter->restore();
  }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                        const QModelIndex&) const override {
    auto* editor = new QLineEdit(parent);
    // createEditor is const, so the editor is recorded through a const_cast.
    const_cast<Delegate*>(this)->Editor = editor;
    return editor;
  }

  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    auto* line = qobject_cast<QLineEdit*>(editor);
    TListItem* item = view_->ItemOf(view_->face_->ItemAt(index));
    // The text is not written into the model here. FinishEdit passes it through OnEdited and
    // SetCaption, and ShowItem then redraws the row.
    if (line && item) view_->FinishEdit(item, line->text());
  }

 private:
  TListView* view_;
};

// ------------------------------------------------------------------------------- TListColumn

TListColumn::TListColumn(TCollection* collection) : TCollectionItem(collection) {}

void TListColumn::SetCaption(const QString& value) {
  caption_ = value;
  Changed();
}

int TListColumn::Width() const {
  // In report style a negative or AutoSize width is read from the face's column; otherwise the
  // stored value is returned, auto-size constants included.
  const auto* columns = static_cast<const TListColumns*>(Collection());
  const TListView* view = columns ? columns->Owner() : nullptr;
  if ((width_ < 0 || autoSize_) && view && view->ViewStyle() == vsReport)
    return view->TreeWidget()->columnWidth(Index());
  return width_;
}

void TListColumn::SetWidth(int value) {
  width_ = value;
  Changed();
}

void TListColumn::SetAlignment(TAlignment value) {
  alignment_ = value;
  Changed();
}

void TListColumn::SetAutoSize(bool value) {
  autoSize_ = value;
  Changed();
}

TListColumns::TListColumns(TListView* view) : TCollection(view), view_(view) {}

TCollectionItem* TListColumns::CreateItem() { return new TListColumn(this); }

// --------------------------------------------------------------------------------- TListItem

TListItem::TListItem(TListView* view)
    : QObject(view->Items()), view_(view), subItems_(new TStrings(this)) {
  // Any change to the sub items redraws the row, re-sorts a sorted list and fires OnChange with
  // ctText.
  connect(subItems_, &TStrings::Changed, this, [this] { view_->ItemTextChanged(this); });
}

void TListItem::SetCaption(const QString& value) {
  // An unchanged caption asks nothing; OnChanging can refuse the change.
  if (value == caption_ || !view_->CanChange(this, ctText)) return;
  caption_ = value;
  view_->ItemTextChanged(this);
}

// Selection goes through the view, so OnChanging can refuse it and single selection is kept.
void TListItem::SetSelected(bool value) { view_->RequestSelected(this, value); }

void TListItem::SetChecked(bool value) { view_->RequestChecked(this, value); }

// The focused item is the face's current row.
bool TListItem::Focused() const { return face_ && view_->face_->currentItem() == face_; }

void TListItem::SetFocused(bool value) {
  if (value) view_->SetItemFocused(this);
  else if (Focused()) view_->SetItemFocused(nullptr);
}

void TListItem::SetImageIndex(int value) {
  if (value == imageIndex_ || !view_->CanChange(this, ctImage)) return;
  imageIndex_ = value;
  // The row is redrawn before OnChange, so handlers see the new image.
  view_->ShowItem(this);
  view_->Change(this, ctImage);
}

int TListItem::Index() const { return view_->Items()->IndexOf(this); }

bool TListItem::EditCaption() { return view_->StartEdit(this); }

// Goes through Items so the face row is removed with the item.
void TListItem::Delete() { view_->Items()->Delete(Index()); }

// -------------------------------------------------------------------------------- TListItems

TListItems::TListItems(TListView* view) : QObject(view), view_(view) {}

TListItems::~TListItems() = default;

TListItem* TListItems::Item(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<std::size_t>(index)];
}

TListItem* TListItems::Add() { return InsertAt(Count()); }

TListItem* TListItems::Insert(int index) { return InsertAt(std::clamp(index, 0, Count())); }

TListItem* TListItems::InsertAt(int index) {
  // The item's QObject parent is the view's Items.
  auto* item = new TListItem(view_);
  item->face_ = new ListFaceItem(item, [view = view_](TListItem* a, TListItem* b) {
    return view->CompareItems(a, b);
  });
  // syncing_ hides the face signals caused by adding the row.
  ++view_->syncing_;
  view_->face_->insertTopLevelItem(index, item->face_);
  items_.insert(items_.begin() + index, item);
  view_->ShowItem(item);
  --view_->syncing_;
  // A sorted list re-sorts after each insert, so the returned item may not stay at `index`.
  if (view_->Sorted()) view_->AlphaSort();
  return item;
}

void TListItems::Delete(int index) {
  TListItem* item = Item(index);
  if (!item) return;
  // The row goes first, under syncing_, and the item is deleted after it.
  Detach(item);
  delete item;
}

void TListItems::Detach(TListItem* item) {
  items_.erase(std::find(items_.begin(), items_.end(), item));
  ++view_->syncing_;
  // Deleting a QTreeWidgetItem also takes it out of its tree.
  delete item->face_;
  item->face_ = nullptr;
  --view_->syncing_;
}

void TListItems::Clear() {
  ++view_->syncing_;
  // The face's rows go first, so no row still points at an item while items are deleted.
  view_->face_->clear();
  --view_->syncing_;
  // items_ is emptied before any deletion, so lookups during the deletes find no items.
  const std::vector<TListItem*> items = std::move(items_);
  items_.clear();
  for (TListItem* item : items) delete item;
}

int TListItems::IndexOf(const TListItem* item) const {
  const auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TListItems::BeginUpdate() {
  // Calls nest; painting of the face stops at the first BeginUpdate and resumes at the matching
  // last EndUpdate.
  if (updating_++ == 0) view_->face_->setUpdatesEnabled(false);
}

void TListItems::EndUpdate() {
  if (updating_ > 0 && --updating_ == 0) view_->face_->setUpdatesEnabled(true);
}

// --------------------------------------------------------------------------------- TListView

TListView::TListView(TComponent* owner, TWinControl* parent)
    : TWinControl(owner, parent),
      face_(new Face(this)),
      delegate_(new Delegate(this)),
      columns_(new TListColumns(this)),
      items_(new TListItems(this)) {
  RegisterComCtrlsEvents();
  face_->setRootIsDecorated(false);
  face_->setItemsExpandable(false);
  face_->setUniformRowHeights(true);
  face_->setAllColumnsShowFocus(true);
  face_->setSelectionBehavior(QAbstractItemView::SelectRows);
  face_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Edits start from the edit key or a click on a selected row, and Face::edit then asks CanEdit.
  face_->setEditTriggers(QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::SelectedClicked);
  face_->setItemDelegate(delegate_);
  SetFace(face_);
  // The viewport filter gives resizes to ApplyColumnWidths and clicks to ForwardClicks.
  face_->viewport()->installEventFilter(this);
  SetTabStop(true);
  SetColor(clWindow);
  SetBounds(0, 0, 250, 150);
  connect(columns_, &TCollection::Changed, this, [this] { ColumnsChanged(); });
  connect(face_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected, const QItemSelection& deselected) {
            FaceSelectionChanged(selected, deselected);
          });
  connect(face_, &QTreeWidget::itemChanged, this,
          [this](QTreeWidgetItem* item) { FaceItemChanged(item); });
  connect(face_->header(), &QHeaderView::sectionClicked, this, [this](int index) {
    // Header clicks count only with ColumnClick and only for existing columns.
    if (columnClick_ && index < columns_->Count()) ColClick(columns_->Item(index));
  });
  connect(face_->header(), &QHeaderView::sectionResized, this, [this](int index, int, int size) {
    TListColumn* column = columns_->Item(index);
    // A user's resize is kept as the column's width. Resizes made by the view itself (syncing_
    // raised) and AutoSize columns are left alone.
    if (!syncing_ && column && !column->autoSize_) column->width_ = size;
  });
  ColumnsChanged();
}

TListView::~TListView() {
  // The face goes after this part of the object; it must not call back into it.
  ++syncing_;
  face_->viewport()->removeEventFilter(this);
  disconnect(face_, nullptr, this, nullptr);
  disconnect(face_->selectionModel(), nullptr, this, nullptr);
  disconnect(face_->header(), nullptr, this, nullptr);
}

QTreeWidget* TListView::TreeWidget() const { return face_; }

TListItem* TListView::Selected() const {
  // The first selected item in list order.
  for (TListItem* item : items_->items_)
    if (item->selected_) return item;
  return nullptr;
}

void TListView::SetSelected(TListItem* item) {
  if (item) item->SetSelected(true);
  else ClearSelection();
}

int TListView::SelCount() const {
  return static_cast<int>(std::count_if(items_->items_.begin(), items_->items_.end(),
                                        [](const TListItem* item) { return item->selected_; }));
}

TListItem* TListView::ItemFocused() const { return ItemOf(face_->currentItem()); }

void TListView::SetItemFocused(TListItem* item) {
  ++syncing_;
  // NoUpdate moves the current row without touching the selection.
  if (item) face_->setCurrentItem(item->face_, 0, QItemSelectionModel::NoUpdate);
  else face_->setCurrentIndex(QModelIndex());
  --syncing_;
}

void TListView::ClearSelection() {
  // A copy, because selection handlers may change or delete items while the loop runs.
  const std::vector<TListItem*> items = items_->items_;
  for (TListItem* item : items)
    if (item->selected_) item->SetSelected(false);
}

bool TListView::IsEditing() const { return face_->Editing(); }

void TListView::AlphaSort() {
  ++syncing_;
  // The face sorts with ListFaceItem::operator<, that is CompareItems. items_ is then rewritten in
  // the face's row order.
  face_->sortItems(0, Qt::AscendingOrder);
  for (int i = 0; i < face_->topLevelItemCount(); ++i)
    items_->items_[static_cast<std::size_t>(i)] = ItemOf(face_->topLevelItem(i));
  --syncing_;
}

void TListView::SetViewStyle(TViewStyle value) {
  viewStyle_ = value;
  ColumnsChanged();
  ShowImages();
}

void TListView::SetLargeImages(QObject* images) { SetImageLists(images, smallImages_); }

void TListView::SetSmallImages(QObject* images) { SetImageLists(largeImages_, images); }

// The rows follow the images of both lists, also when a list changes later.
void TListView::SetImageLists(QObject* large, QObject* small) {
  // Both old lists are disconnected before the new pair is stored.
  for (QObject* old : {largeImages_.data(), smallImages_.data()})
    if (old) disconnect(old, nullptr, this, nullptr);
  largeImages_ = large;
  smallImages_ = small;
  for (QObject* now : {large, small})
    if (auto* list = qobject_cast<TImageList*>(now))
      connect(list, &TImageList::Changed, this, &TListView::ShowImages, Qt::UniqueConnection);
  ShowImages();
}

const TImageList* TListView::RowImages() const {
  // Icon style uses the large images and every other style the small ones.
  return qobject_cast<const TImageList*>(viewStyle_ == vsIcon ? largeImages_ : smallImages_);
}

void TListView::ShowImages() {
  const TImageList* images = RowImages();
  // Without row images the icon size is empty.
  face_->setIconSize(images ? QSize(images->Width(), images->Height()) : QSize());
  for (TListItem* item : items_->items_) ShowItem(item);
}

void TListView::SetCheckboxes(bool value) {
  checkboxes_ = value;
  for (TListItem* item : items_->items_) ShowItem(item);
}

void TListView::SetColumnClick(bool value) {
  columnClick_ = value;
  face_->header()->setSectionsClickable(value);
}

void TListView::SetGridLines(bool value) {
  gridLines_ = value;
  face_->viewport()->update();
}

void TListView::SetHideSelection(bool value) {
  hideSelection_ = value;
  face_->viewport()->update();
}

void TListView::SetMultiSelect(bool value) {
  multiSelect_ = value;
  face_->setSelectionMode(value ? QAbstractItemView::ExtendedSelection
                                : QAbstractItemView::SingleSelection);
}

void TListView::SetRowSelect(bool value) {
  rowSelect_ = value;
  face_->viewport()->update();
}

void TListView::SetShowColumnHeaders(bool value) {
  showColumnHeaders_ = value;
  ColumnsChanged();
}

void TListView::SetSortType(TSortType value) {
  sortType_ = value;
  if (Sorted()) AlphaSort();
}

void TListView::KeyDown(int& key, TShiftState shift) {
  TWinControl::KeyDown(key, shift);
  // Keys only matter here while an editor is open.
  if (!IsEditing() || !delegate_->Editor) return;
  QWidget* editor = delegate_->Editor;
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    // Return commits through commitData, which reaches setModelData and FinishEdit, then closes
    // the editor; setting key to 0 uses the key up.
    Q_EMIT delegate_->commitData(editor);
    Q_EMIT delegate_->closeEditor(editor, QAbstractItemDelegate::NoHint);
    key = 0;
  } else if (key == Qt::Key_Escape) {
    // Escape closes the editor without committing, so the caption stays as it was.
    Q_EMIT delegate_->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    key = 0;
  }
}

bool TListView::CanChange(TListItem* item, TItemChange change) {
  bool allow = true;
  onChanging_(this, item, change, allow);
  return allow;
}

void TListView::Change(TListItem* item, TItemChange change) { onChange_(this, item, change); }

void TListView::DoSelectItem(TListItem* item, bool selected) {
  onSelectItem_(this, item, selected);
}

bool TListView::CanEdit(TListItem* item) {
  // ReadOnly refuses before the handler is asked.
  if (readOnly_) return false;
  bool allow = true;
  onEditing_(this, item, allow);
  return allow;
}

void TListView::Edited(TListItem* item, QString& text) { onEdited_(this, item, text); }

void TListView::ColClick(TListColumn* column) { onColumnClick_(this, column); }

int TListView::CompareItems(TListItem* a, TListItem* b) {
  // With OnCompare, its result orders the two items: negative means a comes first. Otherwise
  // captions are compared by locale.
  if (onCompare_.Assigned()) {
    int result = 0;
    onCompare_(this, a, b, 0, result);
    return result;
  }
  return QString::localeAwareCompare(a->caption_, b->caption_);
}

bool TListView::eventFilter(QObject* watched, QEvent* event) {
  if (watched != face_->viewport()) return TWinControl::eventFilter(watched, event);
  // Widths that depend on the visible width follow it.
  if (event->type() == QEvent::Resize) ApplyColumnWidths();
  return ForwardClicks(this, event);
}

void TListView::ColumnsChanged() {
  const bool report = viewStyle_ == vsReport;
  const int count = columns_->Count();
  ++syncing_;
  // Only report style shows the columns, and it keeps at least one face column even with no
  // columns defined.
  face_->setColumnCount(report ? std::max(1, count) : 1);
  QTreeWidgetItem* header = face_->headerItem();
  for (int i = 0; report && i < count; ++i) {
    const TListColumn* column = columns_->Item(i);
    header->setText(i, column->caption_);
    // The first column is always left-aligned.
    const TAlignment alignment = i == 0 ? taLeftJustify : column->alignment_;
    header->setTextAlignment(i, HorizontalAlignment(alignment) | Qt::AlignVCenter);
  }
  // Headers show only in report style, with ShowColumnHeaders set and at least one column.
  face_->setHeaderHidden(!report || !showColumnHeaders_ || count == 0);
  face_->header()->setSectionsClickable(columnClick_);
  // The last section stretches only when there are no real columns to size.
  face_->header()->setStretchLastSection(!report || count == 0);
  for (TListItem* item : items_->items_) ShowItem(item);
  ApplyColumnWidths();
  --syncing_;
}

// Fixed widths first; self-sizing columns measure themselves; AutoSize columns share what is
// left in proportion to their widths.
void TListView::ApplyColumnWidths() {
  if (viewStyle_ != vsReport) return;
  ++syncing_;
  // Only columns that exist both in the collection and on the face are sized.
  const int count = std::min(columns_->Count(), face_->columnCount());
  int used = 0;
  int shares = 0;
  for (int i = 0; i < count; ++i) {
    const TListColumn* column = columns_->Item(i);
    if (column->autoSize_) {
      // AutoSize columns take a share of the room left, weighted by their width, with anything
      // below 1 counting as 1. Viewport 400, fixed columns 100, weights 1 and 3: the 300 left
      // gives 75 and 225.
      shares += std::max(1, column->width_);
      continue;
    }
    if (column->width_ == TListColumn::AutoSizeToContents) {
      face_->resizeColumnToContents(i);
    } else if (column->width_ == TListColumn::AutoSizeToHeader) {
      const QFontMetrics metrics(face_->header()->font());
      // A column sized to its header gets the caption's width plus 16 pixels.
      face_->setColumnWidth(i, metrics.horizontalAdvance(column->caption_) + 16);
    } else {
      face_->setColumnWidth(i, column->width_);
    }
    used += face_->columnWidth(i);
  }
  // When the fixed columns are already wider than the viewport, AutoSize columns get 0.
  const int left = std::max(0, face_->viewport()->width() - used);
  for (int i = 0; i < count && shares > 0; ++i) {
    const TListColumn* column = columns_->Item(i);
    if (column->autoSize_)
      face_->setColumnWidth(i, left * std::max(1, column->width_) / shares);
  }
  // The last column sized to its header reaches the right edge, as on the platform.
  if (count > 0 && shares == 0 &&
      columns_->Item(count - 1)->width_ == TListColumn::AutoSizeToHeader) {
    // `rest` is the viewport width minus the other columns. The last column grows to it but never
    // shrinks below its header width.
    const int rest = face_->viewport()->width() - (used - face_->columnWidth(count - 1));
    face_->setColumnWidth(count - 1, std::max(face_->columnWidth(count - 1), rest));
  }
  --syncing_;
}

void TListView::ShowItem(TListItem* item) {
  QTreeWidgetItem* row = item->face_;
  if (!row) return;
  ++syncing_;
  // Every row is editable; Face::edit decides whether an edit starts.
  Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
  if (checkboxes_) flags |= Qt::ItemIsUserCheckable;
  row->setFlags(flags);
  row->setText(0, item->caption_);
  const TImageList* images = RowImages();
  row->setIcon(0, images ? images->Icon(item->imageIndex_) : QIcon());
  for (int c = 1; c < face_->columnCount(); ++c) {
    const TStrings* sub = item->subItems_;
    // Column c shows sub item c-1, and missing sub items leave the cell blank.
    row->setText(c, c - 1 < sub->Count() ? sub->Strings(c - 1) : QString());
    // A face column without a column object is left-aligned.
    const TListColumn* column = columns_->Item(c);
    const TAlignment alignment = column ? column->alignment_ : taLeftJustify;
    row->setTextAlignment(c, HorizontalAlignment(alignment) | Qt::AlignVCenter);
  }
  // Clearing the check-state data removes the check box from the row.
  if (checkboxes_) row->setCheckState(0, item->checked_ ? Qt::Checked : Qt::Unchecked);
  else row->setData(0, Qt::CheckStateRole, QVariant());
  --syncing_;
}

void TListView::ItemTextChanged(TListItem* item) {
  ShowItem(item);
  // Sorted lists re-sort before OnChange, so handlers see the new order.
  if (Sorted()) AlphaSort();
  Change(item, ctText);
}

// Selection changes of the program and the user go through here: OnChanging first (a refusal
// puts the face back), then the item's state, OnChange and OnSelectItem.
void TListView::RequestSelected(TListItem* item, bool selected) {
  // An unchanged state asks nothing.
  if (selected == item->selected_) return;
  if (!CanChange(item, ctState)) {
    // On a refusal the face is put back to the item's stored state, which undoes a user's click.
    SyncFaceSelection(item);
    return;
  }
  // One selected row at a time unless MultiSelect: the others go first.
  if (selected && !multiSelect_) {
    // A copy, because handlers may change the list. Each other item is deselected through its own
    // request, so a refusal keeps that item selected.
    const std::vector<TListItem*> items = items_->items_;
    for (TListItem* other : items)
      if (other != item && other->selected_) RequestSelected(other, false);
  }
  // OnChange may delete the item; OnSelectItem is called only if it is still alive.
  QPointer<TListItem> guard(item);
  item->selected_ = selected;
  SyncFaceSelection(item);
  Change(item, ctState);
  if (guard) DoSelectItem(item, selected);
}

void TListView::RequestChecked(TListItem* item, bool checked) {
  if (checked == item->checked_) return;
  if (CanChange(item, ctState)) {
    item->checked_ = checked;
    ShowItem(item);
    Change(item, ctState);
  } else {
    // On a refusal the check box is redrawn from the stored state.
    ShowItem(item);
  }
}

void TListView::FaceSelectionChanged(const QItemSelection& selected,
                                     const QItemSelection& deselected) {
  if (syncing_) return;
  // QPointers, because the requests in the loop may delete items.
  std::vector<QPointer<TListItem>> changed;
  // Deselections come first, so in single selection the old row goes off before the new one comes
  // on.
  for (const QItemSelection* part : {&deselected, &selected})
    for (const QModelIndex& index : part->indexes())
      if (index.column() == 0)
        if (TListItem* item = ItemOf(face_->ItemAt(index))) changed.emplace_back(item);
  for (const QPointer<TListItem>& item : changed) {
    if (!item || !item->face_) continue;
    const bool shown = item->face_->isSelected();
    // Only rows whose shown state differs from the stored one make a request.
    if (shown != item->selected_) RequestSelected(item, shown);
  }
}

void TListView::FaceItemChanged(QTreeWidgetItem* faceItem) {
  TListItem* item = ItemOf(faceItem);
  // Row text and icon changes also fire itemChanged; only check boxes, and only outside syncing,
  // are treated as user input.
  if (syncing_ || !checkboxes_ || !item) return;
  RequestChecked(item, faceItem->checkState(0) == Qt::Checked);
}

void TListView::SyncFaceSelection(TListItem* item) {
  if (!item->face_ || item->face_->isSelected() == item->selected_) return;
  ++syncing_;
  item->face_->setSelected(item->selected_);
  --syncing_;
}

bool TListView::StartEdit(TListItem* item) {
  if (!item->face_ || IsEditing() || !CanEdit(item)) return false;
  // The row becomes current without changing the selection.
  face_->setCurrentItem(item->face_, 0, QItemSelectionModel::NoUpdate);
  face_->Approved = true;
  // Approved tells Face::edit that CanEdit has already agreed, and it is reset right after.
  face_->editItem(item->face_, 0);
  face_->Approved = false;
  // True only if an editor actually opened.
  return IsEditing();
}

void TListView::FinishEdit(TListItem* item, QString text) {
  QPointer<TListItem> guard(item);
  // OnEdited may change the text or delete the item; the caption is set only if the item still
  // exists.
  Edited(item, text);
  if (guard) item->SetCaption(text);
}

TListItem* TListView::ItemOf(QTreeWidgetItem* faceItem) const {
  // Every row of the face is a ListFaceItem, so the cast holds.
  return faceItem ? static_cast<ListFaceItem*>(faceItem)->Owner : nullptr;
}

// ------------------------------------------------------------------------------- TToolButton

TToolButton::TToolButton(TComponent* owner, TWinControl* parent) : TControl(owner, parent) {
  setFocusPolicy(Qt::NoFocus);
  SetBounds(0, 0, 23, 22);
  // A button made on a tool bar joins it at once, as its last button.
  if (auto* bar = qobject_cast<TToolBar*>(parent)) bar->InsertButton(this);
}

TToolButton::~TToolButton() {
  if (toolBar_) toolBar_->RemoveButton(this);
}

void TToolButton::SetParent(TWinControl* parent) {
  if (parent == Parent()) return;
  if (toolBar_) toolBar_->RemoveButton(this);
  TControl::SetParent(parent);
  if (auto* bar = qobject_cast<TToolBar*>(parent)) bar->InsertButton(this);
}

void TToolButton::SetImageIndex(int value) {
  imageIndex_ = value;
  update();
}

void TToolButton::SetStyle(TToolButtonStyle value) {
  style_ = value;
  // Separators take the fixed SeparatorWidth.
  if (IsSeparator()) resize(SeparatorWidth, height());
  if (toolBar_) toolBar_->ArrangeButtons();
  update();
}

void TToolButton::SetDown(bool value) {
  if (value == down_) return;
  down_ = value;
  // Group() leaves this button out; the others are put up directly, without their own SetDown.
  if (value)
    for (TToolButton* other : Group()) {
      other->down_ = false;
      other->update();
    }
  update();
}

bool TToolButton::CheckMenuDropdown() {
  QObject* menu = dropdownMenu_;
  if (!menu) return false;
  // The menu opens below the button's bottom-left corner.
  const QPoint at = mapToGlobal(QPoint(0, height()));
  if (auto* qmenu = qobject_cast<QMenu*>(menu)) {
    qmenu->popup(at);
    return true;
  }
  // A menu other than QMenu is asked to pop up through a method named "Popup"; the result tells
  // whether that call went through.
  return QMetaObject::invokeMethod(menu, "Popup", Q_ARG(int, at.x()), Q_ARG(int, at.y()));
}

void TToolButton::Click() {
  // Check buttons toggle on a click. A grouped down button stays down unless AllowAllUp is set.
  // The click itself always follows.
  if (style_ == tbsCheck && (!down_ || !grouped_ || allowAllUp_)) SetDown(!down_);
  TControl::Click();
}

void TToolButton::TextChanged() {
  // With captions shown, a new caption can change the buttons' width.
  if (toolBar_ && toolBar_->ShowCaptions()) toolBar_->ArrangeButtons();
  update();
}

void TToolButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (IsSeparator()) {
    // Of the separator styles, only a divider draws a line; the others stay blank.
    if (style_ != tbsDivider) return;
    QStyleOption option;
    option.initFrom(this);
    option.state |= QStyle::State_Horizontal;
    style()->drawPrimitive(QStyle::PE_IndicatorToolBarSeparator, &option, &painter, this);
    return;
  }
  QStyleOptionToolButton option;
  option.initFrom(this);
  option.rect = rect();
  const bool captions = toolBar_ && toolBar_->ShowCaptions();
  option.text = captions ? PlainCaption(Caption()) : QString();
  option.toolButtonStyle = Qt::ToolButtonTextOnly;
  const auto* images = toolBar_ ? qobject_cast<const TImageList*>(toolBar_->Images()) : nullptr;
  const QIcon icon = images ? images->Icon(imageIndex_) : QIcon();
  if (!icon.isNull()) {
    option.icon = icon;
    option.iconSize = QSize(images->Width(), images->Height());
    // With an icon, captions go under it, or the icon shows alone.
    option.toolButtonStyle = captions ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly;
  }
  option.subControls = QStyle::SC_ToolButton;
  if (style_ == tbsDropDown) {
    // A drop-down button also draws its menu part.
    option.features |= QStyleOptionToolButton::MenuButtonPopup |
                       QStyleOptionToolButton::HasMenu;
    option.subControls |= QStyle::SC_ToolButtonMenu;
  }
  if (toolBar_ && toolBar_->Flat()) option.state |= QStyle::State_AutoRaise;
  if (hover_ && Enabled()) option.state |= QStyle::State_MouseOver;
  if (down_) option.state |= QStyle::State_On;
  // Sunken while pressed with the pointer over it, or while held down.
  option.state |= (pressed_ && hover_) || down_ ? QStyle::State_Sunken : QStyle::State_Raised;
  if (pressed_ && hover_) option.activeSubControls = QStyle::SC_ToolButton;
  style()->drawComplexControl(QStyle::CC_ToolButton, &option, &painter, this);
}

QRect TToolButton::ArrowRect() const {
  if (style_ != tbsDropDown) return {};
  // The arrow part's width is the style's menu indicator width, at the right edge.
  const int arrow = style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, this);
  return QRect(width() - arrow, 0, arrow, height());
}

void TToolButton::mousePressEvent(QMouseEvent* event) {
  // Separators and disabled buttons ignore presses.
  if (event->button() != Qt::LeftButton || IsSeparator() || !Enabled()) return;
  // A press on the arrow opens the menu at once and leaves the button unpressed.
  if (ArrowRect().contains(event->position().toPoint())) {
    CheckMenuDropdown();
    return;
  }
  pressed_ = true;
  update();
}

void TToolButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  update();
  // The click fires only for a release inside the button.
  if (rect().contains(event->position().toPoint())) Click();
}

void TToolButton::enterEvent(QEnterEvent* event) {
  hover_ = true;
  update();
  TControl::enterEvent(event);
}

void TToolButton::leaveEvent(QEvent* event) {
  hover_ = false;
  update();
  TControl::leaveEvent(event);
}

std::vector<TToolButton*> TToolButton::Group() {
  std::vector<TToolButton*> group;
  // The group is the run of adjacent grouped check buttons around this one, in tool-bar order, and
  // anything else ends it. With A, B, a separator and C all grouped, A's group is B alone.
  if (!toolBar_ || !grouped_ || style_ != tbsCheck) return group;
  const auto& list = toolBar_->buttons_;
  const auto member = [](const TToolButton* b) { return b->grouped_ && b->style_ == tbsCheck; };
  const int at = static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
  int first = at;
  int last = at;
  while (first > 0 && member(list[static_cast<std::size_t>(first - 1)])) --first;
  while (last + 1 < static_cast<int>(list.size()) &&
         member(list[static_cast<std::size_t>(last + 1)]))
    ++last;
  for (int i = first; i <= last; ++i)
    if (i != at) group.push_back(list[static_cast<std::size_t>(i)]);
  return group;
}

// ---------------------------------------------------------------------------------- TToolBar

TToolBar::TToolBar(TComponent* owner, TWinControl* parent) : TWinControl(owner, parent) {
  setFocusPolicy(Qt::NoFocus);
  SetBounds(0, 0, 150, 29);
  SetAlign(alTop);
}

TToolBar::~TToolBar() {
  // Buttons forget the bar, so their destructors do not call RemoveButton on it.
  for (TToolButton* button : buttons_) button->toolBar_ = nullptr;
}

TToolButton* TToolBar::Buttons(int index) const {
  if (index < 0 || index >= ButtonCount()) return nullptr;
  return buttons_[static_cast<std::size_t>(index)];
}

void TToolBar::SetButtonWidth(int value) {
  buttonWidth_ = std::max(0, value);
  ArrangeButtons();
}

void TToolBar::SetButtonHeight(int value) {
  buttonHeight_ = std::max(0, value);
  ArrangeButtons();
}

void TToolBar::SetShowCaptions(bool value) {
  showCaptions_ = value;
  ArrangeButtons();
}

void TToolBar::SetImages(QObject* images) {
  if (images_) disconnect(images_, nullptr, this, nullptr);
  images_ = images;
  if (auto* list = qobject_cast<TImageList*>(images))
    connect(list, &TImageList::Changed, this, [this] {
      // Any change to the image list repaints every button.
      for (TToolButton* button : buttons_) button->update();
    });
  for (TToolButton* button : buttons_) button->update();
}

void TToolBar::SetFlat(bool value) {
  flat_ = value;
  for (TToolButton* button : buttons_) button->update();
}

void TToolBar::SetWrapable(bool value) {
  wrapable_ = value;
  ArrangeButtons();
}

QSize TToolBar::ButtonSize() const {
  // With captions shown, the size grows to the widest caption plus 12 and the font height plus 10,
  // and never goes below ButtonWidth and ButtonHeight. Widest 40, font height 13 and 23x22 give
  // 52x23.
  QSize size(buttonWidth_, buttonHeight_);
  if (!showCaptions_) return size;
  const QFontMetrics metrics(font());
  int widest = 0;
  for (const TToolButton* button : buttons_)
    if (!button->IsSeparator())
      widest = std::max(widest, metrics.horizontalAdvance(PlainCaption(button->Caption())));
  return size.expandedTo(QSize(widest + 12, metrics.height() + 10));
}

void TToolBar::ArrangeButtons() {
  const QSize size = ButtonSize();
  int x = 0;
  int y = 0;
  for (TToolButton* button : buttons_) {
    if (!button->Visible()) continue;
    // Separators keep their own width; drop-down buttons add the arrow's width.
    int w = button->IsSeparator() ? button->Width() : size.width();
    if (button->style_ == tbsDropDown) w += button->ArrowRect().width();
    // A row wraps only when it already holds something, so a single over-wide button stays on its
    // row.
    if (wrapable_ && x > 0 && x + w > width()) {
      x = 0;
      y += size.height();
    }
    button->setGeometry(x, y, w, size.height());
    x += w;
  }
}

void TToolBar::FontChanged() {
  TWinControl::FontChanged();
  ArrangeButtons();
}

void TToolBar::resizeEvent(QResizeEvent* event) {
  TWinControl::resizeEvent(event);
  ArrangeButtons();
}

void TToolBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), ToQColor(Color()));
}

void TToolBar::InsertButton(TToolButton* button) {
  buttons_.push_back(button);
  button->toolBar_ = this;
  ArrangeButtons();
}

void TToolBar::RemoveButton(TToolButton* button) {
  buttons_.erase(std::remove(buttons_.begin(), buttons_.end(), button), buttons_.end());
  button->toolBar_ = nullptr;
  // No re-layout while the bar itself is being destroyed.
  if (!Destroying()) ArrangeButtons();
}

// ------------------------------------------------------------------------------- TStatusBar

TStatusPanel::TStatusPanel(TCollection* collection) : TCollectionItem(collection) {}

void TStatusPanel::SetText(const QString& value) {
  text_ = value;
  Changed();
}

void TStatusPanel::SetWidth(int value) {
  width_ = value;
  Changed();
}

void TStatusPanel::SetAlignment(TAlignment value) {
  alignment_ = value;
  Changed();
}

void TStatusPanel::SetBevel(TStatusPanelBevel value) {
  bevel_ = value;
  Changed();
}

TStatusBar::TStatusBar(TComponent* owner, TWinControl* parent)
    : TWinControl(owner, parent), panels_(new TStatusPanels(this)) {
  setFocusPolicy(Qt::NoFocus);
  // Any change to the panels repaints the whole bar.
  connect(panels_, &TCollection::Changed, this, [this] { update(); });
  SetBounds(0, 0, 150, 19);
  SetAlign(alBottom);
}

void TStatusBar::SetSimplePanel(bool value) {
  simplePanel_ = value;
  update();
}

void TStatusBar::SetSimpleText(const QString& value) {
  simpleText_ = value;
  update();
}

QRect TStatusBar::PanelRect(int index) const {
  // A simple panel has no panel rectangles, and neither do out-of-range indexes.
  if (simplePanel_ || index < 0 || index >= panels_->Count()) return {};
  int left = 0;
  for (int i = 0; i < index; ++i) left += std::max(0, panels_->Item(i)->Width());
  const bool last = index == panels_->Count() - 1;
  // The last panel reaches the right edge; a negative width counts as 0. With a bar 300 wide and
  // panels of 100 and 50 before it, the last starts at 150 and is 150 wide.
  const int w = last ? std::max(0, width() - left) : std::max(0, panels_->Item(index)->Width());
  return QRect(left, 0, w, height());
}

void TStatusBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), ToQColor(Color()));
  painter.setPen(palette().color(QPalette::WindowText));
  if (simplePanel_) {
    painter.drawText(rect().adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, simpleText_);
    return;
  }
  for (int i = 0; i < panels_->Count(); ++i) {
    const TStatusPanel* panel = panels_->Item(i);
    // The box leaves 2 pixels at the top, 1 at the bottom and 3 on the right.
    const QRect r = PanelRect(i).adjusted(0, 2, -3, -1);
    if (panel->Bevel() != pbNone) {
      const bool lowered = panel->Bevel() == pbLowered;
      const QColor dark = palette().color(QPalette::Dark);
      const QColor light = palette().color(QPalette::Light);
      // Lowered panels have dark top and left edges and light bottom and right ones; raised panels
      // the opposite.
      painter.setPen(lowered ? dark : light);
      painter.drawLine(r.topLeft(), r.topRight());
      painter.drawLine(r.topLeft(), r.bottomLeft());
      painter.setPen(lowered ? light : dark);
      painter.drawLine(r.bottomLeft(), r.bottomRight());
      painter.drawLine(r.topRight(), r.bottomRight());
    }
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(r.adjusted(2, 0, -2, 0),
                     static_cast<int>(HorizontalAlignment(panel->Alignment()) | Qt::AlignVCenter),
                     panel->Text());
  }
}

// -------------------------------------------------------------------------------- TTreeNode

TTreeNode::TTreeNode(TTreeNodes* nodes, TTreeNode* parent)
    : QObject(nodes), nodes_(nodes), parent_(parent) {}

void TTreeNode::SetText(const QString& value) {
  text_ = value;
  // A node without a row keeps only its text.
  if (face_) face_->setText(0, value);
}

// A node without a row reads as collapsed, and expanding it does nothing.
bool TTreeNode::Expanded() const { return face_ && face_->isExpanded(); }

void TTreeNode::SetExpanded(bool value) {
  if (face_) face_->setExpanded(value);
}

bool TTreeNode::Selected() const { return nodes_->Owner()->Selected() == this; }

void TTreeNode::SetSelected(bool value) {
  if (value) nodes_->Owner()->SetSelected(this);
  else if (Selected()) nodes_->Owner()->SetSelected(nullptr);
}

TTreeNode* TTreeNode::Item(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return children_[static_cast<std::size_t>(index)];
}

int TTreeNode::Index() const {
  // A root node's index is its place among the roots.
  const auto& siblings = parent_ ? parent_->children_ : nodes_->roots_;
  return static_cast<int>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

int TTreeNode::Level() const {
  int level = 0;
  for (const TTreeNode* p = parent_; p; p = p->parent_) ++level;
  return level;
}

int TTreeNode::AbsoluteIndex() const {
  // The position in depth-first order, the same order as Item and Count.
  const std::vector<TTreeNode*> all = nodes_->All();
  return static_cast<int>(std::find(all.begin(), all.end(), this) - all.begin());
}

void TTreeNode::Delete() { nodes_->Delete(this); }

// ------------------------------------------------------------------------------- TTreeNodes

TTreeNodes::TTreeNodes(TTreeView* view) : QObject(view), view_(view) {}

TTreeNodes::~TTreeNodes() = default;

std::vector<TTreeNode*> TTreeNodes::All() const {
  std::vector<TTreeNode*> all;
  // Pending nodes are pushed in reverse, so they come off in order: roots R1 (children a, b) and
  // R2 give R1, a, b, R2.
  std::vector<TTreeNode*> pending(roots_.rbegin(), roots_.rend());
  while (!pending.empty()) {
    TTreeNode* node = pending.back();
    pending.pop_back();
    all.push_back(node);
    pending.insert(pending.end(), node->children_.rbegin(), node->children_.rend());
  }
  return all;
}

// Every call walks the whole tree.
int TTreeNodes::Count() const { return static_cast<int>(All().size()); }

TTreeNode* TTreeNodes::Item(int index) const {
  const std::vector<TTreeNode*> all = All();
  if (index < 0 || index >= static_cast<int>(all.size())) return nullptr;
  return all[static_cast<std::size_t>(index)];
}

TTreeNode* TTreeNodes::Add(TTreeNode* sibling, const QString& text) {
  // The new node becomes the last child of the sibling's parent, or the last root when the sibling
  // is null or a root.
  return AddChildObject(sibling ? sibling->parent_ : nullptr, text, nullptr);
}

TTreeNode* TTreeNodes::AddObject(TTreeNode* sibling, const QString& text, void* data) {
  return AddChildObject(sibling ? sibling->parent_ : nullptr, text, data);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const QString& text) {
  return AddChildObject(parent, text, nullptr);
}

TTreeNode* TTreeNodes::AddChildObject(TTreeNode* parent, const QString& text, void* data) {
  auto* node = new TTreeNode(this, parent);
  node->text_ = text;
  node->Data = data;
  node->face_ = new NodeFaceItem(node);
  node->face_->setText(0, text);
  // syncing_ hides the face signals caused by adding the row.
  ++view_->syncing_;
  if (parent) parent->face_->addChild(node->face_);
  else view_->face_->addTopLevelItem(node->face_);
  --view_->syncing_;
  (parent ? parent->children_ : roots_).push_back(node);
  return node;
}

void TTreeNodes::Delete(TTreeNode* node) {
  // Nodes of another collection, and null, are ignored.
  if (node && node->nodes_ == this) DestroyNode(node);
}

// Removes the node's rows (the face may move the selection, which is reported), then the node
// objects of the whole branch.
void TTreeNodes::DestroyNode(TTreeNode* node) {
  auto& siblings = node->parent_ ? node->parent_->children_ : roots_;
  siblings.erase(std::find(siblings.begin(), siblings.end(), node));
  std::vector<TTreeNode*> branch{node};
  // The loop grows `branch` while reading it by index, so it ends holding the node and all its
  // descendants.
  for (std::size_t i = 0; i < branch.size(); ++i)
    branch.insert(branch.end(), branch[i]->children_.begin(), branch[i]->children_.end());
  // Deleting the top row also takes its child rows. This is done without syncing_, so a
  // current-row move is reported through Change.
  delete node->face_;
  for (TTreeNode* n : branch) {
    n->face_ = nullptr;
    delete n;
  }
}

void TTreeNodes::Clear() {
  ++view_->syncing_;
  // The rows go first, so no row still points at a node while nodes are deleted.
  view_->face_->clear();
  --view_->syncing_;
  const std::vector<TTreeNode*> all = All();
  roots_.clear();
  for (TTreeNode* node : all) delete node;
}

TTreeNode* TTreeNodes::GetFirstNode() const { return roots_.empty() ? nullptr : roots_.front(); }

void TTreeNodes::BeginUpdate() {
  // Calls nest; painting stops at the first BeginUpdate and resumes at the matching last
  // EndUpdate.
  if (updating_++ == 0) view_->face_->setUpdatesEnabled(false);
}

void TTreeNodes::EndUpdate() {
  if (updating_ > 0 && --updating_ == 0) view_->face_->setUpdatesEnabled(true);
}

// --------------------------------------------------------------------------------- TTreeView

TTreeView::TTreeView(TComponent* owner, TWinControl* parent)
    : TWinControl(owner, parent), face_(new QTreeWidget), nodes_(new TTreeNodes(this)) {
  RegisterComCtrlsEvents();
  face_->setHeaderHidden(true);
  face_->setColumnCount(1);
  face_->setSelectionMode(QAbstractItemView::SingleSelection);
  face_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  face_->setIndentation(19);
  SetFace(face_);
  face_->viewport()->installEventFilter(this);
  SetTabStop(true);
  SetColor(clWindow);
  SetBounds(0, 0, 121, 97);
  connect(face_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
    // Every current-row change outside syncing is reported, including those from SetSelected.
    if (!syncing_) Change(NodeOf(current));
  });
}

TTreeView::~TTreeView() {
  // syncing_ stays raised, so face signals during teardown are dropped.
  ++syncing_;
  face_->viewport()->removeEventFilter(this);
  disconnect(face_, nullptr, this, nullptr);
}

TTreeNode* TTreeView::Selected() const { return NodeOf(face_->currentItem()); }

void TTreeView::SetSelected(TTreeNode* node) {
  if (node) face_->setCurrentItem(node->face_);
  else face_->setCurrentItem(nullptr);
}

int TTreeView::Indent() const { return face_->indentation(); }
void TTreeView::SetIndent(int value) { face_->setIndentation(value); }
bool TTreeView::ShowRoot() const { return face_->rootIsDecorated(); }
void TTreeView::SetShowRoot(bool value) { face_->setRootIsDecorated(value); }
void TTreeView::FullExpand() { face_->expandAll(); }
void TTreeView::FullCollapse() { face_->collapseAll(); }

void TTreeView::Change(TTreeNode* node) { onChange_(this, node); }

bool TTreeView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == face_->viewport()) return ForwardClicks(this, event);
  return TWinControl::eventFilter(watched, event);
}

TTreeNode* TTreeView::NodeOf(QTreeWidgetItem* faceItem) const {
  // Every row of the face is a NodeFaceItem, so the cast holds.
  return faceItem ? static_cast<NodeFaceItem*>(faceItem)->Owner : nullptr;
}

}  // namespace qm
