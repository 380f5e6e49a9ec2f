// Edit masks: the model of what a masked edit shows and returns, and the mask edit control.
//
// A mask text is "mask;save-literals;blank". In the mask part: 0 (digit, required), 9 (digit,
// optional), # (digit or sign, optional), L/l (letter), A/a (letter or digit), C/c (any
// character) with upper case meaning required; > and < turn typed letters to upper or lower
// case, <> stops that; ! fills from the right; \ makes the next character a literal; ":" and
// "/" are the platform's time and date separators; "_" is a space; anything else is a literal.
// The save field "0" leaves the literals out of Text; the blank field gives the placeholder of
// empty positions ("_" by default). An empty date under "9999/99/99;1; " reads "    /  /  ",
// under "9999/99/99;0; " it reads "".
#pragma once

#include "platform/Errors.h"
#include "platform/widgets/StdCtrls.h"

#include <QString>

#include <optional>
#include <vector>

namespace qm {

// Raised when a masked edit is left with a required position blank.
QM_DECLARE_EXCEPTION(EDBEditError, Exception);

// The message of EDBEditError.
QString MaskEditErrorText();

// The state of a masked text: the mask, and the text shown with one character per position.
class TEditMask {
 public:
  TEditMask() = default;
  explicit TEditMask(const QString& mask) { SetMask(mask); }

  const QString& Mask() const { return mask_; }
  // Changes the mask; the characters typed so far keep their order in the new positions.
  void SetMask(const QString& mask);
  bool IsMasked() const { return !slots_.empty(); }
  bool SaveLiterals() const { return saveLiterals_; }
  QChar Blank() const { return blank_; }
  // Number of positions (the length of EditText).
  int Length() const { return static_cast<int>(slots_.size()); }

  // What the edit shows: literals, typed characters and blanks for empty positions.
  const QString& EditText() const { return edit_; }
  // Places the characters of `text` one per position (without a mask: the text as it is).
  void SetEditText(const QString& text);
  // The value: with literals (empty positions as spaces) when they are saved; otherwise only
  // the typed characters, trailing empty positions dropped (leading ones with "!").
  QString Text() const;
  // Places a value: with saved literals, the literals in `text` are matched so that "2024/1/5"
  // fills the positions before each separator; otherwise the characters go in one by one.
  void SetText(const QString& text);

  bool IsLiteral(int position) const;
  // First position at or after `position` that takes input; Length() when none.
  int NextEditable(int position) const;
  // Last position before `position` that takes input; -1 when none.
  int PreviousEditable(int position) const;
  // Whether the position takes the character (a blank is taken by optional positions).
  bool Accepts(int position, QChar c) const;

  // Types `c` at the first input position from `position`; a character that position refuses
  // but that is a later literal moves past that literal. The new caret, or none when refused.
  std::optional<int> Type(int position, QChar c);
  // Blanks the input position before `position`; returns the new caret.
  int Backspace(int position);
  // Blanks the input position at or after `position`.
  void Delete(int position);
  // Blanks every input position in [from, to).
  void Clear(int from, int to);

  // The first required position that is blank, or -1 when every required one is filled.
  int FirstInvalid() const;
  // Raises EDBEditError when a required position is blank.
  void ValidateEdit() const;

 private:
  enum class Kind { Literal, Required, Optional };
  enum class Accept { None, Digit, DigitOrSign, Letter, LetterOrDigit, Any };
  enum class Case { Keep, Upper, Lower };
  struct Slot {
    Kind kind = Kind::Literal;
    Accept accept = Accept::None;
    Case charCase = Case::Keep;
    QChar literal;
  };

  void Parse(const QString& mask);
  void ParseFields(const QString& mask, int& maskEnd);
  void AddSlot(QChar maskChar, Case charCase);
  int EditableCount() const;
  QString RawText() const;
  QString Layout(QString raw, QChar fill) const;
  QString PadInputLiterals(const QString& text) const;
  QChar Converted(int position, QChar c) const;

  QString mask_;
  std::vector<Slot> slots_;
  bool saveLiterals_ = true;
  bool reverse_ = false;
  QChar blank_ = QLatin1Char('_');
  QString edit_;
};

// An edit whose text follows an edit mask. Keys are applied to the mask model: the caret
// skips literals, refused characters are dropped, typing overwrites, Backspace and Delete
// blank positions, Esc brings back the text the edit had on entry. Leaving it with a required
// position blank shows the error and keeps the focus. Without a mask it is a plain edit.
class TCustomMaskEdit : public TCustomEdit {
  Q_OBJECT
  Q_PROPERTY(QString EditMask READ EditMask WRITE SetEditMask)
  Q_PROPERTY(QString EditText READ EditText WRITE SetEditText)

 public:
  TCustomMaskEdit(TComponent* owner, TWinControl* parent);

  QString EditMask() const { return mask_.Mask(); }
  // Changes the mask, keeping the typed characters in order (see TEditMask::SetMask).
  void SetEditMask(const QString& mask);
  QString EditText() const;
  void SetEditText(const QString& text);
  QString GetText() const override;
  void SetText(const QString& text) override;
  bool IsMasked() const { return mask_.IsMasked(); }
  // Whether the user changed the text since it was entered or set.
  bool Modified() const { return modified_; }
  // Raises EDBEditError, with the caret on the position, when a required position is blank.
  void ValidateEdit();
  // Brings back the text the edit had when it was entered, if the user changed it.
  void Reset();
  const TEditMask& Model() const { return mask_; }

 protected:
  void Change() override;
  void DoEnter() override;
  // Validates first; a failed validation keeps the focus and skips OnExit.
  void DoExit() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool HandleKey(QKeyEvent* event);
  bool MoveCaret(int key);
  void TypeText(const QString& text);
  void DeleteAtCaret(bool backwards);
  int ClearSelection();
  void ShowModel(int caret, bool silent = false);
  void ApplyMaskedMode();

  TEditMask mask_;
  QString oldValue_;
  bool modified_ = false;
  bool showing_ = false;
  bool silent_ = false;
};

class TMaskEdit : public TCustomMaskEdit {
  Q_OBJECT

 public:
  TMaskEdit(TComponent* owner, TWinControl* parent) : TCustomMaskEdit(owner, parent) {}
};

}  // namespace qm
