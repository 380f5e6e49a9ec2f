// Image lists: numbered images of one size, for menus, tool bars and list views.
#pragma once

#include "platform/widgets/Component.h"
#include "platform/widgets/Events.h"
#include "platform/widgets/Graphics.h"

#include <QIcon>
#include <QImage>

#include <vector>

namespace qm {

// A copy of `image` whose pixels of colour `transparent` are transparent (an invalid colour
// leaves the image as it is).
QImage MaskedImage(const QImage& image, const QColor& transparent);

class TImageList : public TNonVisualComponent {
  Q_OBJECT
  Q_PROPERTY(int Height READ Height WRITE SetHeight)
  Q_PROPERTY(int Width READ Width WRITE SetWidth)
  Q_PROPERTY(qm::TNotifyEvent OnChange READ OnChange WRITE SetOnChange)

 public:
  explicit TImageList(TComponent* owner);

  // Image size; changing it empties the list.
  int Width() const { return width_; }
  void SetWidth(int value);
  int Height() const { return height_; }
  void SetHeight(int value);
  int Count() const { return static_cast<int>(images_.size()); }

  // Adds the images held side by side in `image` (one per Width pixels), pixels of
  // `maskColor` transparent; returns the index of the first, -1 for an empty image.
  int Add(const QImage& image, const QColor& maskColor = QColor());
  int Add(const TBitmap& bitmap) { return Add(bitmap.Image()); }
  // Adds with a transparent colour given as the library's colour (clNone: none).
  int AddMasked(const TBitmap& bitmap, TColor maskColor);
  void Delete(int index);
  void Clear();

  // The image at `index`; a null image out of range.
  QImage Image(int index) const;
  QIcon Icon(int index) const;
  // Copies the image at `index` into `bitmap`; false out of range.
  bool GetBitmap(int index, TBitmap* bitmap) const;

  TNotifyEvent OnChange() const { return onChange_; }
  void SetOnChange(const TNotifyEvent& handler) { onChange_ = handler; }

 Q_SIGNALS:
  void Changed();

 private:
  void Change();
  int width_ = 16;
  int height_ = 16;
  std::vector<QImage> images_;
  TNotifyEvent onChange_;
};

}  // namespace qm
