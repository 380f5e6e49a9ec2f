/*
 * Wraps Qt widgets as standard controls: label, edit, button, memo, combo box, check box, radio
 * button and group box. Each control sets its widget as its face and translates between the
 * widget's signals and the control's Click, Change and property setters. Small helper classes
 * redirect Qt hooks. MouseForwarder turns a left-button release inside a widget into Click and a
 * double click into OnDblClick. ComboFace calls back before dropping down and before being shown
 * or measured, and the check and radio faces hand their state changes to the control. The memo and
 * combo box keep their widgets in step with their TStrings through reentrancy flags, and the combo
 * box defers making its line edit until it is first needed.
 */
#include "platform/widgets/StdCtrls.h"

#include "platform/widgets/Forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

namespace qm {

namespace {

// Mouse clicks on a wrapped widget are the control's clicks: the widget takes the mouse
// events before the control could see them.
class MouseForwarder final : public QObject {
 public:
  // Parented to the watched widget, so the forwarder is destroyed with it. It returns false, so it
  // observes events without consuming them.
  MouseForwarder(TControl* control, QWidget* watched) : QObject(watched), control_(control) {
    watched->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease) {
      const auto* e = static_cast<QMouseEvent*>(event);
      const auto* widget = static_cast<QWidget*>(watched);
      // A release outside the widget, after the mouse was dragged away, is not a click.
      if (e->button() == Qt::LeftButton && widget->rect().contains(e->position().toPoint()))
        control_->Click();
    } else if (event->type() == QEvent::MouseButtonDblClick) {
      control_->OnDblClick()(control_);
    }
    return false;
  }

 private:
  TControl* control_;
};

// A combo box that announces its list before it opens.
// Its editor may be made late (see TCustomComboBox::RealizeEditor): it is made at the latest
// when the box is shown on the screen or measured.
class ComboFace final : public QComboBox {
 public:
  std::function<void()> BeforeDropDown;
  std::function<void()> BeforeUse;
  void showPopup() override {
    if (BeforeDropDown) BeforeDropDown();
    QComboBox::showPopup();
  }
  // Both size hints make any pending editor first, so the measured size is that of the box as it
  // will be shown.
  QSize sizeHint() const override {
    Realize();
    return QComboBox::sizeHint();
  }
  QSize minimumSizeHint() const override {
    Realize();
    return QComboBox::minimumSizeHint();
  }

 protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::Show) Realize();
    return QComboBox::event(event);
  }

 private:
  void Realize() const {
    if (BeforeUse) BeforeUse();
  }
};

// Check and radio boxes whose click asks the control for the next state.
class CheckFace final : public QCheckBox {
 public:
  std::function<void()> Toggle;

 protected:
  // Overriding nextCheckState stops Qt from changing the state on a click; the control's Toggle
  // decides the next state and sets it through SetState.
  void nextCheckState() override {
    if (Toggle) Toggle();
  }
};

class RadioFace final : public QRadioButton {
 public:
  std::function<void()> Check;

 protected:
  // A click never unchecks the radio face: it only asks the control to check it.
  void nextCheckState() override {
    if (Check) Check();
  }
};

Qt::LayoutDirection DirectionOf(TAlignment alignment) {
  // taLeftJustify puts the caption left of the box by laying the widget out right to left; every
  // other alignment keeps the box on the left.
  return alignment == taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight;
}

}  // namespace

// ------------------------------------------------------------------------------- TCustomLabel

TCustomLabel::TCustomLabel(TComponent* owner, TWinControl* parent)
    : TControl(owner, parent), label_(new QLabel) {
  label_->setTextFormat(Qt::PlainText);
  // The QLabel lets mouse events through to the control, whose mouseReleaseEvent turns them into
  // clicks.
  label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  SetFace(label_);
  setFocusPolicy(Qt::NoFocus);
  // No focus and no focus proxy, so a label never takes focus.
  setFocusProxy(nullptr);
  ApplyAlignment();
  SetBounds(0, 0, 65, 13);
}

// Removes accelerator ampersands: each "&" makes the next character literal, so "&File" shows
// "File" and "&&" shows one "&". A lone trailing "&" is dropped.
QString TCustomLabel::DisplayText(const QString& caption) {
  QString shown;
  for (int i = 0; i < caption.size(); ++i) {
    if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) ++i;
    else if (caption[i] == QLatin1Char('&')) continue;
    shown += caption[i];
  }
  return shown;
}

void TCustomLabel::TextChanged() {
  label_->setText(DisplayText(GetText()));
  AdjustBounds();
}

void TCustomLabel::FontChanged() {
  TControl::FontChanged();
  AdjustBounds();
}

void TCustomLabel::AdjustBounds() {
  // With AutoSize off or word wrap on, the bounds stay as they are. A right-justified label keeps
  // its right edge: at left 10, width 100 and a hint width of 40, it moves to left 70.
  if (!autoSize_ || wordWrap_) return;
  const QSize size = label_->sizeHint();
  const int left = alignment_ == taRightJustify ? Left() + Width() - size.width() : Left();
  SetBounds(left, Top(), size.width(), size.height());
}

void TCustomLabel::SetAlignment(TAlignment value) {
  alignment_ = value;
  ApplyAlignment();
}

void TCustomLabel::SetLayout(TTextLayout value) {
  layout_ = value;
  ApplyAlignment();
}

void TCustomLabel::SetAutoSize(bool value) {
  autoSize_ = value;
  AdjustBounds();
}

void TCustomLabel::SetWordWrap(bool value) {
  wordWrap_ = value;
  label_->setWordWrap(value);
  AdjustBounds();
}

void TCustomLabel::ApplyAlignment() {
  const Qt::Alignment horizontal = alignment_ == taCenter        ? Qt::AlignHCenter
                                   : alignment_ == taRightJustify ? Qt::AlignRight
                                                                  : Qt::AlignLeft;
  const Qt::Alignment vertical = layout_ == tlCenter   ? Qt::AlignVCenter
                                 : layout_ == tlBottom ? Qt::AlignBottom
                                                       : Qt::AlignTop;
  label_->setAlignment(horizontal | vertical);
}

void TCustomLabel::mouseReleaseEvent(QMouseEvent* event) {
  // The label takes its clicks here, since the QLabel itself is transparent to the mouse.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Click();
  TControl::mouseReleaseEvent(event);
}

// -------------------------------------------------------------------------------- TCustomEdit

TCustomEdit::TCustomEdit(TComponent* owner, TWinControl* parent)
    : TCustomEdit(owner, parent, nullptr, nullptr) {}

TCustomEdit::TCustomEdit(TComponent* owner, TWinControl* parent, QWidget* face, QLineEdit* edit)
    : TWinControl(owner, parent), edit_(edit ? edit : new QLineEdit) {
  SetFace(face ? face : edit_);
  SetTabStop(true);
  SetColor(clWindow);
  SetBounds(0, 0, 121, 21);
  // Every text change, whether typed or set by the program, fires Change.
  connect(edit_, &QLineEdit::textChanged, this, [this] { Change(); });
  new MouseForwarder(this, edit_);
}

QString TCustomEdit::GetText() const { return edit_->text(); }

void TCustomEdit::SetText(const QString& text) {
  QString t = text;
  if (charCase_ == ecUpperCase) t = t.toUpper();
  if (charCase_ == ecLowerCase) t = t.toLower();
  // Case is applied before the comparison, and an unchanged text is not set again, so SetCharCase
  // on text already in that case fires no Change.
  if (t != edit_->text()) edit_->setText(t);
}

int TCustomEdit::MaxLength() const {
  // 32767 is QLineEdit's default maximum and stands for no limit here: 0 and negative values are
  // stored as 32767, and 32767 reads back as 0.
  return edit_->maxLength() == 32767 ? 0 : edit_->maxLength();
}

void TCustomEdit::SetMaxLength(int value) { edit_->setMaxLength(value <= 0 ? 32767 : value); }

bool TCustomEdit::ReadOnly() const { return edit_->isReadOnly(); }
void TCustomEdit::SetReadOnly(bool value) { edit_->setReadOnly(value); }

void TCustomEdit::SetCharCase(TEditCharCase value) {
  charCase_ = value;
  SetText(GetText());
}

int TCustomEdit::SelStart() const {
  // With a selection this is the selection's start; without one it is the caret, with SelLength 0.
  return edit_->hasSelectedText() ? edit_->selectionStart() : edit_->cursorPosition();
}

void TCustomEdit::SetSelStart(int value) { edit_->setCursorPosition(value); }

int TCustomEdit::SelLength() const { return edit_->selectedText().size(); }

// The selection runs from the current SelStart, so setting SelStart first and then SelLength
// selects that range.
void TCustomEdit::SetSelLength(int value) { edit_->setSelection(SelStart(), value); }

void TCustomEdit::SelectAll() { edit_->selectAll(); }

void TCustomEdit::Change() { onChange_(this); }

void TCustomEdit::DoEnter() {
  // The focus arrives before Qt places the caret; select once it has.
  if (autoSelect_)
    QTimer::singleShot(0, edit_, [e = QPointer<QLineEdit>(edit_)] {
      if (e && e->hasFocus()) e->selectAll();
    });
  TWinControl::DoEnter();
}

// ------------------------------------------------------------------------------------ TButton

TButton::TButton(TComponent* owner, TWinControl* parent) : TButton(owner, parent, nullptr) {}

TButton::TButton(TComponent* owner, TWinControl* parent, QPushButton* face)
    : TWinControl(owner, parent), button_(face ? face : new QPushButton) {
  SetFace(button_);
  SetTabStop(true);
  SetBounds(0, 0, 75, 25);
  connect(button_, &QPushButton::clicked, this, [this] { Click(); });
}

void TButton::TextChanged() { button_->setText(GetText()); }

void TButton::Click() {
  // A ModalResult other than mrNone is handed to the parent form before the click handler runs.
  if (modalResult_ != mrNone)
    if (TCustomForm* form = ParentForm()) form->SetModalResult(modalResult_);
  TWinControl::Click();
}

// -------------------------------------------------------------------------------- TCustomMemo

TCustomMemo::TCustomMemo(TComponent* owner, TWinControl* parent)
    : TWinControl(owner, parent), edit_(new QPlainTextEdit), lines_(new TStrings(this)) {
  SetFace(edit_);
  SetTabStop(true);
  SetColor(clWindow);
  SetBounds(0, 0, 185, 89);
  // Tab moves focus out of the memo until WantTabs is set.
  edit_->setTabChangesFocus(true);
  edit_->installEventFilter(this);
  ApplyScrollBars();
  new MouseForwarder(this, edit_->viewport());
  // Changes to Lines are shown in the face unless they came from the face itself, which is marked
  // by syncing_.
  connect(lines_, &TStrings::Changed, this, [this] {
    if (!syncing_) ShowLines();
  });
  connect(edit_, &QPlainTextEdit::textChanged, this, [this] { FaceChanged(); });
}

void TCustomMemo::SetLines(TStrings* lines) {
  // Copies the given lines into the memo's own TStrings, which the memo keeps; passing null or its
  // own Lines does nothing.
  if (lines && lines != lines_) lines_->Assign(*lines);
}

QString TCustomMemo::GetText() const {
  // Text reads with CR LF line breaks but is stored with LF only; SetText turns both CR LF and a
  // lone CR into LF.
  return edit_->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

void TCustomMemo::SetText(const QString& text) {
  QString t = text;
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  if (t == edit_->toPlainText()) return;
  // settingText_ marks the change as the program's, so FaceChanged does not apply MaxLength to it.
  settingText_ = true;
  edit_->setPlainText(t);
  settingText_ = false;
}

void TCustomMemo::ShowLines() {
  const QString text = lines_->Lines().join(QLatin1Char('\n'));
  if (text == edit_->toPlainText()) return;
  // syncing_ keeps FaceChanged from writing the lines back into Lines, and settingText_ exempts
  // the text from MaxLength.
  syncing_ = true;
  settingText_ = true;
  edit_->setPlainText(text);
  settingText_ = false;
  syncing_ = false;
}

void TCustomMemo::FaceChanged() {
  if (reverting_) return;
  const QString text = edit_->toPlainText();
  // Only growth past MaxLength made by the user is reverted. With MaxLength 10, a 10-character
  // lastText_ and 3 characters pasted, the old text returns with the caret moved back 3 places.
  if (!settingText_ && maxLength_ > 0 && text.size() > maxLength_ &&
      text.size() > lastText_.size()) {
    // The user cannot type past the limit; the program can.
    const int caret = edit_->textCursor().position() - int(text.size() - lastText_.size());
    // reverting_ makes the FaceChanged that setPlainText triggers return at once, so Lines and
    // lastText_ stay unchanged and no Change fires.
    reverting_ = true;
    edit_->setPlainText(lastText_);
    reverting_ = false;
    QTextCursor cursor = edit_->textCursor();
    cursor.setPosition(std::clamp(caret, 0, int(lastText_.size())));
    edit_->setTextCursor(cursor);
    return;
  }
  // lastText_ holds the last accepted text, which may exceed MaxLength when the program set it.
  lastText_ = text;
  if (!syncing_) {
    syncing_ = true;
    lines_->SetText(text);
    syncing_ = false;
  }
  Change();
}

void TCustomMemo::SetAlignment(TAlignment value) {
  alignment_ = value;
  QTextOption option = edit_->document()->defaultTextOption();
  option.setAlignment(value == taCenter        ? Qt::AlignHCenter
                      : value == taRightJustify ? Qt::AlignRight
                                                : Qt::AlignLeft);
  edit_->document()->setDefaultTextOption(option);
}

void TCustomMemo::SetScrollBars(TScrollStyle value) {
  scrollBars_ = value;
  ApplyScrollBars();
}

void TCustomMemo::ApplyScrollBars() {
  const bool horizontal = scrollBars_ == ssHorizontal || scrollBars_ == ssBoth;
  const bool vertical = scrollBars_ == ssVertical || scrollBars_ == ssBoth;
  // Each scroll bar is always on or always off, never shown only as needed.
  edit_->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  edit_->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TCustomMemo::SetWordWrap(bool value) {
  wordWrap_ = value;
  edit_->setLineWrapMode(value ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TCustomMemo::SetWantTabs(bool value) {
  wantTabs_ = value;
  edit_->setTabChangesFocus(!value);
}

bool TCustomMemo::ReadOnly() const { return edit_->isReadOnly(); }
void TCustomMemo::SetReadOnly(bool value) { edit_->setReadOnly(value); }

QPoint TCustomMemo::CaretPos() const {
  const QTextCursor cursor = edit_->textCursor();
  // x is the column within the line and y the line number, both counted from 0.
  return QPoint(cursor.positionInBlock(), cursor.blockNumber());
}

void TCustomMemo::SetCaretPos(const QPoint& position) {
  QTextDocument* document = edit_->document();
  const QTextBlock block =
      document->findBlockByNumber(std::clamp(position.y(), 0, document->blockCount() - 1));
  QTextCursor cursor(block);
  cursor.setPosition(block.position() + std::clamp(position.x(), 0, block.length() - 1));
  edit_->setTextCursor(cursor);
}

// Return and Enter are kept only with WantReturns, and Tab only with WantTabs; the shift state
// never changes the answer.
bool TCustomMemo::WantsKey(int key, TShiftState) const {
  if (key == Qt::Key_Return || key == Qt::Key_Enter) return wantReturns_;
  if (key == Qt::Key_Tab) return wantTabs_;
  return false;
}

void TCustomMemo::Change() { onChange_(this); }

bool TCustomMemo::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Without WantReturns only Ctrl+Enter breaks the line.
    if (enter && !wantReturns_ && !(key->modifiers() & Qt::ControlModifier)) return true;
  }
  return TWinControl::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------- TCustomComboBox

namespace {

// Gives the selection after row `deleted` is removed: a removed selection becomes -1 and later
// rows move up one, so current 3 with row 1 deleted gives 2.
int IndexAfterDelete(int current, int deleted) {
  return current == deleted ? -1 : current > deleted ? current - 1 : current;
}

// An insert at or above the selected row pushes it down: current 3 with an insert at 3 gives 4.
int IndexAfterInsert(int current, int inserted) {
  return current >= inserted ? current + 1 : current;
}

}  // namespace

TCustomComboBox::TCustomComboBox(TComponent* owner, TWinControl* parent)
    : TWinControl(owner, parent), combo_(new ComboFace), items_(new TStrings(this)) {
  auto* face = static_cast<ComboFace*>(combo_);
  face->BeforeDropDown = [this] { DropDown(); };
  face->BeforeUse = [this] { RealizeEditor(); };
  combo_->setInsertPolicy(QComboBox::NoInsert);
  combo_->setMaxVisibleItems(8);
  // The editor of the editable styles is made when it is first needed: most boxes are given
  // a list style at once, and an editor made and dropped again costs more than the box.
  editorPalette_ = combo_->palette();
  SetFace(combo_);
  SetTabStop(true);
  SetColor(clWindow);
  SetBounds(0, 0, 145, 21);
  // Does nothing while the box has no line edit; it runs again each time an editor appears.
  ConnectEditor();
  // activated fires only for a user's choice, not for setCurrentIndex, so selecting from code
  // fires no Click or Change.
  connect(combo_, &QComboBox::activated, this, [this](int index) { UserSelected(index); });
  connect(items_, &TStrings::Changed, this,
          [this](TStrings::Change change, int index) { ItemsChanged(change, index); });
}

void TCustomComboBox::SetItems(TStrings* items) {
  if (items && items != items_) items_->Assign(*items);
}

// Keeps the face in step with Items. As in the library, a replaced line is a deleted and an
// inserted one, so replacing the selected line loses the selection.
void TCustomComboBox::ItemsChanged(TStrings::Change change, int index) {
  // Changes that SortItems and ItemInserted make to Items themselves are ignored here, since those
  // methods update the face on their own.
  if (sortingItems_) return;
  // The editor is made first so the edit text can be saved and restored around the change.
  RealizeEditor();
  const int current = combo_->currentIndex();
  // The edit text is saved because removing, inserting and reselecting items can change it in an
  // editable QComboBox.
  const QString editText = Editable() ? combo_->lineEdit()->text() : QString();
  int target = current;
  switch (change) {
    case TStrings::Change::Reset:
      if (sorted_) SortItems();
      else RebuildFace();
      SelectFace(-1);
      return;  // a new list clears the edit too
    case TStrings::Change::Inserted:
      target = IndexAfterInsert(current, ItemInserted(index));
      break;
    case TStrings::Change::Deleted:
      combo_->removeItem(index);
      target = IndexAfterDelete(current, index);
      break;
    case TStrings::Change::Replaced:
      combo_->removeItem(index);
      target = IndexAfterInsert(IndexAfterDelete(current, index), ItemInserted(index));
      break;
  }
  SelectFace(target);
  if (Editable()) combo_->lineEdit()->setText(editText);
}

// Shows the line at `index` of Items, moving it to its sorted place first; returns its place.
int TCustomComboBox::ItemInserted(int index) {
  // In a sorted box the line is moved in Items from where it was added to its sorted place.
  // sortingItems_ stops the Delete and Insert from re-entering ItemsChanged.
  int place = index;
  const QString text = items_->Strings(index);
  if (sorted_) {
    sortingItems_ = true;
    items_->Delete(index);
    place = SortedPosition(text);
    items_->Insert(place, text);
    sortingItems_ = false;
  }
  combo_->insertItem(place, text);
  return place;
}

void TCustomComboBox::RebuildFace() {
  combo_->clear();
  combo_->addItems(items_->Lines());
}

// Finds the first line greater than the text, ignoring case, so the new line goes after any equal
// ones. With lines "a" and "c", the text "b" goes to index 1.
int TCustomComboBox::SortedPosition(const QString& text) const {
  const QStringList& lines = items_->Lines();
  for (int i = 0; i < lines.size(); ++i)
    if (lines[i].compare(text, Qt::CaseInsensitive) > 0) return i;
  return static_cast<int>(lines.size());
}

void TCustomComboBox::SortItems() {
  QStringList lines = items_->Lines();
  // A stable sort keeps lines that differ only in case in their former order.
  std::stable_sort(lines.begin(), lines.end(), [](const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });
  sortingItems_ = true;
  items_->SetLines(lines);
  sortingItems_ = false;
  RebuildFace();
}

void TCustomComboBox::SetSorted(bool value) {
  if (value == sorted_) return;
  sorted_ = value;
  // Turning Sorted off leaves the current order unchanged.
  if (!value) return;
  const QString selected = ItemIndex() >= 0 ? items_->Strings(ItemIndex()) : QString();
  const QString editText = Editable() ? combo_->lineEdit()->text() : QString();
  const bool hadSelection = ItemIndex() >= 0;
  SortItems();
  // The selection is found again by its text, taking the first line with that text after sorting.
  SelectFace(hadSelection ? static_cast<int>(items_->Lines().indexOf(selected)) : -1);
  if (Editable()) combo_->lineEdit()->setText(editText);
}

// Selects without notifications (Qt selects the first item of a list that was empty).
void TCustomComboBox::SelectFace(int index) {
  // Any index out of range becomes -1, meaning no selection.
  if (index < -1 || index >= combo_->count()) index = -1;
  combo_->setCurrentIndex(index);
}

int TCustomComboBox::ItemIndex() const { return combo_->currentIndex(); }

void TCustomComboBox::SetItemIndex(int index) { SelectFace(index); }

QString TCustomComboBox::GetText() const {
  RealizeEditor();
  // An editable box answers its edit text; a list style answers the selected line, or an empty
  // string when nothing is selected.
  if (Editable()) return combo_->lineEdit()->text();
  const int index = ItemIndex();
  return index >= 0 ? items_->Strings(index) : QString();
}

void TCustomComboBox::SetText(const QString& text) {
  RealizeEditor();
  // Selects the line IndexOf finds for the text, or none; an editable box shows the text either
  // way.
  SelectFace(items_->IndexOf(text));
  if (Editable()) combo_->lineEdit()->setText(text);
}

void TCustomComboBox::SetStyle(TComboBoxStyle style) {
  style_ = style;
  if (editorPending_) {
    // The editor that is still to be made is made when first needed, or not at all.
    editorPending_ = Editable();
    return;
  }
  // Switching between an editable and a list style makes or drops the line edit in Qt, so the
  // selection is saved and restored and any new editor is connected.
  if (Editable() == combo_->isEditable()) return;
  const int index = ItemIndex();
  combo_->setEditable(Editable());
  ConnectEditor();
  SelectFace(index);
}

// Makes the editor of an editable style that has none yet, as it would have been made with
// the box: in the palette the box had then, so that colours given to the box since reach it.
void TCustomComboBox::RealizeEditor() const {
  if (!editorPending_) return;
  // Cleared first, so any call back into RealizeEditor during the steps below returns at once.
  editorPending_ = false;
  // The method is const so that getters can make the editor; the cast reaches the non-const
  // helpers.
  auto* self = const_cast<TCustomComboBox*>(this);
  const int index = ItemIndex();
  combo_->setEditable(true);
  QLineEdit* edit = combo_->lineEdit();
  edit->setPalette(editorPalette_);
  edit->setToolTipDuration(combo_->toolTipDuration());
  self->ConnectEditor();
  self->SelectFace(index);
}

QComboBox* TCustomComboBox::ComboBox() const {
  RealizeEditor();
  return combo_;
}

void TCustomComboBox::ConnectEditor() {
  QLineEdit* edit = combo_->lineEdit();
  if (!edit) return;
  combo_->setCompleter(nullptr);  // the library completes nothing while typing
  edit->setMaxLength(maxLength_ > 0 ? maxLength_ : 32767);
  // textEdited fires only for typing, never for setText, so text set by the program does not reach
  // UserEdited.
  connect(edit, &QLineEdit::textEdited, this, [this](const QString& text) { UserEdited(text); });
}

int TCustomComboBox::DropDownCount() const { return combo_->maxVisibleItems(); }
void TCustomComboBox::SetDropDownCount(int value) {
  // At least one row is always shown: 0 and negative counts give 1.
  combo_->setMaxVisibleItems(std::max(1, value));
}

void TCustomComboBox::SetMaxLength(int value) {
  maxLength_ = std::max(0, value);
  if (QLineEdit* edit = combo_->lineEdit()) edit->setMaxLength(maxLength_ > 0 ? maxLength_ : 32767);
}

void TCustomComboBox::Clear() { items_->Clear(); }

void TCustomComboBox::UserEdited(const QString& text) {
  QLineEdit* edit = combo_->lineEdit();
  // Typing the text of a line in Items selects that line, and typing anything else clears the
  // selection. Selecting rewrites Qt's edit text, so the typed text and the caret are put back.
  const int match = items_->IndexOf(text);
  if (match != combo_->currentIndex()) {
    const int caret = edit->cursorPosition();
    SelectFace(match);
    edit->setText(text);
    edit->setCursorPosition(caret);
  }
  Change();
}

void TCustomComboBox::UserSelected(int) {
  // A choice from the list fires Click and then Change.
  Click();
  Change();
}

void TCustomComboBox::Change() { onChange_(this); }
void TCustomComboBox::DropDown() { onDropDown_(this); }

// ---------------------------------------------------------------------------- TCustomCheckBox

TCustomCheckBox::TCustomCheckBox(TComponent* owner, TWinControl* parent)
    : TWinControl(owner, parent), box_(new CheckFace) {
  static_cast<CheckFace*>(box_)->Toggle = [this] { Toggle(); };
  SetFace(box_);
  SetTabStop(true);
  SetBounds(0, 0, 97, 17);
}

void TCustomCheckBox::SetState(TCheckBoxState state) {
  // An unchanged state fires nothing; any change, whether by the user or the program, fires Click.
  if (state == state_) return;
  state_ = state;
  box_->setCheckState(state == cbChecked  ? Qt::Checked
                      : state == cbGrayed ? Qt::PartiallyChecked
                                          : Qt::Unchecked);
  Click();
}

void TCustomCheckBox::Toggle() {
  switch (state_) {
    // Unchecked goes to grayed when AllowGrayed is set, otherwise to checked; checked goes to
    // unchecked, and grayed to checked.
    case cbUnchecked: SetState(allowGrayed_ ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
    case cbGrayed: SetState(cbChecked); break;
  }
}

void TCustomCheckBox::SetAlignment(TAlignment value) {
  alignment_ = value;
  box_->setLayoutDirection(DirectionOf(value));
}

void TCustomCheckBox::TextChanged() { box_->setText(GetText()); }

// ------------------------------------------------------------------------------- TRadioButton

TRadioButton::TRadioButton(TComponent* owner, TWinControl* parent)
    : TWinControl(owner, parent), button_(new RadioFace) {
  button_->setAutoExclusive(false);  // exclusivity is the control's, among its siblings
  static_cast<RadioFace*>(button_)->Check = [this] { SetChecked(true); };
  SetFace(button_);
  SetBounds(0, 0, 113, 17);
}

void TRadioButton::SetChecked(bool value) {
  if (value == checked_) return;
  checked_ = value;
  // Only the checked button is a tab stop.
  SetTabStop(value);
  button_->setChecked(value);
  if (!value) return;
  // Checking one button unchecks every other radio button with the same parent; those unchecks
  // return early and fire no Click.
  if (Parent())
    for (TControl* control : Parent()->Controls())
      if (auto* sibling = qobject_cast<TRadioButton*>(control); sibling && sibling != this)
        sibling->SetChecked(false);
  Click();
}

void TRadioButton::SetAlignment(TAlignment value) {
  alignment_ = value;
  button_->setLayoutDirection(DirectionOf(value));
}

void TRadioButton::TextChanged() { button_->setText(GetText()); }

// ---------------------------------------------------------------------------- TCustomGroupBox

TCustomGroupBox::TCustomGroupBox(TComponent* owner, TWinControl* parent)
    : TWinControl(owner, parent), box_(new QGroupBox) {
  SetFace(box_);
  setFocusProxy(nullptr);
  setFocusPolicy(Qt::NoFocus);
  SetBounds(0, 0, 185, 105);
  // Clicks anywhere on the group box frame reach the control.
  new MouseForwarder(this, box_);
}

void TCustomGroupBox::TextChanged() { box_->setTitle(GetText()); }

}  // namespace qm
