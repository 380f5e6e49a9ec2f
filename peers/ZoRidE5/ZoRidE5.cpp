/*
 * Draws the numbered button images with QPainter. LoadBmp looks the number up in kEntries. Render
 * runs that entry's painter once per cell over an olive background, greying the second cell. The
 * finished image is handed to the bitmap.
 */
#include "peers/ZoRidE5/ZoRidE5.h"

#include "platform/widgets/Graphics.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kCell = 16;
const QColor kTransparent(128, 128, 0);  // olive, the glyphs' transparent colour

using Painter = void (*)(QPainter&);

void Magnifier(QPainter& p) {
  p.setPen(QPen(QColor(0, 0, 128), 2));
  p.drawEllipse(QRectF(2, 2, 8, 8));
  p.setPen(QPen(QColor(64, 64, 64), 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(10, 10), QPointF(14, 14));
}

void Calendar(QPainter& p) {
  p.fillRect(QRect(2, 3, 12, 11), Qt::white);
  p.fillRect(QRect(2, 3, 12, 3), QColor(192, 0, 0));
  p.setPen(Qt::black);
  p.drawRect(QRect(2, 3, 11, 10));
  for (int x = 4; x <= 11; x += 3)
    for (int y = 8; y <= 11; y += 3) p.fillRect(QRect(x, y, 2, 2), QColor(0, 0, 128));
}

void Cross(QPainter& p) {
  p.setPen(QPen(QColor(192, 0, 0), 2.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(4, 4), QPointF(12, 12));
  p.drawLine(QPointF(12, 4), QPointF(4, 12));
}

void ClearList(QPainter& p) {
  p.setPen(QColor(0, 0, 128));
  for (int y = 3; y <= 12; y += 3) p.drawLine(2, y, 9, y);
  // The same red cross as image 47, drawn over four list lines.
  Cross(p);
}

void Users(QPainter& p) {
  p.setPen(Qt::NoPen);
  for (const QPointF& at : {QPointF(5, 5), QPointF(11, 6)}) {
    p.setBrush(QColor(0, 96, 160));
    p.drawEllipse(at, 2.5, 2.5);
    p.drawRoundedRect(QRectF(at.x() - 4, at.y() + 3, 8, 6), 2, 2);
  }
}

void PageLookup(QPainter& p) {
  p.fillRect(QRect(1, 1, 9, 12), Qt::white);
  p.setPen(Qt::black);
  p.drawRect(QRect(1, 1, 8, 11));
  // Shifts and shrinks the coordinate system so the magnifier lands over the page at 80 percent of
  // its size.
  p.translate(3, 2);
  p.scale(0.8, 0.8);
  Magnifier(p);
}

// The disabled look: grey, keeping the alpha so that the background stays transparent (a
// conversion through a grey format would turn the uncovered pixels black).
QImage Greyed(QImage face) {
  for (int y = 0; y < face.height(); ++y)
    for (int x = 0; x < face.width(); ++x) {
      const QRgb px = face.pixel(x, y);
      // qGray weights the three channels; each pixel keeps its own alpha.
      const int grey = qGray(px);
      face.setPixel(x, y, qRgba(grey, grey, grey, qAlpha(px)));
    }
  return face;
}

struct Entry {
  int number;
  int cells;  // images side by side; the second one, when present, is the disabled look
  Painter paint;
};

// Only these six numbers have images; LoadBmp answers false for any other, even one below
// GetMaxBmpID.
constexpr Entry kEntries[] = {
    {4, 2, ClearList}, {8, 1, Magnifier}, {9, 1, Calendar},
    {39, 1, Users},    {47, 1, Cross},    {81, 1, PageLookup},
};

QImage Render(const Entry& entry) {
  // RGB32 has no alpha, so the olive fill stays wherever a face leaves pixels transparent; that is
  // how the transparent colour reaches the result.
  QImage image(kCell * entry.cells, kCell, QImage::Format_RGB32);
  image.fill(kTransparent);
  for (int cell = 0; cell < entry.cells; ++cell) {
    QImage face(kCell, kCell, QImage::Format_ARGB32);
    face.fill(Qt::transparent);
    QPainter p(&face);
    p.setRenderHint(QPainter::Antialiasing, false);
    entry.paint(p);
    p.end();
    // Only the second cell is greyed: with two cells the image is 32 x 16, the normal look on the
    // left and the disabled look on the right.
    if (cell == 1) face = Greyed(face);
    QPainter onto(&image);
    onto.drawImage(cell * kCell, 0, face);
  }
  // The bottom-left pixel is forced to olive, even where a painter drew on it, so the colour read
  // from that pixel as transparent is olive.
  image.setPixelColor(0, kCell - 1, kTransparent);
  return image;
}

}  // namespace

extern "C" {

// 81 is the largest number in kEntries.
int GetMaxBmpID() { return 81; }

bool LoadBmp(qm::TBitmap* bitmap, int number) {
  // A null bitmap gives false without rendering anything.
  if (!bitmap) return false;
  for (const Entry& entry : kEntries) {
    if (entry.number != number) continue;
    bitmap->SetImage(Render(entry));
    return true;
  }
  return false;
}

}
