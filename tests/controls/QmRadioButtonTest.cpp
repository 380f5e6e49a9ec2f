// The framework's radio button: the platform's round button with the caption drawn by the
// control, checking among its own kind only, keys and clicks.
#include "controls/QmRadioButton.h"

#include "platform/widgets/Forms.h"
#include "platform/widgets/Properties.h"
#include "platform/widgets/StdCtrls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QRadioButton>
#include <QTest>

namespace qm {
namespace {

class QmRadioButtonTest : public testing::Test {
 protected:
  void SetUp() override {
    form = CreateForm<TForm>(nullptr);
    form->SetBounds(0, 0, 300, 200);
    // The ampersands make A and B the accelerators, which the key test uses.
    first = Make(10, QStringLiteral("&A 单据"));
    second = Make(40, QStringLiteral("&B 资料"));
  }
  void TearDown() override { form->Free(); }
  TQmRadioButton* Make(int top, const QString& caption) {
    auto* button = new TQmRadioButton(form, form);
    button->SetBounds(10, top, 113, 17);
    button->SetCaption(caption);
    return button;
  }
  void Activate() {
    form->show();
    QApplication::setActiveWindow(form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  }
  TForm* form = nullptr;
  TQmRadioButton* first = nullptr;
  TQmRadioButton* second = nullptr;
};

TEST_F(QmRadioButtonTest, CheckingUnchecksItsOwnKindOnly) {
  auto* platformRadio = new TRadioButton(form, form);
  platformRadio->SetChecked(true);
  int clicks = 0;
  second->SetOnClick(TNotifyEvent::Of([&](QObject*) { ++clicks; }));
  first->SetChecked(true);
  // A checked button is a tab stop; an unchecked one is not.
  EXPECT_TRUE(first->TabStop()) << "a tab stop while checked";
  second->SetChecked(true);
  EXPECT_FALSE(first->Checked());
  EXPECT_FALSE(first->TabStop());
  EXPECT_FALSE(first->RadioButton()->isChecked()) << "the native button follows";
  EXPECT_TRUE(second->RadioButton()->isChecked());
  // Only buttons of this class uncheck each other, so the platform's radio button stays checked.
  EXPECT_TRUE(platformRadio->Checked()) << "the platform's radio buttons are not touched";
  // Setting Checked to true runs OnClick; setting it to false does not.
  EXPECT_EQ(clicks, 1) << "checking runs the click";
  second->SetChecked(false);
  EXPECT_EQ(clicks, 1);
}

TEST_F(QmRadioButtonTest, MouseClicksCheckAndDoubleClicksReachTheirEvent) {
  Activate();
  int doubles = 0;
  first->SetOnDblClick(TNotifyEvent::Of([&](QObject*) { ++doubles; }));
  // (6, 8) lies on the round button itself.
  QTest::mouseClick(first->RadioButton(), Qt::LeftButton, {}, QPoint(6, 8));
  EXPECT_TRUE(first->Checked());
  QTest::mouseClick(first->RadioButton(), Qt::LeftButton, {}, QPoint(6, 8));
  EXPECT_TRUE(first->Checked()) << "a click never unchecks";
  QTest::mouseDClick(first->RadioButton(), Qt::LeftButton, {}, QPoint(6, 8));
  EXPECT_EQ(doubles, 1);
}

TEST_F(QmRadioButtonTest, TheAcceleratorFocusesWithoutChecking) {
  Activate();
  first->SetFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_B, Qt::AltModifier);
  // Alt+B moves the focus to the second button but leaves it unchecked; Space then checks it.
  EXPECT_TRUE(second->Focused());
  EXPECT_FALSE(second->Checked());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_TRUE(second->Checked()) << "Space clicks the focused button";
}

TEST_F(QmRadioButtonTest, CaptionOffsetsFollowTheFontSize) {
  // Pairs of point size and caption offset that pin both sides of each step, for example 8 -> 17
  // and 9 -> 19. A size of 0 gives 44, the same as sizes above 80.
  const std::pair<int, int> rows[] = {{1, 17},  {8, 17},  {9, 19},  {15, 19}, {16, 20},
                                      {17, 20}, {18, 21}, {24, 23}, {30, 25}, {36, 27},
                                      {42, 29}, {44, 31}, {60, 31}, {61, 39}, {80, 39},
                                      {81, 44}, {0, 44}};
  for (const auto& [points, offset] : rows)
    EXPECT_EQ(TQmRadioButton::CaptionOffset(points), offset) << points;
}

TEST_F(QmRadioButtonTest, DrawsItsCaptionAtTheOffsetOverTheNativeOne) {
  first->SetColor(clWhite);
  first->Font()->SetSize(9);
  first->Font()->SetColor(clBlack);
  first->SetCaption(QStringLiteral("WWW"));
  // At 9 points the offset is 19, as in the table above.
  EXPECT_EQ(first->CaptionRect().left(), 19);
  const QImage image = first->grab().toImage();
  const QColor white(255, 255, 255);
  const auto inked = [&](int fromX, int toX) {
    for (int x = fromX; x <= toX; ++x)
      for (int y = 0; y < image.height(); ++y)
        if (image.pixelColor(x, y) != white) return true;
    return false;
  };
  // Columns 0 .. 14 hold the platform's round button and 15 .. 18 stay white where the native
  // caption is covered. The control's caption starts at 19.
  EXPECT_TRUE(inked(0, 14)) << "the platform draws the round button";
  EXPECT_FALSE(inked(15, 18)) << "the native caption is covered";
  EXPECT_TRUE(inked(19, 23)) << "the caption starts 19 pixels from the left";
  first->SetAlignment(taLeftJustify);
  // Left-justified, the caption ends 19 pixels from the right: 113 - 19 - 1 = 93.
  EXPECT_EQ(first->CaptionRect().right(), 113 - 19 - 1) << "mirrored";
}

TEST_F(QmRadioButtonTest, PublishesWhatFormsFindItBy) {
  for (const char* name : {"Checked", "Caption", "Alignment", "Font", "OnClick"})
    EXPECT_TRUE(HasPublishedProp(first, QString::fromLatin1(name))) << name;
  SetPropText(first, *GetPropInfo(first, "checked"), "True");
  EXPECT_TRUE(first->Checked());
  // Writing a property by text leaves the button's size alone.
  EXPECT_EQ(first->size(), QSize(113, 17));
}

}  // namespace
}  // namespace qm
