/*
 * Paints panels with an outer and an inner bevel separated by a border gap, plus a caption, and
 * lets a dragged splitter resize its aligned neighbour. paintEvent fills the panel, draws the
 * outer bevel while shrinking a working rect, insets it by the border width, draws the inner
 * bevel, and then places the caption in what remains. The splitter tracks the global mouse
 * coordinate along its axis while the left button is held. It feeds each change to MoveBy, which
 * finds the neighbour through ResizeControl and keeps its size at or above minSize_.
 */
#include "platform/widgets/ExtCtrls.h"

#include <QMouseEvent>
#include <QPainter>

namespace qm {

namespace {

// The rect is taken by reference and shrinks by one pixel on each side per width step. bvSpace
// also shrinks it without drawing, so it reserves the gap. With width 2, each side moves in by 2.
// Raised cuts draw light top-left and dark bottom-right; lowered cuts swap the two.
void DrawBevel(QPainter& painter, const QPalette& pal, QRect& rect, TBevelCut cut, int width) {
  if (cut == bvNone) return;
  QColor topLeft = pal.color(QPalette::Light), bottomRight = pal.color(QPalette::Dark);
  if (cut == bvLowered) std::swap(topLeft, bottomRight);
  for (int i = 0; i < width; ++i) {
    if (cut != bvSpace) {
      painter.setPen(topLeft);
      painter.drawLine(rect.topLeft(), rect.topRight());
      painter.drawLine(rect.topLeft(), rect.bottomLeft());
      painter.setPen(bottomRight);
      painter.drawLine(rect.bottomLeft(), rect.bottomRight());
      painter.drawLine(rect.topRight(), rect.bottomRight());
    }
    rect.adjust(1, 1, -1, -1);
  }
}

}  // namespace

// Panels never take keyboard focus and start at 185 by 41 pixels.
TCustomPanel::TCustomPanel(TComponent* owner, TWinControl* parent) : TWinControl(owner, parent) {
  setFocusPolicy(Qt::NoFocus);
  SetBounds(0, 0, 185, 41);
}

void TCustomPanel::SetAlignment(TAlignment value) {
  alignment_ = value;
  update();
}

void TCustomPanel::SetBevelInner(TBevelCut value) {
  bevelInner_ = value;
  update();
}

void TCustomPanel::SetBevelOuter(TBevelCut value) {
  bevelOuter_ = value;
  update();
}

// Values below 1 are stored as 1.
void TCustomPanel::SetBevelWidth(int value) {
  bevelWidth_ = std::max(1, value);
  update();
}

// Negative values are stored as 0.
void TCustomPanel::SetBorderWidth(int value) {
  borderWidth_ = std::max(0, value);
  update();
}

void TCustomPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // QRect right and bottom edges are inclusive, so the -1 puts bevel lines on the last pixel
  // column and row. The fill uses the full rect.
  QRect r = rect().adjusted(0, 0, -1, -1);
  painter.fillRect(rect(), ToQColor(Color()));
  DrawBevel(painter, palette(), r, bevelOuter_, bevelWidth_);
  r.adjust(borderWidth_, borderWidth_, -borderWidth_, -borderWidth_);
  DrawBevel(painter, palette(), r, bevelInner_, bevelWidth_);
  if (Caption().isEmpty()) return;
  // taLeftJustify, and any other value, falls through to AlignLeft.
  const Qt::Alignment horizontal = alignment_ == taCenter        ? Qt::AlignHCenter
                                   : alignment_ == taRightJustify ? Qt::AlignRight
                                                                  : Qt::AlignLeft;
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(r, static_cast<int>(horizontal | Qt::AlignVCenter), Caption());
}

// The base class handles the resize first. An unassigned handler does nothing when called.
void TCustomPanel::resizeEvent(QResizeEvent* event) {
  TWinControl::resizeEvent(event);
  onResize_(this);
}

// Starts as a 3 by 100 bar aligned left.
TSplitter::TSplitter(TComponent* owner, TWinControl* parent) : TControl(owner, parent) {
  SetBounds(0, 0, 3, 100);
  SetAlign(alLeft);
  SetCursor(-14);
}

// Returns the first visible control in Parent()->Controls() order that has the same Align and
// whose edge touches the splitter. For example, a left-aligned splitter at Left 120 matches a
// left-aligned control with Left 0 and Width 120. Any other alignment finds nothing.
TControl* TSplitter::ResizeControl() const {
  if (!Parent()) return nullptr;
  for (TControl* c : Parent()->Controls()) {
    if (c == this || c->Align() != Align() || !c->Visible()) continue;
    switch (Align()) {
      case alLeft: if (c->Left() + c->Width() == Left()) return c; break;
      case alRight: if (c->Left() == Left() + Width()) return c; break;
      case alTop: if (c->Top() + c->Height() == Top()) return c; break;
      case alBottom: if (c->Top() == Top() + Height()) return c; break;
      default: break;
    }
  }
  return nullptr;
}

// For right and bottom splitters the neighbour lies past the splitter, so a positive delta shrinks
// it. With minSize_ 30, a width of 40 and a delta of -20, the width becomes 30. OnMoved fires only
// when a control was resized.
void TSplitter::MoveBy(int delta) {
  TControl* control = ResizeControl();
  if (!control || delta == 0) return;
  switch (Align()) {
    case alLeft: control->SetWidth(std::max(minSize_, control->Width() + delta)); break;
    case alRight: control->SetWidth(std::max(minSize_, control->Width() - delta)); break;
    case alTop: control->SetHeight(std::max(minSize_, control->Height() + delta)); break;
    case alBottom: control->SetHeight(std::max(minSize_, control->Height() - delta)); break;
    default: return;
  }
  onMoved_(this);
}

void TSplitter::mousePressEvent(QMouseEvent* event) {
  // Only the left button starts a drag, but the position is recorded for any button.
  dragging_ = event->button() == Qt::LeftButton;
  const QPoint p = event->globalPosition().toPoint();
  lastPosition_ = (Align() == alLeft || Align() == alRight) ? p.x() : p.y();
}

void TSplitter::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  const QPoint p = event->globalPosition().toPoint();
  // Global coordinates keep the reading steady while the splitter itself moves under the cursor.
  const int position = (Align() == alLeft || Align() == alRight) ? p.x() : p.y();
  // lastPosition_ advances even when MoveBy clamps or finds no control, so each move is measured
  // from the previous event.
  MoveBy(position - lastPosition_);
  lastPosition_ = position;
}

void TSplitter::mouseReleaseEvent(QMouseEvent* event) {
  dragging_ = false;
  TControl::mouseReleaseEvent(event);
}

}  // namespace qm
