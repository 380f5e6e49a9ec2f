// The glyph check box: its three images, the way clicks, Space and the accelerator move its
// state, the pictures it draws, and the properties by which forms find it.
#include "controls/BtChkBox.h"

#include "language/CodeConverter.h"
#include "platform/widgets/Forms.h"
#include "platform/widgets/Properties.h"

#include "tests/language/LanguageTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

namespace qm {
namespace {

// A point inside the tick of the checked image (grey in the grayed one, white when unchecked).
constexpr QPoint kTick(9, 6);
// Pixel colours the drawn images are compared against exactly; kSilver is the inside of the grayed
// image.
const QColor kBlack(0, 0, 0), kGrey(128, 128, 128), kWhite(255, 255, 255),
    kSilver(192, 192, 192);

class BtChkBoxTest : public testing::Test {
 protected:
  // A white 97 x 17 box makes every pixel that is not part of the image or caption white, which
  // the drawing tests rely on.
  void SetUp() override {
    form = CreateForm<TForm>(nullptr);
    form->SetBounds(0, 0, 300, 200);
    box = new TBitCheckBox(form, form);
    box->SetBounds(10, 10, 97, 17);
    box->SetColor(clWhite);
    // The ampersand makes C the accelerator the Alt+C test presses.
    box->SetCaption(QStringLiteral("完成后&C通知"));
  }
  void TearDown() override { form->Free(); }
  // Keyboard and focus tests need the form shown and active, or key clicks reach no focused
  // widget.
  void Activate() {
    form->show();
    QApplication::setActiveWindow(form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  }
  // The box as drawn.
  QImage Drawn() const { return box->grab().toImage(); }
  TForm* form = nullptr;
  TBitCheckBox* box = nullptr;
};

TEST_F(BtChkBoxTest, TheModuleImagesAreRealPictures) {
  struct Row {
    const char* name;
    QColor tick, inside;
  };
  // Each image is 19 x 14 with the transparent colour (128, 128, 0); the rows differ only at the
  // tick point and at (6, 3) inside the box.
  const Row rows[] = {{"UNCHECKED", kWhite, kWhite},
                      {"CHECKED", kBlack, kWhite},
                      {"GRAYED", kGrey, kSilver}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TBitmap bitmap;
    ASSERT_TRUE(LoadCheckBoxImage(&bitmap, QString::fromLatin1(row.name)));
    EXPECT_EQ(QSize(bitmap.Width(), bitmap.Height()), QSize(19, 14));
    EXPECT_EQ(bitmap.Image().pixelColor(kTick), row.tick);
    EXPECT_EQ(bitmap.Image().pixelColor(6, 3), row.inside);
    EXPECT_EQ(bitmap.Image().pixelColor(3, 0), kGrey) << "the box's sunken frame";
    EXPECT_EQ(bitmap.TransparentColor(), QColor(128, 128, 0));
  }
  TBitmap none;
  // The image names are matched with their case: the lower-case name finds nothing.
  EXPECT_FALSE(LoadCheckBoxImage(&none, QStringLiteral("checked")));
}

TEST_F(BtChkBoxTest, DrawsTheImageOfItsStateBesideTheCaption) {
  struct Row {
    TCheckBoxState state;
    TAlignment alignment;
    int imageLeft;
    QColor tick;
  };
  const Row rows[] = {{cbUnchecked, taRightJustify, 0, kWhite},
                      {cbChecked, taRightJustify, 0, kBlack},
                      {cbGrayed, taRightJustify, 0, kGrey},
                      {cbChecked, taLeftJustify, 97 - 19, kBlack}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.state << " " << row.alignment);
    box->SetState(row.state);
    box->SetAlignment(row.alignment);
    const QImage image = Drawn();
    // The 14-pixel image is centred in the 17-pixel box: (17 - 14) / 2 = 1 pixel from the top.
    const int top = (17 - 14) / 2;
    EXPECT_EQ(image.pixelColor(QPoint(row.imageLeft, top) + kTick), row.tick);
    EXPECT_EQ(image.pixelColor(row.imageLeft + 1, top + 13), kWhite)
        << "the transparent colour shows the box's colour";
    const QRect text = box->TextRect();
    // Right-justified captions start after the 19-pixel image plus a 4-pixel gap, at x = 23;
    // left-justified ones start at x = 1, with the image moved to 97 - 19 = 78.
    EXPECT_EQ(text.left(), row.alignment == taRightJustify ? 19 + 4 : 1);
    bool inked = false;
    for (int x = text.left(); x <= text.right(); ++x)
      for (int y = text.top(); y <= text.bottom(); ++y) inked |= image.pixelColor(x, y) != kWhite;
    EXPECT_TRUE(inked) << "the caption is drawn";
  }
}

TEST_F(BtChkBoxTest, ADisabledBoxShowsTheSecondImageWhenItHasOne) {
  // A 38 x 14 glyph holds two 19-pixel images side by side: red marks the first at x = 5 and blue
  // marks the second at x = 24.
  QImage pair(38, 14, QImage::Format_RGB32);
  pair.fill(QColor(128, 128, 0));
  pair.setPixelColor(QPoint(5, 5), Qt::red);
  pair.setPixelColor(QPoint(19 + 5, 5), Qt::blue);
  TBitmap glyph;
  glyph.SetImage(pair);
  box->SetCheckedGlyph(&glyph);
  EXPECT_EQ(box->CheckedNumGlyphs(), 2);
  box->SetChecked(true);
  // x = 5 inside the image and y = 1 + 5 after the one-pixel centring offset.
  const QPoint at(5, (17 - 14) / 2 + 5);
  EXPECT_EQ(Drawn().pixelColor(at), QColor(Qt::red));
  box->SetEnabled(false);
  EXPECT_EQ(Drawn().pixelColor(at), QColor(Qt::blue));
  box->SetState(cbUnchecked);  // one image: the same picture as when enabled
  EXPECT_EQ(Drawn().pixelColor(QPoint(0, (17 - 14) / 2) + kTick), kWhite);
}

TEST_F(BtChkBoxTest, AssignedImagesSetTheirNumberOfImages) {
  // Each bitmap is given to the box and destroyed at the end of the statement, so only the box's
  // own state is checked afterwards.
  const auto sized = [](int w, int h) {
    auto* b = new TBitmap;
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::gray);
    b->SetImage(image);
    return std::unique_ptr<TBitmap>(b);
  };
  box->SetGrayedGlyph(sized(38, 14).get());
  EXPECT_EQ(box->GrayedNumGlyphs(), 2);
  box->SetGrayedGlyph(sized(19, 14).get());
  EXPECT_EQ(box->GrayedNumGlyphs(), 2) << "not a whole multiple: kept";
  box->SetGrayedGlyph(sized(42, 14).get());
  EXPECT_EQ(box->GrayedNumGlyphs(), 2) << "three images are more than a box uses";
  box->SetGrayedGlyph(sized(14, 14).get());
  EXPECT_EQ(box->GrayedNumGlyphs(), 1);
  // A set count is held within 1 .. 2: 0 gives 1 and 5 gives 2.
  box->SetGrayedNumGlyphs(0);
  EXPECT_EQ(box->GrayedNumGlyphs(), 1);
  box->SetGrayedNumGlyphs(5);
  EXPECT_EQ(box->GrayedNumGlyphs(), 2);
  // Assigning no bitmap brings back the box's stock grayed image, whose tick is grey.
  box->SetGrayedGlyph(nullptr);
  EXPECT_EQ(box->GrayedGlyph()->Image().pixelColor(kTick), kGrey) << "the module's image again";
}

TEST_F(BtChkBoxTest, ClicksRunThroughTheStates) {
  Activate();
  struct Row {
    bool allowGrayed;
    std::vector<TCheckBoxState> states;
  };
  // With AllowGrayed the clicks run unchecked, grayed, checked, unchecked. Without it they only
  // toggle between unchecked and checked.
  const Row rows[] = {{true, {cbGrayed, cbChecked, cbUnchecked}},
                      {false, {cbChecked, cbUnchecked, cbChecked}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.allowGrayed);
    box->SetState(cbUnchecked);
    box->SetAllowGrayed(row.allowGrayed);
    std::vector<TCheckBoxState> seen;
    box->SetOnClick(TNotifyEvent::Of([&](QObject*) { seen.push_back(box->State()); }));
    for (std::size_t i = 0; i < row.states.size(); ++i)
      QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 8));
    EXPECT_EQ(seen, row.states) << "OnClick runs after the state moved";
  }
  EXPECT_TRUE(box->Focused()) << "a click focuses the box";
  // The second row ends on its third click, which checks the box.
  EXPECT_TRUE(box->Checked());
}

TEST_F(BtChkBoxTest, SpaceClicksTheAcceleratorOnlyAdvances) {
  Activate();
  auto* other = new TBitCheckBox(form, form);
  other->SetBounds(10, 40, 97, 17);
  other->SetFocus();
  int clicks = 0;
  box->SetOnClick(TNotifyEvent::Of([&](QObject*) { ++clicks; }));
  // The key goes to the focused other box, so the accelerator has to find this box through the
  // form.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::AltModifier);
  EXPECT_TRUE(box->Focused()) << "the accelerator focuses the box";
  EXPECT_EQ(box->State(), cbChecked);
  EXPECT_EQ(clicks, 0) << "the accelerator fires no OnClick";
  // Space goes back from checked to unchecked and, unlike the accelerator, runs OnClick.
  QTest::keyClick(box, Qt::Key_Space);
  EXPECT_EQ(box->State(), cbUnchecked);
  EXPECT_EQ(clicks, 1);
  box->SetEnabled(false);
  QTest::keyClick(other, Qt::Key_C, Qt::AltModifier);
  EXPECT_EQ(box->State(), cbUnchecked) << "a disabled box takes no accelerator";
}

TEST_F(BtChkBoxTest, PressAndReleaseClicksLikeTheMouse) {
  int clicks = 0;
  box->SetOnClick(TNotifyEvent::Of([&](QObject*) { ++clicks; }));
  PressAndRelease(box, QPoint(5, 8));
  EXPECT_TRUE(box->Checked());
  EXPECT_EQ(clicks, 1);
  // x = 500 is far outside the 97-pixel box, so the release does not count as a click.
  PressAndRelease(box, QPoint(500, 8));  // released outside: no click
  EXPECT_EQ(clicks, 1);
}

TEST_F(BtChkBoxTest, TheConverterTurnsItsCaptionAndFont) {
  test::Installation installation(test::CodePages{QStringLiteral("936"), QStringLiteral("950")});
  TCodeConverter converter(nullptr);
  // The converter's mode is checked first, so a wrong installation fails here and not on the
  // caption.
  ASSERT_EQ(converter.UIConvertMode, 2);
  box->SetChecked(true);
  converter.ConvertForm(form);
  EXPECT_EQ(box->Caption(), QStringLiteral("完成後&C通知"));
  EXPECT_EQ(box->Font()->Name(), QStringLiteral("SimSun"));
  EXPECT_EQ(box->Font()->Charset(), CHINESEBIG5_CHARSET);
  // The conversion changes the texts and the font but keeps the check state.
  EXPECT_TRUE(box->Checked());
}

TEST_F(BtChkBoxTest, PublishesWhatFormsAndSchemesFindItBy) {
  struct Row {
    const char* name;
    TTypeKind kind;
    const char* type;
  };
  const Row rows[] = {{"Checked", TTypeKind::tkEnumeration, "Boolean"},
                      {"State", TTypeKind::tkEnumeration, "TCheckBoxState"},
                      {"AllowGrayed", TTypeKind::tkEnumeration, "Boolean"},
                      {"Alignment", TTypeKind::tkEnumeration, "TAlignment"},
                      {"Caption", TTypeKind::tkLString, ""},
                      {"Font", TTypeKind::tkClass, "TFont"},
                      {"CheckedGlyph", TTypeKind::tkClass, "TBitmap"},
                      {"UncheckedNumGlyphs", TTypeKind::tkInteger, ""},
                      {"OnClick", TTypeKind::tkMethod, ""}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Names are looked up in lower case, so the lookup ignores case. Rows with an empty type check
    // only the kind.
    const auto info = GetPropInfo(box, QString::fromLatin1(row.name).toLower());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Kind(), row.kind);
    if (*row.type) {
      EXPECT_EQ(info->TypeName().compare(row.type, Qt::CaseInsensitive), 0);
    }
  }
  // Checked and State are two views of one value: writing either one changes what the other reads.
  SetPropText(box, *GetPropInfo(box, "Checked"), "True");
  EXPECT_EQ(box->State(), cbChecked);
  EXPECT_EQ(GetPropText(box, *GetPropInfo(box, "checked")), "True");
  SetPropText(box, *GetPropInfo(box, "State"), "cbGrayed");
  EXPECT_FALSE(box->Checked());
  EXPECT_EQ(GetPropText(box, *GetPropInfo(box, "Checked")), "False");
}

}  // namespace
}  // namespace qm
