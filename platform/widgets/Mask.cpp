/*
 * Implements masked input. TEditMask turns a mask string into one slot per shown position, literal
 * or input, and keeps the edit text with exactly one character per slot, with blank_ marking empty
 * input positions. TCustomMaskEdit puts a TEditMask in front of a line edit: its event filter
 * takes the key presses and changes the model through Type, Backspace, Delete and Clear, and
 * ShowModel then copies the model's text into the widget. Text converts between the shown form and
 * the stored form, and leaving the control checks that every required slot is filled.
 */
#include "platform/widgets/Mask.h"

#include "platform/Locale.h"
#include "platform/widgets/Dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>

namespace qm {

QString MaskEditErrorText() {
  return QStringLiteral("Invalid input value. Use escape key to abandon changes");
}

// ---------------------------------------------------------------------------------- TEditMask

namespace {

// A ";" is a field separator only among the last four characters of the mask text, and not
// when a single "\" escapes it.
bool IsFieldSeparator(const QString& mask, int i) {
  const int n = static_cast<int>(mask.size());
  // e.g. in "!99/99;0;_" (length 10) only positions 6 to 9 can separate, and "\;" there is a
  // literal semicolon unless its backslash is itself escaped.
  if (n < 4 || i < n - 4 || i >= n || mask[i] != QLatin1Char(';')) return false;
  const bool escaped = i > 0 && mask[i - 1] == QLatin1Char('\\') &&
                       !(i > 1 && mask[i - 2] == QLatin1Char('\\'));
  return !escaped;
}

}  // namespace

void TEditMask::SetMask(const QString& mask) {
  // The characters typed so far are taken out in raw form before the old slots are dropped, then
  // laid into the new mask's positions.
  const QString raw = IsMasked() ? RawText() : edit_;
  Parse(mask);
  // Without a new mask the characters stay as they were typed.
  edit_ = IsMasked() ? Layout(raw, blank_) : raw;
}

void TEditMask::ParseFields(const QString& mask, int& maskEnd) {
  const int n = static_cast<int>(mask.size());
  std::vector<int> separators;
  for (int i = 0; i < n; ++i)
    if (IsFieldSeparator(mask, i)) separators.push_back(i);
  maskEnd = separators.empty() ? n : separators.front();
  if (!separators.empty()) {
    // With two or more separators the save field follows the second-to-last one: "!99/99;0;_" has
    // separators at 6 and 8, so the '0' at 7 turns literal saving off.
    const int save = separators.size() > 1 ? separators[separators.size() - 2] : separators.back();
    if (save != n - 1) saveLiterals_ = mask[save + 1] != QLatin1Char('0');
  }
  // A blank field counts only after a save field.
  const bool afterSave = IsFieldSeparator(mask, n - 3) || IsFieldSeparator(mask, n - 4);
  if (IsFieldSeparator(mask, n - 2) && afterSave) blank_ = mask[n - 1];
}

void TEditMask::Parse(const QString& mask) {
  // Each parse starts from the defaults: literals saved, left-to-right entry, '_' as the blank.
  mask_ = mask;
  slots_.clear();
  saveLiterals_ = true;
  reverse_ = false;
  blank_ = QLatin1Char('_');
  int end = 0;
  ParseFields(mask, end);
  Case charCase = Case::Keep;
  for (int i = 0; i < end; ++i) {
    const QChar c = mask[i];
    // A backslash makes the next character a literal slot; a trailing backslash adds nothing.
    if (c == QLatin1Char('\\')) {
      if (++i < end) slots_.push_back({Kind::Literal, Accept::None, Case::Keep, mask[i]});
    } else if (c == QLatin1Char('!')) {
      reverse_ = true;
    } else if (c == QLatin1Char('>')) {
      charCase = Case::Upper;
    } else if (c == QLatin1Char('<')) {
      // "<>" switches case conversion off for the slots that follow, '<' alone lowers and '>'
      // raises; these and '!' take no position.
      const bool keep = i + 1 < end && mask[i + 1] == QLatin1Char('>');
      if (keep) ++i;
      charCase = keep ? Case::Keep : Case::Lower;
    } else {
      AddSlot(c, charCase);
    }
  }
}

void TEditMask::AddSlot(QChar maskChar, Case charCase) {
  // A character not listed becomes a literal shown as itself. ':' and '/' show the separators from
  // Formats() as they are when the mask is parsed, and '_' shows a space.
  Slot slot{Kind::Literal, Accept::None, charCase, maskChar};
  switch (maskChar.unicode()) {
    case u'0': slot = {Kind::Required, Accept::Digit, charCase, {}}; break;
    case u'9': slot = {Kind::Optional, Accept::Digit, charCase, {}}; break;
    case u'#': slot = {Kind::Optional, Accept::DigitOrSign, charCase, {}}; break;
    case u'L': slot = {Kind::Required, Accept::Letter, charCase, {}}; break;
    case u'l': slot = {Kind::Optional, Accept::Letter, charCase, {}}; break;
    case u'A': slot = {Kind::Required, Accept::LetterOrDigit, charCase, {}}; break;
    case u'a': slot = {Kind::Optional, Accept::LetterOrDigit, charCase, {}}; break;
    case u'C': slot = {Kind::Required, Accept::Any, charCase, {}}; break;
    case u'c': slot = {Kind::Optional, Accept::Any, charCase, {}}; break;
    case u':': slot.literal = Formats().TimeSeparator; break;
    case u'/': slot.literal = Formats().DateSeparator; break;
    case u'_': slot.literal = QLatin1Char(' '); break;
    default: break;
  }
  slots_.push_back(slot);
}

int TEditMask::EditableCount() const {
  int count = 0;
  for (const Slot& s : slots_) count += s.kind != Kind::Literal ? 1 : 0;
  return count;
}

// The typed characters without literals, blanks as spaces, the empty end trimmed.
QString TEditMask::RawText() const {
  QString raw;
  // Positions past the end of edit_ count as blank. With slots "99" holding "_5", '!' trims to
  // "5", and left-to-right entry gives " 5".
  for (int i = 0; i < Length(); ++i)
    if (slots_[i].kind != Kind::Literal) raw += i < edit_.size() ? edit_[i] : blank_;
  if (reverse_) {
    int first = 0;
    while (first < raw.size() && raw[first] == blank_) ++first;
    raw.remove(0, first);
  } else {
    while (!raw.isEmpty() && raw.back() == blank_) raw.chop(1);
  }
  return raw.replace(blank_, QLatin1Char(' '));
}

// Puts raw characters into the input positions (from the right with "!"), literals between;
// empty positions get `fill`.
QString TEditMask::Layout(QString raw, QChar fill) const {
  const int editable = EditableCount();
  // Right-aligned entry pads short raw text on the left, so "5" in three input slots fills the
  // last one.
  if (reverse_ && raw.size() < editable)
    raw.prepend(QString(editable - raw.size(), QLatin1Char(' ')));
  QString out;
  int next = 0;
  for (const Slot& s : slots_) {
    if (s.kind == Kind::Literal) {
      out += s.literal;
      continue;
    }
    const QChar c = next < raw.size() ? raw[next++] : QChar(QLatin1Char(' '));
    // Spaces and blanks both become fill, so the same call gives the shown form (fill blank_) or
    // the saved form (fill space).
    out += (c == QLatin1Char(' ') || c == blank_) ? fill : c;
  }
  return out;
}

// A literal in the text is consumed when it matches and supplied when it is missing. A section is
// padded with blanks once the text reaches its literal, so with slots "99/99", "1/23" becomes
// "1_/23".
QString TEditMask::PadInputLiterals(const QString& text) const {
  QString out;
  int next = 0;
  for (int i = 0; i < Length(); ++i) {
    const Slot& s = slots_[i];
    if (s.kind == Kind::Literal) {
      if (next < text.size() && text[next] == s.literal) ++next;
      out += s.literal;
      continue;
    }
    // The section before a literal ends where the text has that literal.
    int lit = i + 1;
    while (lit < Length() && slots_[lit].kind != Kind::Literal) ++lit;
    const bool sectionEnds =
        next < text.size() && lit < Length() && text[next] == slots_[lit].literal;
    const QChar c = (next < text.size() && !sectionEnds) ? text[next++] : blank_;
    out += c == QLatin1Char(' ') ? blank_ : c;
  }
  return out;
}

void TEditMask::SetEditText(const QString& text) {
  if (!IsMasked()) {
    edit_ = text;
    return;
  }
  edit_.clear();
  // Literal slots get their own literal whatever the text holds there; missing characters and
  // spaces become blank_.
  for (int i = 0; i < Length(); ++i) {
    const Slot& s = slots_[i];
    const QChar c = i < text.size() ? text[i] : blank_;
    edit_ += s.kind == Kind::Literal ? s.literal : (c == QLatin1Char(' ') ? blank_ : c);
  }
}

QString TEditMask::Text() const {
  if (!IsMasked()) return edit_;
  const QString raw = RawText();
  // With literals saved the text is laid out with spaces in empty slots; otherwise only the raw
  // characters are returned.
  return saveLiterals_ ? Layout(raw, QLatin1Char(' ')) : raw;
}

void TEditMask::SetText(const QString& text) {
  if (!IsMasked()) {
    edit_ = text;
    return;
  }
  // Saved text includes literals and is read section by section; raw text has only input
  // characters.
  edit_ = saveLiterals_ ? PadInputLiterals(text) : Layout(text, blank_);
}

bool TEditMask::IsLiteral(int position) const {
  return position >= 0 && position < Length() && slots_[position].kind == Kind::Literal;
}

int TEditMask::NextEditable(int position) const {
  int p = std::max(0, position);
  while (p < Length() && slots_[p].kind == Kind::Literal) ++p;
  return p;
}

int TEditMask::PreviousEditable(int position) const {
  // Returns -1 when no input slot lies before position.
  int p = std::min(position, Length()) - 1;
  while (p >= 0 && slots_[p].kind == Kind::Literal) --p;
  return p;
}

bool TEditMask::Accepts(int position, QChar c) const {
  if (position < 0 || position >= Length()) return false;
  const Slot& s = slots_[position];
  if (s.kind == Kind::Literal) return false;
  // A space empties a slot, which only optional slots and slots taking any character allow.
  if (c == QLatin1Char(' ')) return s.kind == Kind::Optional || s.accept == Accept::Any;
  const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
  switch (s.accept) {
    case Accept::Digit: return digit;
    case Accept::DigitOrSign: return digit || c == QLatin1Char('+') || c == QLatin1Char('-');
    case Accept::Letter: return c.isLetter();
    case Accept::LetterOrDigit: return c.isLetterOrNumber();
    case Accept::Any: return c.isPrint();
    case Accept::None: return false;
  }
  return false;
}

QChar TEditMask::Converted(int position, QChar c) const {
  // A space in a slot that does not take any character is stored as blank_, so it counts as empty.
  if (c == QLatin1Char(' ') && slots_[position].accept != Accept::Any) return blank_;
  switch (slots_[position].charCase) {
    case Case::Upper: return c.toUpper();
    case Case::Lower: return c.toLower();
    case Case::Keep: return c;
  }
  return c;
}

std::optional<int> TEditMask::Type(int position, QChar c) {
  // Typing skips forward over literals; the return value is where the caret goes next.
  const int p = NextEditable(position);
  if (p < Length() && Accepts(p, c)) {
    edit_[p] = Converted(p, c);
    return NextEditable(p + 1);
  }
  // A separator typed early jumps to the part after it ("1/" in a date).
  for (int i = std::max(0, position); i < Length(); ++i)
    if (slots_[i].kind == Kind::Literal && slots_[i].literal == c) return NextEditable(i + 1);
  // nullopt means the character is dropped and the caret stays put.
  return std::nullopt;
}

int TEditMask::Backspace(int position) {
  const int p = PreviousEditable(position);
  // At the start of the input there is nothing to erase, and the caret stays.
  if (p < 0) return position;
  edit_[p] = blank_;
  return p;
}

void TEditMask::Delete(int position) {
  const int p = NextEditable(position);
  if (p < Length()) edit_[p] = blank_;
}

void TEditMask::Clear(int from, int to) {
  for (int i = std::max(0, from); i < std::min(to, Length()); ++i)
    if (slots_[i].kind != Kind::Literal) edit_[i] = blank_;
}

int TEditMask::FirstInvalid() const {
  for (int i = 0; i < Length(); ++i) {
    const Slot& s = slots_[i];
    if (s.kind != Kind::Required) continue;
    const QChar c = i < edit_.size() ? edit_[i] : blank_;
    // A space counts as empty unless the slot takes any character.
    if (c == blank_ || (c == QLatin1Char(' ') && s.accept != Accept::Any)) return i;
  }
  return -1;
}

void TEditMask::ValidateEdit() const {
  if (FirstInvalid() >= 0) throw EDBEditError(MaskEditErrorText());
}

// ---------------------------------------------------------------------------- TCustomMaskEdit

TCustomMaskEdit::TCustomMaskEdit(TComponent* owner, TWinControl* parent)
    : TCustomEdit(owner, parent) {
  // Key presses are caught on the inner line edit before it changes its own text.
  LineEdit()->installEventFilter(this);
}

void TCustomMaskEdit::SetEditMask(const QString& mask) {
  if (mask == mask_.Mask()) return;
  // Before the first mask the widget's text is taken into the model so that it survives into the
  // new layout.
  if (!mask_.IsMasked()) mask_.SetEditText(LineEdit()->text());
  mask_.SetMask(mask);
  ApplyMaskedMode();
  ShowModel(0);
  // The new layout becomes the value that Escape returns to.
  oldValue_ = EditText();
  modified_ = false;
}

// Input that bypasses the key handling (input methods, drops, the context menu's editing
// entries) would break the one-character-per-position layout; a masked edit takes none.
void TCustomMaskEdit::ApplyMaskedMode() {
  const bool masked = IsMasked();
  LineEdit()->setAttribute(Qt::WA_InputMethodEnabled, !masked);
  LineEdit()->setAcceptDrops(!masked);
  // A masked edit holds exactly the positions of its mask.
  SetMaxLength(masked ? mask_.Length() : 0);
}

QString TCustomMaskEdit::EditText() const {
  return IsMasked() ? mask_.EditText() : LineEdit()->text();
}

void TCustomMaskEdit::SetEditText(const QString& text) {
  if (!IsMasked()) return TCustomEdit::SetText(text);
  mask_.SetEditText(text);
  // Text set by the program is not a user change: the caret goes to the first input position, and
  // Escape returns to this text.
  ShowModel(mask_.NextEditable(0));
  oldValue_ = EditText();
  modified_ = false;
}

QString TCustomMaskEdit::GetText() const {
  return IsMasked() ? mask_.Text() : TCustomEdit::GetText();
}

void TCustomMaskEdit::SetText(const QString& text) {
  if (!IsMasked()) return TCustomEdit::SetText(text);
  QString t = text;
  // The edit's CharCase applies to the program's text before it enters the mask.
  if (CharCase() == ecUpperCase) t = t.toUpper();
  if (CharCase() == ecLowerCase) t = t.toLower();
  mask_.SetText(t);
  ShowModel(mask_.NextEditable(0));
  oldValue_ = EditText();
  modified_ = false;
}

void TCustomMaskEdit::ValidateEdit() {
  if (!IsMasked()) return;
  const int invalid = mask_.FirstInvalid();
  if (invalid < 0) return;
  LineEdit()->setCursorPosition(invalid);
  throw EDBEditError(MaskEditErrorText());
}

void TCustomMaskEdit::Reset() {
  if (!modified_) return;
  mask_.SetEditText(oldValue_);
  ShowModel(mask_.NextEditable(0));
  modified_ = false;
}

void TCustomMaskEdit::ShowModel(int caret, bool silent) {
  QLineEdit* edit = LineEdit();
  // showing_ tells Change that the widget text comes from the model; silent_ also suppresses the
  // change event when the model's text is only put back over a foreign edit.
  showing_ = true;
  silent_ = silent;
  if (edit->text() != mask_.EditText()) edit->setText(mask_.EditText());
  edit->setCursorPosition(std::min(caret, static_cast<int>(mask_.EditText().size())));
  showing_ = false;
  silent_ = false;
}

void TCustomMaskEdit::Change() {
  if (showing_) {
    if (!silent_) TCustomEdit::Change();
    return;
  }
  if (IsMasked() && LineEdit()->text() != mask_.EditText()) {
    // Changed behind the model's back: the model's text stands.
    ShowModel(LineEdit()->cursorPosition(), true);
    return;
  }
  TCustomEdit::Change();
}

void TCustomMaskEdit::DoEnter() {
  oldValue_ = EditText();
  modified_ = false;
  TCustomEdit::DoEnter();
}

void TCustomMaskEdit::DoExit() {
  try {
    ValidateEdit();
  } catch (const EDBEditError& error) {
    // The caret position is kept across SetFocus. Leaving is refused, because TCustomEdit::DoExit
    // is not reached for invalid input.
    const int caret = LineEdit()->cursorPosition();
    SetFocus();
    LineEdit()->setCursorPosition(caret);
    MessageDlg(error.Message(), mtError, mbOK);
    return;
  }
  TCustomEdit::DoExit();
}

bool TCustomMaskEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == LineEdit() && event->type() == QEvent::KeyPress && IsMasked())
    return HandleKey(static_cast<QKeyEvent*>(event));
  return TCustomEdit::eventFilter(watched, event);
}

bool TCustomMaskEdit::HandleKey(QKeyEvent* event) {
  const bool canEdit = !ReadOnly();
  if (event->key() == Qt::Key_Escape) {
    // Unmodified, Escape passes on unhandled.
    if (!modified_) return false;
    Reset();
    return true;
  }
  if (event->matches(QKeySequence::Paste)) {
    // Clipboard text is typed character by character through the mask, so it is filtered like
    // keys.
    if (canEdit) TypeText(QApplication::clipboard()->text());
    return true;
  }
  if (event->matches(QKeySequence::Cut)) {
    // Cut copies even in a read-only edit, but blanks the selection only when editing is allowed.
    if (LineEdit()->hasSelectedText())
      QApplication::clipboard()->setText(LineEdit()->selectedText());
    if (canEdit) DeleteAtCaret(false);
    return true;
  }
  // These would change the widget text outside the one-character-per-slot model, so they are
  // swallowed.
  for (auto blocked : {QKeySequence::Undo, QKeySequence::Redo, QKeySequence::DeleteEndOfWord,
                       QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfLine,
                       QKeySequence::DeleteCompleteLine})
    if (event->matches(blocked)) return true;
  // Keypad arrows count as plain arrows.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  if (mods == Qt::NoModifier && MoveCaret(event->key())) return true;
  if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
    if (canEdit) DeleteAtCaret(event->key() == Qt::Key_Backspace);
    return true;
  }
  const QString text = event->text();
  // Control and Alt combinations and keys without printable text go to the line edit.
  if (text.isEmpty() || !text[0].isPrint() || (mods & (Qt::ControlModifier | Qt::AltModifier)))
    return false;
  if (canEdit) TypeText(text);
  return true;
}

// Left and Right step over literals; Up and Down do nothing in a masked edit.
bool TCustomMaskEdit::MoveCaret(int key) {
  if (key == Qt::Key_Up || key == Qt::Key_Down) return true;
  if (key != Qt::Key_Left && key != Qt::Key_Right) return false;
  QLineEdit* edit = LineEdit();
  const int length = mask_.Length();
  int pos = edit->cursorPosition();
  if (edit->hasSelectedText()) {
    // With a selection the caret collapses to its start or end.
    pos = key == Qt::Key_Left ? edit->selectionStart() : edit->selectionEnd();
  } else if (key == Qt::Key_Left) {
    pos = std::max(0, pos - 1);
    while (pos > 0 && mask_.IsLiteral(pos)) --pos;
  } else {
    pos = std::min(length, pos + 1);
    while (pos < length && mask_.IsLiteral(pos)) ++pos;
  }
  edit->setCursorPosition(pos);
  return true;
}

// Blanks the selection; the caret goes to its start. Without a selection: the caret.
int TCustomMaskEdit::ClearSelection() {
  QLineEdit* edit = LineEdit();
  if (!edit->hasSelectedText()) return edit->cursorPosition();
  const int start = edit->selectionStart();
  mask_.Clear(start, start + static_cast<int>(edit->selectedText().size()));
  return start;
}

void TCustomMaskEdit::TypeText(const QString& text) {
  const QString before = mask_.EditText();
  int caret = ClearSelection();
  for (const QChar c : text)
    if (const auto next = mask_.Type(caret, c)) caret = *next;
  // modified_ is set only by an actual change, so a rejected key does not arm Escape's reset.
  if (mask_.EditText() != before) modified_ = true;
  ShowModel(caret);
}

void TCustomMaskEdit::DeleteAtCaret(bool backwards) {
  const QString before = mask_.EditText();
  int caret = LineEdit()->cursorPosition();
  if (LineEdit()->hasSelectedText())
    caret = ClearSelection();
  else if (backwards)
    caret = mask_.Backspace(caret);
  else
    mask_.Delete(caret);
  if (mask_.EditText() != before) modified_ = true;
  ShowModel(caret);
}

}  // namespace qm
