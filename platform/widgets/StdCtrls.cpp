#include "platform/widgets/StdCtrls.h"

#include "platform/widgets/Forms.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

namespace qm {

// ------------------------------------------------------------------------------- TCustomLabel

TCustomLabel::TCustomLabel(TComponent* owner, TWinControl* parent)
    : TControl(owner, parent), label_(new QLabel) {
  label_->setTextFormat(Qt::PlainText);
  label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  SetFace(label_);
  setFocusPolicy(Qt::NoFocus);
  setFocusProxy(nullptr);
  ApplyAlignment();
  SetBounds(0, 0, 65, 13);
}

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
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Click();
  TControl::mouseReleaseEvent(event);
}

// -------------------------------------------------------------------------------- TCustomEdit

TCustomEdit::TCustomEdit(TComponent* owner, TWinControl* parent)
    : TWinControl(owner, parent), edit_(new QLineEdit) {
  SetFace(edit_);
  SetTabStop(true);
  SetColor(clWindow);
  SetBounds(0, 0, 121, 21);
  connect(edit_, &QLineEdit::textChanged, this, [this] { Change(); });
}

QString TCustomEdit::GetText() const { return edit_->text(); }

void TCustomEdit::SetText(const QString& text) {
  QString t = text;
  if (charCase_ == ecUpperCase) t = t.toUpper();
  if (charCase_ == ecLowerCase) t = t.toLower();
  if (t != edit_->text()) edit_->setText(t);
}

int TCustomEdit::MaxLength() const {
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
  return edit_->hasSelectedText() ? edit_->selectionStart() : edit_->cursorPosition();
}

void TCustomEdit::SetSelStart(int value) { edit_->setCursorPosition(value); }

int TCustomEdit::SelLength() const { return edit_->selectedText().size(); }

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

TButton::TButton(TComponent* owner, TWinControl* parent)
    : TWinControl(owner, parent), button_(new QPushButton) {
  SetFace(button_);
  SetTabStop(true);
  SetBounds(0, 0, 75, 25);
  connect(button_, &QPushButton::clicked, this, [this] { Click(); });
}

void TButton::TextChanged() { button_->setText(GetText()); }

void TButton::Click() {
  if (modalResult_ != mrNone)
    if (TCustomForm* form = ParentForm()) form->SetModalResult(modalResult_);
  TWinControl::Click();
}

}  // namespace qm
