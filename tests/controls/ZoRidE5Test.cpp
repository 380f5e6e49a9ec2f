// The numbered image library: the images the forms use by number, square cells side by side,
// each cell on the transparent colour of the bottom-left pixel.
#include "peers/ZoRidE5/ZoRidE5.h"
#include "platform/widgets/Graphics.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(ZoRidE5Test, HoldsTheImagesTheFormsUse) {
  struct Row {
    int number;
    int cells;
  };
  // clear and delete of a selection panel, lookup, date picker, users, report lookups
  const Row rows[] = {{4, 2}, {47, 1}, {8, 1}, {9, 1}, {39, 1}, {81, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.number);
    ASSERT_LE(row.number, GetMaxBmpID());
    TBitmap bitmap;
    ASSERT_TRUE(LoadBmp(&bitmap, row.number));
    const QImage& image = bitmap.Image();
    ASSERT_GT(image.height(), 0);
    EXPECT_EQ(image.width(), image.height() * row.cells);
    const QRgb transparent = image.pixel(0, image.height() - 1);
    for (int cell = 0; cell < row.cells; ++cell) {
      const int x = cell * image.height();
      EXPECT_EQ(image.pixel(x, 0), transparent) << "cell " << cell;
      EXPECT_EQ(image.pixel(x + image.height() - 1, image.height() - 1), transparent)
          << "cell " << cell;
    }
  }
}

TEST(ZoRidE5Test, RefusesNumbersItDoesNotHold) {
  TBitmap bitmap;
  EXPECT_FALSE(LoadBmp(&bitmap, 12));
  EXPECT_FALSE(LoadBmp(&bitmap, GetMaxBmpID() + 1));
  EXPECT_FALSE(LoadBmp(nullptr, 8));
  EXPECT_TRUE(bitmap.Empty());
}

}  // namespace
}  // namespace qm
