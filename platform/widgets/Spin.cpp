/*
 * Builds a spin edit on a QSpinBox subclass whose line edit serves as the TCustomEdit's edit, so
 * the text, value and limits live in the control rather than in the spin box. SpinFace opens its
 * range to every int, validates characters only, and reads the value back from the text. Arrow
 * steps become the control's UpClick and DownClick, which add Increment with saturation and write
 * the clamped value as text. DoExit brings a typed value that is out of range into the limits once
 * focus leaves the edit.
 */
#include "platform/widgets/Spin.h"

#include "platform/Locale.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>

#include <climits>

namespace qm::detail {

// The spin box keeps no limits of its own: the text is the edit's, typed freely in digits and
// signs, and the limits are the control's, applied where the library applies them.
class SpinFace final : public QSpinBox {
 public:
  SpinFace() {
    // The full int range keeps QSpinBox from clamping the value itself; CheckValue does the
    // limiting.
    setRange(INT_MIN, INT_MAX);
    setValue(0);
  }
  QLineEdit* Edit() const { return lineEdit(); }
  TSpinEdit* Owner = nullptr;

  // Any text made of digits, signs and the decimal separator is acceptable, in any order, so ""
  // and "-" can be typed; whether it is a number is decided only by valueFromText.
  QValidator::State validate(QString& text, int&) const override {
    for (const QChar c : text)
      if (!c.isDigit() && c != QLatin1Char('+') && c != QLatin1Char('-') &&
          c != Formats().DecimalSeparator)
        return QValidator::Invalid;
    return QValidator::Acceptable;
  }

  int valueFromText(const QString& text) const override {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // Text that is no integer, such as "" or "1-2", reads as MinValue, or as 0 before an owner is
    // attached.
    return ok ? value : (Owner ? Owner->MinValue() : 0);
  }

  // The text as typed stays while it reads as the value ("007", or "" for MinValue).
  QString textFromValue(int value) const override {
    const QString shown = lineEdit() ? lineEdit()->displayText() : QString();
    return Owner && valueFromText(shown) == value ? shown : QString::number(value);
  }

  void fixup(QString&) const override {}

  void stepBy(int steps) override {
    if (!Owner) return;
    // Each step is one click, so a step of 10 calls UpClick ten times, each rewriting the text.
    for (int i = 0; i < std::abs(steps); ++i) steps > 0 ? Owner->UpClick() : Owner->DownClick();
  }

 protected:
  StepEnabled stepEnabled() const override {
    return Owner && Owner->ReadOnly() ? StepNone : (StepUpEnabled | StepDownEnabled);
  }

  void keyPressEvent(QKeyEvent* event) override {
    // With EditorEnabled off, keys that would change the text are swallowed; the arrow keys still
    // reach stepBy.
    if (Owner && !Owner->EditorEnabled() && ChangesText(event)) return;
    QSpinBox::keyPressEvent(event);
  }

 private:
  static bool ChangesText(const QKeyEvent* event) {
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) return true;
    if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut)) return true;
    const QString text = event->text();
    return !text.isEmpty() && text[0].isPrint();
  }
};

}  // namespace qm::detail

namespace qm {

TSpinEdit::TSpinEdit(TComponent* owner, TWinControl* parent)
    : TSpinEdit(owner, parent, new detail::SpinFace) {}

TSpinEdit::TSpinEdit(TComponent* owner, TWinControl* parent, detail::SpinFace* face)
    : TCustomEdit(owner, parent, face, face->Edit()), face_(face) {
  face_->Owner = this;
}

QSpinBox* TSpinEdit::SpinBox() const { return face_; }

int TSpinEdit::Value() const { return face_->valueFromText(GetText()); }

void TSpinEdit::SetValue(int value) { SetText(QString::number(CheckValue(value))); }

int TSpinEdit::CheckValue(int value) const {
  // Equal limits, such as the default 0 and 0, mean no limit. With limits 1..10, 0 gives 1 and 12
  // gives 10.
  if (maxValue_ == minValue_) return value;
  if (value < minValue_) return minValue_;
  return value > maxValue_ ? maxValue_ : value;
}

namespace {

int AddClamped(int value, qint64 delta) {
  // Adds in 64 bits and saturates, so INT_MAX plus 1 stays INT_MAX rather than wrapping.
  return static_cast<int>(std::clamp<qint64>(value + delta, INT_MIN, INT_MAX));
}

}  // namespace

void TSpinEdit::SetEditorEnabled(bool value) { editorEnabled_ = value; }

void TSpinEdit::UpClick() {
  if (!ReadOnly()) SetValue(AddClamped(Value(), increment_));
}

void TSpinEdit::DownClick() {
  if (!ReadOnly()) SetValue(AddClamped(Value(), -qint64(increment_)));
}

void TSpinEdit::DoExit() {
  TCustomEdit::DoExit();
  // Rewrites only a value outside the limits, so in-range text such as "007" stays as typed.
  if (CheckValue(Value()) != Value()) SetValue(Value());
}

}  // namespace qm
