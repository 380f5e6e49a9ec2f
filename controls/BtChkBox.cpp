/*
 * A hand-drawn check box that paints a caption and a picture taken from one bitmap per state
 * (unchecked, checked, grayed). Each bitmap holds one or two pictures side by side, and the second
 * is drawn when the box is disabled. A click, the space key and the caption's accelerator all
 * reach AdvanceState, which moves to the next state and repaints. TextRect and ImageRect size the
 * layout from the current bitmap's width divided by its picture count, so SetGlyph and
 * SetNumGlyphs keep that count at 1 or 2.
 */
#include "controls/BtChkBox.h"

#include "platform/widgets/Buttons.h"
#include "platform/widgets/StdCtrls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

namespace qm {

namespace {

// The constructor loads entries 0 to 2 in this order, and SetGlyph reloads an entry by state, so
// the order must follow the enum's values.
const char* const kImageNames[] = {"UNCHECKED", "CHECKED", "GRAYED"};  // by TCheckBoxState

}  // namespace

// The events go to the deepest child under `at`, or to the control itself, with `at` mapped from
// the control's coordinates into that child's. A null control sends nothing.
void PressAndRelease(QWidget* control, const QPoint& at) {
  if (!control) return;
  QWidget* target = control->childAt(at);
  if (!target) target = control;
  const QPoint local = target->mapFrom(control, at);
  const QPoint global = target->mapToGlobal(local);
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(target, &release);
}

// Each bitmap is owned by the box and repaints it whenever its picture changes.
TBitCheckBox::TBitCheckBox(TComponent* owner, TWinControl* parent) : TWinControl(owner, parent) {
  for (int s = 0; s < 3; ++s) {
    glyphs_[s] = new TBitmap(this);
    LoadCheckBoxImage(glyphs_[s], QString::fromLatin1(kImageNames[s]));
    connect(glyphs_[s], &TBitmap::Changed, this, [this] { update(); });
  }
  setFocusPolicy(Qt::StrongFocus);
  SetTabStop(true);
  SetBounds(0, 0, 97, 17);
}

void TBitCheckBox::SetState(TCheckBoxState value) {
  if (value == state_) return;
  state_ = value;
  update();
}

void TBitCheckBox::SetAlignment(TAlignment value) {
  if (value == alignment_) return;
  alignment_ = value;
  update();
}

void TBitCheckBox::SetCtl3D(bool value) {
  if (value == ctl3D_) return;
  ctl3D_ = value;
  update();
}

void TBitCheckBox::SetGlyph(TCheckBoxState state, TBitmap* glyph) {
  // A null or empty glyph puts back the default picture for that state instead of clearing it.
  TBitmap* own = glyphs_[state];
  if (glyph == own) return;
  if (glyph && !glyph->Empty())
    own->Assign(*glyph);
  else
    LoadCheckBoxImage(own, QString::fromLatin1(kImageNames[state]));
  // Square images side by side give their number; so do two or more of the box's own
  // proportions (two 19 x 14 pictures in a 38 x 14 bitmap). One picture that is not square
  // keeps the number as it was.
  if (own->Height() > 0) {
    // A 42 x 14 bitmap gives 3 here, which SetNumGlyphs clamps to 2.
    const int count = own->Width() / own->Height();
    if (own->Width() % own->Height() == 0 || count >= 2) SetNumGlyphs(state, count);
  }
  update();
}

void TBitCheckBox::SetNumGlyphs(TCheckBoxState state, int value) {
  // Painting only ever asks for picture 0 or 1, so more than two pictures cannot be used.
  value = std::clamp(value, 1, 2);
  if (value == numGlyphs_[state]) return;
  numGlyphs_[state] = value;
  update();
}

void TBitCheckBox::AdvanceState() {
  switch (state_) {
    // Grayed is reachable by clicking only when allowGrayed_ is set; otherwise the state toggles
    // between unchecked and checked.
    case cbUnchecked: SetState(allowGrayed_ ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
    case cbGrayed: SetState(cbChecked); break;
  }
}

void TBitCheckBox::Click() {
  // The state changes before the base Click runs, so whatever that call triggers sees the new
  // state.
  AdvanceState();
  TWinControl::Click();
  if (CanFocus()) SetFocus();
}

void TBitCheckBox::SetEnabled(bool value) {
  TWinControl::SetEnabled(value);
  update();
}

void TBitCheckBox::TextChanged() {
  UpdateAccelerator();
  update();
}

void TBitCheckBox::FontChanged() {
  TWinControl::FontChanged();
  update();
}

void TBitCheckBox::ColorChanged() {
  TWinControl::ColorChanged();
  update();
}

// The letter after "&" in the caption focuses the box and advances its state.
void TBitCheckBox::UpdateAccelerator() {
  // The old shortcut is released first so that a caption change never leaves two accelerators
  // live; a caption without "&" leaves none.
  if (accelerator_) releaseShortcut(accelerator_);
  accelerator_ = 0;
  const QKeySequence key = QKeySequence::mnemonic(Caption());
  if (!key.isEmpty()) accelerator_ = grabShortcut(key);
}

bool TBitCheckBox::event(QEvent* event) {
  if (event->type() == QEvent::Shortcut) {
    if (CanFocus()) SetFocus();
    // The state advances only if the box holds focus after the attempt, so a box that cannot take
    // focus keeps its state.
    if (Focused()) AdvanceState();
    return true;
  }
  return TWinControl::event(event);
}

void TBitCheckBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
    // A held space key repeats, but only the first press counts.
    if (!event->isAutoRepeat()) Click();
    return;
  }
  TWinControl::keyPressEvent(event);
}

void TBitCheckBox::focusInEvent(QFocusEvent* event) {
  TWinControl::focusInEvent(event);
  update();
}

void TBitCheckBox::focusOutEvent(QFocusEvent* event) {
  TWinControl::focusOutEvent(event);
  update();
}

void TBitCheckBox::changeEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::EnabledChange:
    case QEvent::FontChange:
    case QEvent::PaletteChange: update(); break;
    default: break;
  }
  TWinControl::changeEvent(event);
}

QRect TBitCheckBox::TextRect() const {
  const TBitmap* glyph = glyphs_[state_];
  const int w = glyph->Width() / numGlyphs_[state_];
  const QFontMetrics metrics(font());
  const int textHeight = metrics.height();
  // With two 19 x 14 pictures in a 38 x 14 bitmap, w is 19 and right-justified text starts at 23.
  const int left = alignment_ == taRightJustify ? w + 4 : 1;
  // The "&" of an accelerator is not drawn, so it takes no room.
  const int textWidth = metrics.horizontalAdvance(TCustomLabel::DisplayText(Caption()));
  const int top = (height() - textHeight) / 2 - 2;
  return QRect(QPoint(left, top), QPoint(left + textWidth, top + textHeight + 3) - QPoint(1, 1))
      .intersected(rect());
}

QRect TBitCheckBox::ImageRect() const {
  const TBitmap* glyph = glyphs_[state_];
  const int w = glyph->Width() / numGlyphs_[state_];
  // taRightJustify puts the picture at the left edge, with the text after it.
  const int left = alignment_ == taRightJustify ? 0 : width() - w;
  return QRect(left, (height() - glyph->Height()) / 2, w, glyph->Height());
}

void TBitCheckBox::DrawCaption(QPainter& painter, const QRect& rect) const {
  const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
  // "&&" is one "&"; a single "&" marks the accelerator and is drawn as an underline.
  const QString text = Caption();
  if (isEnabled()) {
    painter.setPen(ToQColor(Font()->Color()));
    painter.drawText(rect, flags, text);
    return;
  }
  // A disabled 3D box draws a highlight copy one pixel down and right under the gray text, which
  // gives an etched look.
  if (ctl3D_) {
    painter.setPen(ToQColor(clBtnHighlight));
    painter.drawText(rect.translated(1, 1), flags, text);
  }
  painter.setPen(ToQColor(clGrayText));
  painter.drawText(rect, flags, text);
}

void TBitCheckBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), ToQColor(Color()));
  painter.setFont(font());
  const QRect text = TextRect();
  DrawCaption(painter, text);
  if (hasFocus()) {
    painter.setPen(QPen(ToQColor(Font()->Color()), 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    // The dotted frame is one pixel larger than the text on each side, clipped to the control.
    const QRect focus = text.adjusted(-1, -1, 1, 1).intersected(rect());
    painter.drawRect(focus.adjusted(0, 0, -1, -1));
  }
  const TBitmap* glyph = glyphs_[state_];
  const int count = numGlyphs_[state_];
  // The second picture is used only when the box is disabled and its bitmap holds two.
  const int index = !isEnabled() && count == 2 ? 1 : 0;
  const QImage image = GlyphImage(*glyph, count, index);
  if (!image.isNull()) painter.drawImage(ImageRect().topLeft(), image);
}

}  // namespace qm
