/*
 * Draws the find-file animation itself rather than playing a clip. A QTimer fires every kFrameMs,
 * and Step advances frame_ from StartFrame to StopFrame and wraps around, asking for a repaint
 * each time. paintEvent then renders the current frame with FrameImage at the control's size.
 * CommonAVI only decides whether anything is painted: aviNone paints nothing, and every other
 * value paints this same picture.
 */
#include "platform/widgets/Animate.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qm {

TAnimate::TAnimate(TComponent* owner, TWinControl* parent) : TWinControl(owner, parent) {
  SetBounds(0, 0, 80, 50);
  timer_.setInterval(kFrameMs);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { Step(); });
}

void TAnimate::SetActive(bool value) {
  // Setting the same state again does nothing, so re-activating a running control does not restart
  // it at StartFrame.
  if (value == Active()) return;
  if (value) {
    frame_ = startFrame_;
    timer_.start();
  } else {
    timer_.stop();
  }
  update();
}

void TAnimate::SetCommonAVI(int value) {
  avi_ = value;
  update();
}

void TAnimate::Step() {
  // With start 3 and stop 5 the frames run 3, 4, 5, 3, ...; if start is above stop, every step
  // returns to start.
  frame_ = frame_ >= stopFrame_ ? startFrame_ : frame_ + 1;
  update();
}

QImage TAnimate::FrameImage(int frame, const QSize& size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const double w = size.width(), h = size.height();
  // The sheet of paper, with its lines of text.
  const QRectF sheet(w * 0.30, h * 0.12, w * 0.40, h * 0.76);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::white);
  p.drawRect(sheet);
  p.setPen(QPen(QColor(0, 0, 128), 1));
  for (int line = 1; line <= 5; ++line) {
    const double y = sheet.top() + sheet.height() * line / 6.0;
    p.drawLine(QPointF(sheet.left() + 4, y), QPointF(sheet.right() - 4, y));
  }
  // The glass goes round the sheet once over the frames.
  const double angle = 2 * M_PI * (frame - 1) / kFrameCount;
  const QPointF centre(w * 0.5 + std::cos(angle) * w * 0.18, h * 0.5 + std::sin(angle) * h * 0.22);
  const double r = std::min(w, h) * 0.18;
  p.setPen(QPen(QColor(96, 64, 0), std::max(2.0, r * 0.35), Qt::SolidLine, Qt::RoundCap));
  p.drawLine(centre + QPointF(r * 0.7, r * 0.7), centre + QPointF(r * 1.6, r * 1.6));
  p.setPen(QPen(Qt::black, 2));
  p.setBrush(QColor(160, 200, 255, 160));
  p.drawEllipse(centre, r, r);
  return image;
}

void TAnimate::paintEvent(QPaintEvent*) {
  if (avi_ == aviNone) return;
  QPainter painter(this);
  painter.drawImage(0, 0, FrameImage(frame_, size()));
}

}  // namespace qm
