/*
 * Keeps a list of images of one size, cut from strips, with a colour key turned into transparency.
 * Add cuts a strip into Width-wide tiles. Any change to the list, including the Clear from a size
 * change, is reported through Changed and then OnChange.
 */
#include "platform/widgets/ImgList.h"

#include <QPainter>
#include <QPixmap>

namespace qm {

QImage MaskedImage(const QImage& image, const QColor& transparent) {
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  if (!transparent.isValid()) return out;
  // Alpha is forced opaque on both sides, so only RGB is compared. Pixels that are already partly
  // transparent are left alone, and matching opaque ones become fully transparent (0).
  const QRgb key = transparent.rgb() | 0xFF000000u;
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x)
      if ((line[x] | 0xFF000000u) == key && qAlpha(line[x]) == 255) line[x] = 0;
  }
  return out;
}

TImageList::TImageList(TComponent* owner) : TNonVisualComponent(owner) {}

void TImageList::SetWidth(int value) {
  if (value == width_ || value <= 0) return;
  width_ = value;
  Clear();
}

void TImageList::SetHeight(int value) {
  if (value == height_ || value <= 0) return;
  height_ = value;
  Clear();
}

int TImageList::Add(const QImage& image, const QColor& maskColor) {
  if (image.isNull()) return -1;
  const QImage source = MaskedImage(image, maskColor);
  const int first = Count();
  // There is one tile per Width pixels, rounding up: a 40-pixel strip with Width 16 gives three
  // tiles, the last holding 8 pixels plus transparent padding. Taller strips are cropped to
  // Height.
  for (int left = 0; left < source.width(); left += width_) {
    QImage part(width_, height_, QImage::Format_ARGB32);
    part.fill(Qt::transparent);
    QPainter painter(&part);
    painter.drawImage(0, 0, source, left, 0, width_, height_);
    painter.end();
    images_.push_back(part);
  }
  Change();
  return first;
}

int TImageList::AddMasked(const TBitmap& bitmap, TColor maskColor) {
  const bool none = maskColor.Value == clNone;
  return Add(bitmap.Image(), none ? QColor() : ToQColor(maskColor));
}

void TImageList::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  images_.erase(images_.begin() + index);
  Change();
}

void TImageList::Clear() {
  // Clearing an empty list raises no change events.
  if (images_.empty()) return;
  images_.clear();
  Change();
}

QImage TImageList::Image(int index) const {
  if (index < 0 || index >= Count()) return QImage();
  return images_[static_cast<std::size_t>(index)];
}

QIcon TImageList::Icon(int index) const {
  const QImage image = Image(index);
  return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

bool TImageList::GetBitmap(int index, TBitmap* bitmap) const {
  if (!bitmap || index < 0 || index >= Count()) return false;
  bitmap->SetImage(Image(index));
  return true;
}

void TImageList::Change() {
  Q_EMIT Changed();
  onChange_(this);
}

}  // namespace qm
