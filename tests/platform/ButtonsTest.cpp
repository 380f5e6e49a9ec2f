// Glyph buttons: speed button groups, the glyph image shown per state, bit button kinds and
// their Cancel and Default roles on a modal form.
#include "platform/widgets/Buttons.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/Forms.h"
#include "platform/widgets/Properties.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTest>

namespace qm {
namespace {

std::string Str(const QString& text) { return text.toStdString(); }

// A glyph of 16 x 16 images side by side: each a square of its colour on a green ground, the
// bottom-left pixel (green) being the transparent colour.
QImage Glyph(std::initializer_list<QColor> colours) {
  // Each image takes 16 pixels of width, so a bitmap's glyph count is its width divided by 16: two
  // colours give a 32 x 16 image and NumGlyphs 2.
  QImage image(16 * static_cast<int>(colours.size()), 16, QImage::Format_RGB32);
  image.fill(Qt::green);
  QPainter painter(&image);
  int left = 0;
  for (const QColor& colour : colours) {
    // The coloured square covers pixels 4 to 11 of each image, leaving a green border 4 pixels
    // wide on every side, so the bottom-left pixel is always green.
    painter.fillRect(left + 4, 4, 8, 8, colour);
    left += 16;
  }
  return image;
}

// Builds on test::FormTest, which supplies form and ShowActive; log records the names of clicked
// speed buttons in click order.
class ButtonsTest : public test::FormTest {
 protected:
  // Creates a speed button on parent with the given group index, so buttons can share a group
  // index yet sit on different parents; its OnClick appends name to log.
  TSpeedButton* MakeSpeedButton(TWinControl* parent, int groupIndex, const QString& name) {
    auto* button = new TSpeedButton(form, parent);
    button->SetName(name);
    button->SetGroupIndex(groupIndex);
    button->SetOnClick(TNotifyEvent::Of([this, name](QObject*) { log << name; }));
    return button;
  }
  // Clicks at (5, 5), near the top-left corner, so the press lands on the button whatever its
  // size.
  static void Click(TControl* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
  }

  QStringList log;
};

TEST_F(ButtonsTest, ButtonsPublishTheirGlyphsButNoColour) {
  auto* speed = new TSpeedButton(form, form);
  auto* bit = new TBitBtn(form, form);
  for (const char* name : {"Glyph", "NumGlyphs", "Down", "GroupIndex", "AllowAllUp", "Flat"})
    EXPECT_TRUE(HasPublishedProp(speed, name)) << name;
  for (const char* name : {"Glyph", "NumGlyphs", "Kind", "Layout", "Cancel", "ModalResult"})
    EXPECT_TRUE(HasPublishedProp(bit, name)) << name;
  EXPECT_FALSE(HasPublishedProp(speed, "Color"));
  EXPECT_FALSE(HasPublishedProp(speed, "TabOrder"));
  EXPECT_FALSE(HasPublishedProp(bit, "Color"));
  EXPECT_EQ(Str(GetPropInfo(bit, "Glyph")->TypeName()), "TBitmap");
}

TEST_F(ButtonsTest, UngroupedSpeedButtonClicksWithoutStayingDown) {
  TSpeedButton* button = MakeSpeedButton(form, 0, "btnSpd");
  ShowActive();
  // With group index 0 the button belongs to no group, so setting Down is expected to leave it up.
  button->SetDown(true);
  EXPECT_FALSE(button->Down());
  Click(button);
  EXPECT_FALSE(button->Down());
  EXPECT_EQ(log, QStringList({"btnSpd"}));
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
  // A press released at (50, 50), outside the button, must not fire OnClick, so the log keeps only
  // the two real clicks.
  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(50, 50));  // released outside
  EXPECT_EQ(log.size(), 2);
  // Speed buttons are expected never to take the keyboard focus.
  EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
}

TEST_F(ButtonsTest, GroupedSpeedButtonsReleaseEachOther) {
  auto* left = new TPanel(form, form);
  auto* right = new TPanel(form, form);
  // The second panel is moved down by 100 so its button does not overlap the first panel's
  // buttons, and a click at (5, 5) reaches the intended one.
  right->SetTop(100);
  TSpeedButton* a = MakeSpeedButton(left, 1, "a");
  TSpeedButton* b = MakeSpeedButton(left, 1, "b");
  TSpeedButton* c = MakeSpeedButton(left, 2, "c");
  TSpeedButton* elsewhere = MakeSpeedButton(right, 1, "elsewhere");
  // Buttons on the first panel are spaced 30 pixels apart so that each click at (5, 5) lands on
  // exactly one of them.
  b->SetLeft(30);
  c->SetLeft(60);
  c->SetDown(true);
  elsewhere->SetDown(true);
  ShowActive();

  // Clicking a puts it down; clicking b then puts b down and releases a, since both share group 1
  // on the same parent.
  Click(a);
  Click(b);
  EXPECT_TRUE(b->Down());
  EXPECT_FALSE(a->Down());
  EXPECT_TRUE(c->Down());          // another group
  EXPECT_TRUE(elsewhere->Down());  // another parent
  Click(b);                        // the last one down stays down, but clicks
  EXPECT_TRUE(b->Down());
  // Raising b in code is refused just like a click, because without AllowAllUp one button of the
  // group must stay down.
  b->SetDown(false);
  EXPECT_TRUE(b->Down());
  EXPECT_EQ(log, QStringList({"a", "b", "b"}));

  // AllowAllUp is set on a but read back from b, so the flag applies to the whole group; a click
  // on the down button then raises it and leaves no button in the group down.
  a->SetAllowAllUp(true);  // shared by the group
  EXPECT_TRUE(b->AllowAllUp());
  Click(b);
  EXPECT_FALSE(b->Down());
  EXPECT_FALSE(a->Down());
}

TEST_F(ButtonsTest, GlyphShowsTheImageOfTheState) {
  struct Row {
    const char* name;
    QImage glyph;
    bool enabled;
    QColor centre;  // invalid: neither of the glyph's colours
  };
  // A 16-pixel-wide glyph holds one image, so when disabled it is drawn greyed and its centre is
  // neither red nor blue; a 32-pixel-wide glyph holds two images, and the second, blue, is shown
  // when disabled.
  const Row rows[] = {
      {"one image, enabled", Glyph({Qt::red}), true, Qt::red},
      {"one image, disabled: greyed", Glyph({Qt::red}), false, QColor()},
      {"two images, enabled", Glyph({Qt::red, Qt::blue}), true, Qt::red},
      {"two images, disabled", Glyph({Qt::red, Qt::blue}), false, Qt::blue},
  };
  ShowActive();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TBitmap bitmap;
    bitmap.SetImage(row.glyph);
    auto* speed = new TSpeedButton(form, form);
    auto* bit = new TBitBtn(form, form);
    // The bit button starts at Left 100 so that the two 40 x 40 buttons do not overlap.
    bit->SetLeft(100);
    for (TControl* button : {static_cast<TControl*>(speed), static_cast<TControl*>(bit)}) {
      button->SetBounds(button->Left(), 0, 40, 40);
      SetPropByPath(button, "Enabled", row.enabled ? "True" : "False");
    }
    speed->SetGlyph(&bitmap);
    bit->SetGlyph(&bitmap);
    EXPECT_EQ(speed->NumGlyphs(), row.glyph.width() / 16);
    EXPECT_EQ(bit->NumGlyphs(), row.glyph.width() / 16);
    // The glyph lies centred at (12, 12); its green ground is not drawn.
    for (QWidget* face : {static_cast<QWidget*>(speed), static_cast<QWidget*>(bit->PushButton())}) {
      // For the bit button the grabbed face is its inner PushButton widget, where the glyph is
      // painted.
      const QImage shown = face->grab().toImage();
      // (20, 20) is the middle of the 40 x 40 face; with the glyph spanning 12 to 27, its 8 x 8
      // square spans 16 to 23 and covers this pixel.
      const QColor centre = shown.pixelColor(20, 20);
      if (row.centre.isValid())
        EXPECT_EQ(centre.name(), row.centre.name());
      else
        EXPECT_TRUE(centre != QColor(Qt::red) && centre != QColor(Qt::blue)) << Str(centre.name());
      // Pixel (13, 13) lies on the glyph's green ground, 12 to 15, so it must show the button face
      // instead of green, proving that the transparent colour is masked out.
      EXPECT_NE(shown.pixelColor(13, 13), QColor(Qt::green));
    }
  }
}

// Each kind sets caption, ModalResult, Default and Cancel together; bkNo is expected to act as
// Cancel, and bkClose carries no modal result.
TEST_F(ButtonsTest, KindGivesCaptionModalResultAndRole) {
  struct Row {
    const char* name;
    TBitBtnKind kind;
    const char* caption;
    TModalResult result;
    bool isDefault, isCancel;
    QStyle::StandardPixmap image;
  };
  const Row rows[] = {
      {"ok", bkOK, "OK", mrOk, true, false, QStyle::SP_DialogOkButton},
      {"cancel", bkCancel, "Cancel", mrCancel, false, true, QStyle::SP_DialogCancelButton},
      {"no", bkNo, "&No", mrNo, false, true, QStyle::SP_DialogNoButton},
      {"close", bkClose, "&Close", mrNone, false, false, QStyle::SP_DialogCloseButton},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto* button = new TBitBtn(form, form);
    // Kind is set as an ordinal property value looked up by name instead of through SetKind.
    SetOrdPropByName(button, "Kind", row.kind);
    EXPECT_EQ(Str(button->Caption()), row.caption);
    EXPECT_EQ(button->ModalResult(), row.result);
    EXPECT_EQ(button->Default(), row.isDefault);
    EXPECT_EQ(button->Cancel(), row.isCancel);
    EXPECT_EQ(button->Kind(), row.kind);
    // Without a glyph of its own the button shows the style's image for the kind.
    EXPECT_EQ(button->ShownGlyph().isNull(), button->style()->standardIcon(row.image).isNull());
    // Moving the modal result away from the kind's own value is expected to turn the kind into
    // bkCustom.
    button->SetModalResult(mrIgnore);
    EXPECT_EQ(button->Kind(), bkCustom);
  }
}

TEST_F(ButtonsTest, EscAndEnterPressTheCancelAndDefaultButtonsOfAModalForm) {
  struct Row {
    const char* name;
    Qt::Key key;
    TModalResult result;
  };
  // Escape should press the Cancel button, abort with mrAbort, and Return the Default one; bkYes
  // is expected to make yes the default button with mrYes.
  const Row rows[] = {{"escape", Qt::Key_Escape, mrAbort}, {"enter", Qt::Key_Return, mrYes}};
  auto* edit = new TEdit(form, form);
  auto* yes = new TBitBtn(form, form);
  yes->SetKind(bkYes);
  auto* abort = new TBitBtn(form, form);
  abort->SetCancel(true);
  abort->SetModalResult(mrAbort);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Within this scope ShowModal passes the form to the AnswerForm callback, which shows and
    // activates it and then presses the row's key in the edit.
    ScopedScriptedDialogs dialogs;
    dialogs->AnswerForm([&](TCustomForm& shown) {
      shown.show();
      QApplication::setActiveWindow(&shown);
      EXPECT_TRUE(QTest::qWaitForWindowActive(&shown));
      // The focus sits in the edit and not on a button, so the key reaches the form's Cancel and
      // Default handling instead of clicking a focused button.
      edit->SetFocus();
      EXPECT_TRUE(QTest::qWaitFor([&] { return edit->Focused(); }, 2000));
      QTest::keyClick(edit->LineEdit(), row.key);
      return mrNone;  // the result is what the button set
    });
    // ShowModal returns the result set by the pressed button, not the mrNone returned by the
    // callback.
    EXPECT_EQ(form->ShowModal(), row.result);
  }
}

TEST_F(ButtonsTest, CloseKindClosesTheFormInsteadOfClicking) {
  auto* close = new TBitBtn(form, form);
  close->SetKind(bkClose);
  close->SetOnClick(TNotifyEvent::Of([this](QObject*) { log << "click"; }));
  ShowActive();
  // The click is sent to the inner PushButton, the widget that receives mouse input for a TBitBtn.
  QTest::mouseClick(close->PushButton(), Qt::LeftButton);
  // A bkClose button is expected to close the form and not to run OnClick.
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(log.isEmpty());
}

}  // namespace
}  // namespace qm
