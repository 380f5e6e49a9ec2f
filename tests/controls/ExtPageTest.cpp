// The option pages' page control: its own drawing of the tabs.
#include "controls/ExtPage.h"
#include "platform/widgets/Forms.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace qm {
namespace {

// Exposes the protected DrawTab so a single tab can be drawn onto a plain image.
class TestPages : public TExtPageControl {
 public:
  using TExtPageControl::TExtPageControl;
  // One tab drawn on white, 80 x 20.
  QImage Tab(int index, bool active) {
    QImage image(80, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    DrawTab(painter, index, image.rect(), active);
    return image;
  }
};

// Columns holding pixels of the given colour.
std::pair<int, int> InkColumns(const QImage& image, const QColor& ink) {
  // With no pixel of that colour the result is {width, -1}, so a second value of at least 0 means
  // something was drawn.
  int first = image.width(), last = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) == ink) first = std::min(first, x), last = std::max(last, x);
  return {first, last};
}

class ExtPageTest : public testing::Test {
 protected:
  void SetUp() override {
    form = CreateForm<TForm>(nullptr);
    pages = new TestPages(form, form);
    for (const char* caption : {"AB", "A&B", "C"})
      (new TTabSheet(form, pages))->SetCaption(QString::fromUtf8(caption));
  }
  void TearDown() override { form->Free(); }
  TForm* form = nullptr;
  TestPages* pages = nullptr;
};

TEST_F(ExtPageTest, ActiveAndInactiveTabsInTheCaptionColours) {
  struct Row {
    bool active;
    TColor fill, text;
    QPoint filled, untouched;
  };
  // The active tab is filled from (2, 2) and leaves (1, 10) white. The inactive one is filled from
  // x = 0 but leaves row 1 white. Each row also has its own caption colour.
  const Row rows[] = {
      {true, clSystemColor | 2, clSystemColor | 9, {2, 2}, {1, 10}},
      {false, clSystemColor | 3, clSystemColor | 19, {0, 2}, {0, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.active);
    const QImage tab = pages->Tab(0, row.active);
    EXPECT_EQ(tab.pixelColor(row.filled), ToQColor(row.fill));
    EXPECT_EQ(tab.pixelColor(row.untouched), QColor(Qt::white));
    EXPECT_GE(InkColumns(tab, ToQColor(row.text)).second, 0) << "caption drawn";
  }
}

TEST_F(ExtPageTest, AnAmpersandMarksTheAcceleratorAndIsNotDrawn) {
  const QColor ink = ToQColor(clSystemColor | 19);
  // Tab 0 is "AB" and tab 1 is "A&B"; both are drawn inactive in the same caption colour.
  const auto plain = InkColumns(pages->Tab(0, false), ink);
  const auto marked = InkColumns(pages->Tab(1, false), ink);
  // Laid out as "AB" (the underline may reach one pixel further right).
  EXPECT_EQ(marked.first, plain.first);
  EXPECT_LE(marked.second, plain.second + 1);
}

}  // namespace
}  // namespace qm
