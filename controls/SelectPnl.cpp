/*
 * Builds the selection panel and the list view it uses. The panel is a group box that offers
 * either a begin/final range of two masked edits with lookup buttons, or a multi-select list with
 * lookup, delete and clear buttons. The constructor creates the parts and routes their keys,
 * clicks and mouse events to the panel's own handlers. It also watches the application's focus, so
 * the exit check runs when the focus leaves all parts. Style, user-choice, word and option setters
 * end in SetVisibility and Arrange, which lay out the range in one or two rows and the list beside
 * its buttons. List changes go through TPanelRows: the view copies its items out with Rows,
 * changes the copy and rewrites everything with SetRows.
 */
#include "controls/SelectPnl.h"

#include "controls/F2Button.h"
#include "controls/GSpdBtn.h"
#include "controls/Parts.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ExtCtrls.h"

#include <QApplication>
#include <QFontMetrics>

namespace qm {

namespace {

// The side of every button in pixels, also used throughout the layout arithmetic.
constexpr int kButtonSize = 23;

// These are applied in the order of the parts array in ApplyHints, one per part.
const char* const kDefaultHints[] = {"用户自定输入方式",     "区间选择-起始信息",
                                     "区间选择-起始信息开窗", "区间选择-截止信息",
                                     "区间选择-截止信息开窗", "多选-己选择的信息",
                                     "多选-信息开窗",         "多选-删除一笔信息",
                                     "多选-删除己选信息"};

}  // namespace

// ------------------------------------------------------------------------------ the parts

void TKivMaskEdit::Change() {
  // Suppressed lets SetEditMask rewrite the text without firing change events.
  if (!Suppressed) TMaskEdit::Change();
}

TKivListView::TKivListView(TComponent* owner, TWinControl* parent) : TListView(owner, parent) {
  SetViewStyle(vsReport);
  SetMultiSelect(true);
  SetRowSelect(true);
  SetShowColumnHeaders(false);
  SetReadOnly(true);
  SetCursor(crHandPoint);
  Columns()->Add()->SetCaption(QStringLiteral("Data"));
  // A click on a column header sorts by that column; a second click reverses the order.
  SetOnColumnClick(TLVColumnClickEvent::Of([this](QObject*, TListColumn* column) {
    // A null column counts as column 0.
    const int index = column ? column->Index() : 0;
    // With SortColumn 1 ascending, a click on column 1 turns to descending, while a click on
    // column 2 sorts it ascending.
    Ascending = index == SortColumn ? !Ascending : true;
    SortColumn = index;
    TPanelRows rows = Rows();
    rows.Sort(SortColumn, Ascending);
    SetRows(rows);
  }));
}

TPanelRows TKivListView::Rows() const {
  TPanelRows rows;
  // The default "Data" column is dropped so the columns are exactly the view's.
  rows.Columns.clear();
  for (int i = 0; i < Columns()->Count(); ++i) rows.Columns << static_cast<TListColumn*>(Columns()->Item(i))->Caption();
  for (int i = 0; i < Items()->Count(); ++i) {
    TListItem* item = Items()->Item(i);
    rows.Rows.push_back({item->Caption(), item->SubItems()->Lines()});
  }
  return rows;
}

void TKivListView::SetRows(const TPanelRows& rows) {
  // Only columns beyond the current count are added; existing columns are never removed or
  // renamed.
  for (qsizetype c = Columns()->Count(); c < rows.Columns.size(); ++c)
    Columns()->Add()->SetCaption(rows.Columns[c]);
  // Every item is rebuilt, so item selections are not carried over.
  Items()->Clear();
  for (const TPanelRow& row : rows.Rows) {
    TListItem* item = Items()->Add();
    item->SetCaption(row.Caption);
    for (const QString& sub : row.SubTexts) item->SubItems()->Add(sub);
  }
  if (autoSize_) AutoSizeColumns();
}

bool TKivListView::AddRow(const QStringList& texts) { return AddRows({texts}); }

bool TKivListView::AddRows(const std::vector<QStringList>& rowsToAdd) {
  TPanelRows rows = Rows();
  bool added = false;
  for (const QStringList& texts : rowsToAdd)
    added = rows.Add(texts, Duplicates, SortColumn, Ascending) || added;
  // Nothing is rewritten when no row was added, for example when every text list is empty.
  if (added) SetRows(rows);
  return added;
}

// Each column as wide as its longest text (in bytes) in widths of "W".
void TKivListView::AutoSizeColumns() {
  const int w = QFontMetrics(font()).horizontalAdvance(QLatin1Char('W'));
  const TPanelRows rows = Rows();
  for (int c = 0; c < Columns()->Count(); ++c) {
    // Lengths are bytes in the local 8-bit encoding, headers included. With "W" at 9 pixels and a
    // longest text of 6 bytes, the column gets 54 pixels.
    qsizetype longest = static_cast<TListColumn*>(Columns()->Item(c))->Caption().toLocal8Bit().size();
    for (const TPanelRow& row : rows.Rows)
      longest = std::max(longest, (c == 0 ? row.Caption : row.SubTexts.value(c - 1)).toLocal8Bit().size());
    static_cast<TListColumn*>(Columns()->Item(c))->SetWidth(static_cast<int>(w * longest));
  }
}

// ------------------------------------------------------------------------------ the panel

void TSelectPanel::ForwardMouse(TControl* part, bool asPanel) {
  const auto where = [this, part, asPanel](int x, int y) {
    // For the panel, the point is mapped from the part's coordinates into the panel's; otherwise
    // it is passed as is.
    return asPanel ? part->mapTo(this, QPoint(x, y)) : QPoint(x, y);
  };
  const auto sender = [this, asPanel](QObject* from) -> QObject* {
    return asPanel ? this : from;
  };
  part->SetOnMouseDown(TMouseEvent::Of(
      [=, this](QObject* from, TMouseButton button, TShiftState shift, int x, int y) {
        const QPoint at = where(x, y);
        OnMouseDown()(sender(from), button, shift, at.x(), at.y());
      }));
  part->SetOnMouseMove(
      TMouseMoveEvent::Of([=, this](QObject* from, TShiftState shift, int x, int y) {
        const QPoint at = where(x, y);
        OnMouseMove()(sender(from), shift, at.x(), at.y());
      }));
  part->SetOnMouseUp(TMouseEvent::Of(
      [=, this](QObject* from, TMouseButton button, TShiftState shift, int x, int y) {
        const QPoint at = where(x, y);
        OnMouseUp()(sender(from), button, shift, at.x(), at.y());
      }));
}

TSelectPanel::TSelectPanel(TComponent* owner, TWinControl* parent)
    : TCustomGroupBox(owner, parent),
      hintWord_(QStringLiteral("区间选择")),
      beginWords_(new TStrings(this)),
      finalWords_(new TStrings(this)),
      childHints_(new TStrings(this)),
      columnCaptions_(new TStrings(this)) {
  // Entry 0 labels the one-row layout and entry 1 labels the two-row layout.
  beginWords_->SetLines({QStringLiteral("起"), QStringLiteral("起")});
  finalWords_->SetLines({QStringLiteral("止"), QStringLiteral("止")});
  // Any change of the word lists, also by their own operations, arranges the panel again; of
  // the hint list, gives the parts their hints.
  for (TStrings* words : {beginWords_, finalWords_})
    QObject::connect(words, &TStrings::Changed, this, [this, words] {
      // Arrange runs only while the list holds at least two words.
      if (words->Count() >= 2) Arrange();
    });
  QObject::connect(childHints_, &TStrings::Changed, this, [this] { ApplyHints(); });
  // Arrange returns at once while ListBox is still null, so sizing here lays out no half-built
  // parts.
  SetBounds(Left(), Top(), 353, 45);
  chkType = MakePart<TKivCheckBox>(this, this, "chkType");
  chkType->SetCaption(hintWord_);
  chkType->SetChecked(true);
  pnlRange = MakeBarePanel(this, this, "pnlRange");
  lblBegin = MakePart<TLabel>(this, pnlRange, "lblBegin");
  edBegin = MakePart<TKivMaskEdit>(this, pnlRange, "edBegin");
  btnBegin = MakePart<TF2Button>(this, pnlRange, "btnBegin");
  lblFinal = MakePart<TLabel>(this, pnlRange, "lblFinal");
  edFinal = MakePart<TKivMaskEdit>(this, pnlRange, "edFinal");
  btnFinal = MakePart<TF2Button>(this, pnlRange, "btnFinal");
  pnlList = MakeBarePanel(this, this, "pnlList");
  ListBox = MakePart<TKivListView>(this, pnlList, "ListBox");
  btnList = MakePart<TF2Button>(this, pnlList, "btnList");
  btnDelete = MakePart<TGSpeedButton>(this, pnlList, "btnDelete");
  btnClear = MakePart<TGSpeedButton>(this, pnlList, "btnClear");
  edBegin->SetHeight(24);
  edFinal->SetHeight(24);
  btnDelete->SetGlyphIndex(47);
  btnClear->SetGlyphIndex(4);
  btnClear->SetNumGlyphs(2);
  for (TGSpeedButton* b : {static_cast<TGSpeedButton*>(btnBegin), static_cast<TGSpeedButton*>(btnFinal),
                           static_cast<TGSpeedButton*>(btnList), btnDelete, btnClear}) {
    b->SetFlat(true);
    // Each button keeps its position and is forced to the common square size.
    b->SetBounds(b->Left(), b->Top(), kButtonSize, kButtonSize);
  }
  // All three lookup buttons share the panel's glyph index.
  for (TF2Button* b : {btnBegin, btnFinal, btnList}) b->SetGlyphIndex(glyphIndex_);
  btnList->SetAutoAlign(false);
  btnBegin->SetOnClick(TNotifyEvent::Of([this](QObject*) { Lookup(edBegin); }));
  btnFinal->SetOnClick(TNotifyEvent::Of([this](QObject*) { Lookup(edFinal); }));
  btnList->SetOnClick(TNotifyEvent::Of([this](QObject*) { Lookup(ListBox); }));
  btnDelete->SetOnClick(TNotifyEvent::Of([this](QObject*) { DeleteClick(); }));
  btnClear->SetOnClick(TNotifyEvent::Of([this](QObject*) { ClearClick(); }));
  chkType->SetOnClick(TNotifyEvent::Of([this](QObject*) { TypeClick(); }));
  // The keys of the edits, the list and the type box reach the panel's handlers with the part
  // as sender; clicks of the edits and the list likewise.
  for (TWinControl* part : std::initializer_list<TWinControl*>{edBegin, edFinal, ListBox, chkType}) {
    part->SetOnKeyDown(TKeyEvent::Of(
        [this](QObject* sender, int& key, TShiftState shift) { OnKeyDown()(sender, key, shift); }));
    part->SetOnKeyUp(TKeyEvent::Of(
        [this](QObject* sender, int& key, TShiftState shift) { OnKeyUp()(sender, key, shift); }));
    part->SetOnKeyPress(
        TKeyPressEvent::Of([this](QObject* sender, QChar& key) { OnKeyPress()(sender, key); }));
  }
  ListBox->SetOnSelectItem(TLVSelectItemEvent::Of([this](QObject* sender, TListItem* item, bool on) {
    // A null item is reported with index -1.
    OnItemSelect(sender, item, item ? ListBox->Items()->IndexOf(item) : -1, on);
  }));
  ListBox->SetOnChange(TLVChangeEvent::Of(
      [this](QObject* sender, TListItem* item, TItemChange change) { OnItemChange(sender, item, change); }));
  ListBox->SetOnChanging(TLVChangingEvent::Of(
      [this](QObject* sender, TListItem* item, TItemChange change, bool& allow) {
        OnItemChanging(sender, item, change, allow);
      }));
  // Clicks and the mouse: the edits and the list report themselves in their own coordinates,
  // every other part reports the panel, in the panel's coordinates. The clicks of the type
  // box and the buttons are theirs alone.
  for (TControl* part : std::initializer_list<TControl*>{edBegin, edFinal, ListBox}) {
    part->SetOnClick(TNotifyEvent::Of([this](QObject* sender) { OnClick()(sender); }));
    part->SetOnDblClick(TNotifyEvent::Of([this](QObject* sender) { OnDblClick()(sender); }));
    ForwardMouse(part, false);
  }
  for (TControl* part : std::initializer_list<TControl*>{lblBegin, lblFinal, pnlRange, pnlList}) {
    part->SetOnClick(TNotifyEvent::Of([this](QObject*) { OnClick()(this); }));
    part->SetOnDblClick(TNotifyEvent::Of([this](QObject*) { OnDblClick()(this); }));
  }
  for (TControl* part : std::initializer_list<TControl*>{lblBegin, lblFinal, pnlRange, pnlList,
                                                         chkType, btnBegin, btnFinal, btnList,
                                                         btnDelete, btnClear})
    ForwardMouse(part, true);
  QStringList hints;
  for (const char* hint : kDefaultHints) hints << QString::fromUtf8(hint);
  // ApplyHints needs btnClear, which exists from here on.
  SetChildHints(hints);
  // The exit check runs when the focus leaves the panel's parts.
  focusWatch_ = QObject::connect(qApp, &QApplication::focusChanged, this,
                                 [this](QWidget* old, QWidget* now) {
                                   // The check fires only when the focus moves from a part to
                                   // something outside the panel, or to nothing; moves between
                                   // parts do not count.
                                   if (old && isAncestorOf(old) && !(now && isAncestorOf(now)))
                                     ExitCheck();
                                 });
  SetVisibility();
  Arrange();
}

// The parts go with the panel; their focus leaving as they go is no exit.
TSelectPanel::~TSelectPanel() { QObject::disconnect(focusWatch_); }

void TSelectPanel::SetChildHints(const QStringList& hints) {
  childHints_->SetLines(hints);
  ApplyHints();
}

void TSelectPanel::ApplyHints() {
  // Hints that change before btnClear is created are not applied yet.
  if (!btnClear) return;
  TControl* const parts[] = {chkType, edBegin, btnBegin, edFinal, btnFinal,
                             ListBox, btnList, btnDelete, btnClear};
  const QStringList hints = childHints_->Lines();
  // Hints beyond the nine parts are ignored, and with fewer hints the remaining parts keep theirs.
  for (int i = 0; i < 9 && i < hints.size(); ++i) parts[i]->SetHint(hints[i]);
}

bool TSelectPanel::ListInUse() const {
  return style_ == sp_Discrete || (style_ == sp_UserChoice && !userChoice_);
}

void TSelectPanel::SetStyle(TSelectStyle style) {
  bool accept = true;
  TSelectStyle next = style;
  // The handler may veto the change or redirect it through next.
  OnStyleChanging(this, style_, next, accept);
  if (!accept) return;
  const TSelectStyle old = style_;
  style_ = next;  // the visibility and arrangement follow the new style
  SetVisibility();
  // The panel keeps two sizes and swaps them on entering or leaving the range layout. A 353x45
  // range panel with a stored 300x120 becomes 300x120 and stores 353x45.
  if (next != old && (next == sp_Range || old == sp_Range) && !useVertical_) {
    const int w = Width(), h = Height();
    SetBounds(Left(), Top(), otherWidth_, otherHeight_);
    otherWidth_ = w;
    otherHeight_ = h;
  }
  Arrange();
  style_ = old;  // OnStyleChange still reads the old style
  OnStyleChange(this, old, next);
  style_ = next;
}

void TSelectPanel::SetUserChoice(bool value) {
  // Outside sp_UserChoice the value is ignored.
  if (style_ != sp_UserChoice) return;
  chkType->SetChecked(value);
  userChoice_ = value;
  SetVisibility();
  Arrange();
  OnTypeClick(this);
}

void TSelectPanel::TypeClick() {
  if (style_ != sp_UserChoice) return;
  userChoice_ = chkType->Checked();
  SetVisibility();
  Arrange();
  OnTypeClick(this);
}

void TSelectPanel::SetHintWord(const QString& value) {
  hintWord_ = value;
  chkType->SetCaption(value);
  Arrange();
}

void TSelectPanel::SetBeginWords(const QStringList& words) {
  // At most the first two words are kept. An empty list leaves the words empty and skips
  // arranging.
  beginWords_->SetLines(words.mid(0, 2));
  if (!words.isEmpty()) Arrange();
}

void TSelectPanel::SetFinalWords(const QStringList& words) {
  finalWords_->SetLines(words.mid(0, 2));
  if (!words.isEmpty()) Arrange();
}

void TSelectPanel::SetEditMask(const QString& mask) {
  const QString kept = edBegin->GetText();
  // The edit is briefly cleared under the new mask so that the text an empty edit shows can be
  // read. Its change events are suppressed while the text is cleared and restored.
  edBegin->Suppressed = true;
  edBegin->SetText(QString());
  edBegin->SetEditMask(mask);
  edFinal->SetEditMask(mask);
  emptyMaskText_ = edBegin->GetText();
  edBegin->SetText(kept);
  edBegin->Suppressed = false;
  editMask_ = mask;
  // The exit check reads the mask and its empty text from rules_.
  rules_.EditMask = mask;
  rules_.EmptyMaskText = emptyMaskText_;
}

void TSelectPanel::SetCanOpenWin(bool value) {
  canOpenWin_ = value;
  for (TF2Button* b : {btnBegin, btnFinal, btnList}) b->SetVisible(value);
  Arrange();
}

void TSelectPanel::SetGlyphIndex(int index) {
  if (index == glyphIndex_) return;
  try {
    // btnFinal and btnList take whatever btnBegin ended up with. If any call throws, all three go
    // to glyph 0 and glyphIndex_ is unchanged.
    btnBegin->SetGlyphIndex(index);
    btnFinal->SetGlyphIndex(btnBegin->GlyphIndex());
    btnList->SetGlyphIndex(btnBegin->GlyphIndex());
    glyphIndex_ = index;
  } catch (const std::exception&) {
    for (TF2Button* b : {btnBegin, btnFinal, btnList}) b->SetGlyphIndex(0);
  }
}

void TSelectPanel::SetUseVertical(bool value) {
  // Only a range panel switches, and it swaps its stored size as SetStyle does.
  if (style_ != sp_Range || value == useVertical_) return;
  useVertical_ = value;
  const int w = Width(), h = Height();
  SetBounds(Left(), Top(), otherWidth_, otherHeight_);
  otherWidth_ = w;
  otherHeight_ = h;
  Arrange();
}

void TSelectPanel::SetCheckDuplicate(TCheckDuplicate value) {
  // Duplicates are found only among neighbours, so sorting is switched on and the current rows are
  // cleaned at once; cd_None is only stored.
  ListBox->Duplicates = value;
  if (value == cd_None) return;
  SetSortListBox(true);
  TPanelRows rows = ListBox->Rows();
  rows.Sort(ListBox->SortColumn, ListBox->Ascending);
  rows.RemoveDuplicates(value);
  ListBox->SetRows(rows);
}

void TSelectPanel::SetSortListBox(bool value) {
  // Switching on keeps an existing sort column or starts at the caption; switching off sets -1 and
  // leaves the current order.
  ListBox->SortColumn = value ? std::max(0, ListBox->SortColumn) : -1;
  if (!value) return;
  TPanelRows rows = ListBox->Rows();
  rows.Sort(ListBox->SortColumn, ListBox->Ascending);
  ListBox->SetRows(rows);
}

TStrings* TSelectPanel::ColumnCaptions() const {
  QStringList captions;
  for (int i = 0; i < Columns()->Count(); ++i)
    captions << static_cast<TListColumn*>(Columns()->Item(i))->Caption();
  // The list is rebuilt from the columns on each call, and the same object is returned.
  columnCaptions_->SetLines(captions);
  return columnCaptions_;
}

void TSelectPanel::SetColumnCaptions(TStrings* captions) {
  const QStringList lines = captions ? captions->Lines() : QStringList();
  // Every column is replaced; a null list leaves none. Each width is the caption's advance plus 12
  // pixels.
  Columns()->Clear();
  const QFontMetrics metrics(ListBox->font());
  for (const QString& caption : lines) {
    TListColumn* column = Columns()->Add();
    column->SetCaption(caption);
    column->SetWidth(metrics.horizontalAdvance(caption) + 12);
  }
}

// ----------------------------------------------------------------------------- arranging

int TSelectPanel::CaptionHeight() const { return QFontMetrics(font()).height(); }

void TSelectPanel::SetVisibility() {
  chkType->SetVisible(style_ == sp_UserChoice);
  // The box's state is read here; SetUserChoice and TypeClick keep userChoice_ equal to it.
  const bool range = style_ == sp_Range || (style_ == sp_UserChoice && chkType->Checked());
  pnlRange->SetVisible(range);
  pnlList->SetVisible(!range);
}

void TSelectPanel::resizeEvent(QResizeEvent* event) {
  TCustomGroupBox::resizeEvent(event);
  Arrange();
}

void TSelectPanel::Arrange() {
  // Setting bounds inside can trigger resizeEvent and so Arrange again; the flag stops that
  // reentry.
  if (arranging_ || !ListBox) return;
  arranging_ = true;
  const QFontMetrics metrics(font());
  chkType->SetBounds(16, CaptionHeight() + 1,
                     metrics.horizontalAdvance(chkType->Caption()) + 24, metrics.height() + 2);
  int top = CaptionHeight() + 3;
  // In sp_UserChoice the content starts below the check box.
  if (style_ == sp_UserChoice) top = chkType->Top() + metrics.height() + 2;
  const int width = std::max(0, Width() - 4), height = std::max(0, Height() - top - 2);
  pnlRange->SetBounds(2, top, width, height);
  pnlList->SetBounds(2, top, width, height);
  (ListInUse() ? pnlList : pnlRange)->raise();
  if (style_ == sp_Range && !useVertical_)
    ArrangeOneRow();
  else
    ArrangeTwoRows();
  ArrangeList();
  arranging_ = false;
}

void TSelectPanel::ArrangeOneRow() {
  const int areaWidth = pnlRange->Width(), edit = edBegin->Height();
  // The edits are centred vertically, with the labels 4 pixels lower.
  const int top = (pnlRange->Height() - edit) / 2;
  lblBegin->SetCaption(BeginWords().value(0));
  lblFinal->SetCaption(FinalWords().value(0));
  lblBegin->adjustSize();
  lblFinal->adjustSize();
  lblBegin->SetBounds(2, top + 4, lblBegin->width(), lblBegin->height());
  const int labels = lblBegin->Left() + lblBegin->Width() + lblFinal->Width();
  // With an area of 349, labels totalling 26 and lookup buttons, each edit gets (349-26-46-8)/2-1
  // = 133 pixels.
  const int editWidth =
      canOpenWin_ ? (areaWidth - labels - 2 * kButtonSize - 8) / 2 - 1 : (areaWidth - labels - 4) / 2 - 1;
  edBegin->SetBounds(lblBegin->Left() + lblBegin->Width() + 1, top, editWidth, edit);
  btnBegin->SetBounds(edBegin->Left() + edBegin->Width() + 2, top, kButtonSize, kButtonSize);
  const int finalLeft = canOpenWin_ ? btnBegin->Left() + kButtonSize + 2
                                    : edBegin->Left() + edBegin->Width() + 4;
  lblFinal->SetBounds(finalLeft, top + 4, lblFinal->Width(), lblFinal->Height());
  edFinal->SetBounds(lblFinal->Left() + lblFinal->Width() + 2, top, editWidth, edit);
  btnFinal->SetBounds(edFinal->Left() + edFinal->Width() + 2, top, kButtonSize, kButtonSize);
}

void TSelectPanel::ArrangeTwoRows() {
  const int areaWidth = pnlRange->Width(), edit = edBegin->Height();
  // The leftover height is split into three equal gaps. With a height of 60 and edits of 24, the
  // gap is 4, so begin sits at 4 and final at 32.
  const int gap = std::max(0, (pnlRange->Height() - 2 * edit) / 3);
  lblBegin->SetCaption(BeginWords().value(1, BeginWords().value(0)));
  lblFinal->SetCaption(FinalWords().value(1, FinalWords().value(0)));
  lblBegin->adjustSize();
  lblFinal->adjustSize();
  // Both edits start after the wider label so that they line up.
  const int labelWidth = std::max(lblBegin->Width(), lblFinal->Width());
  const int editLeft = 2 + labelWidth + 2;
  const int editWidth = canOpenWin_ ? areaWidth - 2 - labelWidth - kButtonSize - 4
                                    : areaWidth - 2 - labelWidth - 2;
  lblBegin->SetBounds(2, gap + 4, lblBegin->Width(), lblBegin->Height());
  edBegin->SetBounds(editLeft, gap, editWidth, edit);
  btnBegin->SetBounds(edBegin->Left() + editWidth + 1, gap, kButtonSize, kButtonSize);
  const int finalTop = gap + gap + edit;
  lblFinal->SetBounds(2, finalTop + 4, lblFinal->Width(), lblFinal->Height());
  edFinal->SetBounds(editLeft, finalTop, editWidth, edit);
  btnFinal->SetBounds(btnBegin->Left(), finalTop, kButtonSize, kButtonSize);
}

void TSelectPanel::ArrangeList() {
  // The list fills the panel except for the button column and a 3-pixel margin.
  const int listWidth = std::max(0, pnlList->Width() - kButtonSize - 3);
  ListBox->SetBounds(0, 0, listWidth, pnlList->Height());
  btnList->SetBounds(listWidth + 2, 0, kButtonSize, kButtonSize);
  btnDelete->SetBounds(listWidth + 2, kButtonSize, kButtonSize, kButtonSize);
  btnClear->SetBounds(listWidth + 2, 2 * kButtonSize, kButtonSize, kButtonSize);
}

// ------------------------------------------------------------------------- the behaviour

void TSelectPanel::ExitCheck() {
  QString begin = edBegin->GetText(), final = edFinal->GetText();
  CheckRange(begin, final, rules_);
  // The edits are written only when the check changed their text.
  if (begin != edBegin->GetText()) edBegin->SetText(begin);
  if (final != edFinal->GetText()) edFinal->SetText(final);
  // onExit_ runs after every check, whether or not a text changed.
  onExit_(this);
}

void TSelectPanel::SetFocus() {
  if (ListInUse() && ListBox->CanFocus())
    ListBox->SetFocus();
  else if (edBegin->CanFocus())
    edBegin->SetFocus();
  else
    TCustomGroupBox::SetFocus();
}

void TSelectPanel::SetEnabled(bool value) {
  TCustomGroupBox::SetEnabled(value);
  // findChildren is recursive, so every descendant follows, including those inside the two inner
  // panels.
  for (TControl* part : findChildren<TControl*>()) part->SetEnabled(value);
}

// The lookup of a part: the part takes the focus, the owning form is asked for its lookup as
// F2 in that part asks it, then OnOpenWinClick.
void TSelectPanel::Lookup(TWinControl* part) {
  if (part->CanFocus()) part->SetFocus();
  // The request is posted, so the form handles it only after this click returns, and
  // OnOpenWinClick runs first.
  if (Owner()) PostMessage(Owner()->Object(), WM_LOOKUP_REQUEST, 0, reinterpret_cast<qintptr>(part));
  OnOpenWinClick(this, part);
}

void TSelectPanel::DeleteClick() {
  bool accept = true;
  OnDeleteClick(btnDelete, accept);
  if (!accept) return;
  // Deleting from the back keeps the indices still to visit valid.
  for (int i = ListBox->Items()->Count(); i-- > 0;)
    if (ListBox->Items()->Item(i)->Selected()) ListBox->Items()->Delete(i);
}

void TSelectPanel::ClearClick() {
  ListBox->Items()->Clear();
  if (ListBox->CanFocus()) ListBox->SetFocus();
  OnClearClick(btnClear);
}

}  // namespace qm
