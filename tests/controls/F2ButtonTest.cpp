// Numbered-image buttons and lookup buttons: images by number, placement beside the bound
// control, one button per control, and the lookup request a click sends to the form.
#include "controls/F2Button.h"
#include "controls/ExtPage.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/Forms.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

namespace qm {
namespace {

// A form that records the lookup requests it receives.
class LookupForm : public TForm {
 public:
  explicit LookupForm(TComponent* owner) : TForm(owner) {}
  std::vector<QObject*> requests;

 protected:
  // Records the request's LParam, which carries the control to look up, then passes the message on
  // to normal handling.
  void WndProc(TMessage& message) override {
    if (message.Msg == WM_LOOKUP_REQUEST)
      requests.push_back(reinterpret_cast<QObject*>(message.LParam));
    TForm::WndProc(message);
  }
};

class F2ButtonTest : public testing::Test {
 protected:
  void SetUp() override {
    form = CreateForm<LookupForm>(nullptr);
    form->SetBounds(0, 0, 300, 200);
    edit = new TEdit(form, form);
    edit->SetBounds(87, 15, 65, 21);
  }
  void TearDown() override { form->Free(); }
  LookupForm* form = nullptr;
  TEdit* edit = nullptr;
};

TEST_F(F2ButtonTest, LoadsImagesByNumberAndShowsTheNumberWithoutOne) {
  TGSpeedButton button(nullptr, form);
  struct Row {
    int index;
    int numGlyphs;
    const char* caption;
  };
  // Image 8 loads as one image and 4 as two. Number 0, 500, or 12 loads nothing and shows the
  // number as the caption instead.
  const Row rows[] = {{8, 1, ""}, {4, 2, ""}, {0, 2, "0"}, {500, 2, "500"}, {12, 2, "12"}};
  for (const Row& r : rows) {
    button.SetGlyphIndex(r.index);
    EXPECT_EQ(button.GlyphIndex(), r.index);
    EXPECT_EQ(button.Caption(), r.caption) << r.index;
    EXPECT_EQ(button.NumGlyphs(), r.numGlyphs) << r.index;
  }
  // After the last row (12) the glyph is empty.
  EXPECT_TRUE(button.Glyph()->Empty()) << "0 and numbers beyond the library remove the image";
  button.SetCaption("kept");
  // Setting the number the button already has changes nothing, not even the caption set by hand.
  button.SetGlyphIndex(12);  // the number it has: nothing happens
  EXPECT_EQ(button.Caption(), "kept");
}

TEST_F(F2ButtonTest, SitsSquareRightOfItsControl) {
  auto* button = new TF2Button(form, form);
  EXPECT_EQ(button->GlyphIndex(), 8);
  EXPECT_TRUE(button->Flat());
  button->SetF2Control(edit);
  // The default gap of 2 puts the button at 87 + 65 + 2 = 154. It is square and as high as the
  // edit: 21 x 21.
  EXPECT_EQ(button->geometry(), QRect(87 + 65 + 2, 15, 21, 21));
  button->SetGap(5);
  EXPECT_EQ(button->Left(), 87 + 65 + 5);
  button->SetAutoAlign(false);
  // With AutoAlign off, the button keeps the bounds it was given through later gap changes.
  button->SetBounds(1, 2, 30, 30);
  button->SetGap(9);
  EXPECT_EQ(button->geometry(), QRect(1, 2, 30, 30));
}

TEST_F(F2ButtonTest, RefusesASecondButtonForTheSameControl) {
  ScopedScriptedDialogs dialogs;
  auto* panel = new TPanel(form, form);
  auto* inner = new TEdit(form, panel);
  auto* first = new TF2Button(panel, panel);
  auto* second = new TF2Button(panel, panel);
  first->SetF2Control(inner);
  second->SetF2Control(inner);
  // The second button is refused and left unbound.
  EXPECT_EQ(second->F2Control(), nullptr);
  ASSERT_EQ(dialogs->Messages().size(), 1u);
  EXPECT_EQ(dialogs->Messages()[0].Text, "不能同时有两个 F2Button 指到同一个 Edit.");
}

TEST_F(F2ButtonTest, AClickFocusesTheControlAndRequestsItsLookup) {
  auto* button = new TF2Button(form, form);
  button->SetF2Control(edit);
  int clicks = 0;
  button->SetOnClick(TNotifyEvent::Of([&](QObject*) { ++clicks; }));
  form->show();
  QApplication::setActiveWindow(form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  button->Click();
  // The request is posted, not sent, so it arrives only once the event queue is run.
  EXPECT_TRUE(form->requests.empty()) << "posted, not called";
  ProcessMessages();
  EXPECT_EQ(form->requests, std::vector<QObject*>{edit});
  edit->SetEnabled(false);
  button->Click();
  ProcessMessages();
  EXPECT_EQ(clicks, 2);
  // A disabled edit gets no lookup request, but OnClick still runs: two clicks, one request.
  EXPECT_EQ(form->requests.size(), 1u) << "a disabled control gets only OnClick";
}

TEST_F(F2ButtonTest, FollowsItsControlUntilUnbound) {
  auto* button = new TF2Button(form, form);
  button->SetF2Control(edit);
  form->show();
  edit->SetBounds(20, 40, 80, 25);
  // The button follows a moved and resized edit: 20 + 80 + 2 = 102 and 25 x 25.
  EXPECT_EQ(button->geometry(), QRect(20 + 80 + 2, 40, 25, 25));
  auto* other = new TEdit(form, form);
  button->SetF2Control(other);
  // After the button is rebound, moving the old edit must not move the button.
  edit->SetBounds(0, 0, 50, 21);
  EXPECT_EQ(button->geometry(), QRect(other->Left() + other->Width() + 2, other->Top(), 21, 21))
      << "the old control is no longer watched";
}

TEST_F(F2ButtonTest, AFreedControlLeavesOnlyTheClick) {
  auto* button = new TF2Button(form, form);
  button->SetF2Control(edit);
  int clicks = 0;
  button->SetOnClick(TNotifyEvent::Of([&](QObject*) { ++clicks; }));
  // Deleting the bound control unbinds the button, and after that Click and Realign must not touch
  // it.
  delete edit;
  EXPECT_EQ(button->F2Control(), nullptr);
  button->Click();
  button->Realign();
  ProcessMessages();
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(form->requests.empty());
}

TEST_F(F2ButtonTest, AFormFreedWhileItsRequestWaitsIsNotReached) {
  // The button sits on another form than its control.
  auto* other = CreateForm<LookupForm>(nullptr);
  auto* button = new TF2Button(other, other);
  button->SetF2Control(edit);
  form->show();
  QApplication::setActiveWindow(form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  button->Click();
  // The edit dies with its form while the request is still queued, so delivering the queue must
  // reach nothing.
  form->Free();  // with the control, before the request is delivered
  // A fresh form keeps TearDown's Free valid.
  form = CreateForm<LookupForm>(nullptr);  // for TearDown
  ProcessMessages();
  EXPECT_EQ(button->F2Control(), nullptr);
  button->Click();  // nothing left to ask
  ProcessMessages();
  other->Free();
}

TEST_F(F2ButtonTest, PageTabsShowTheCaptionsOfVisiblePages) {
  auto* pages = new TExtPageControl(form, form);
  for (const char* caption : {"一", "二", "三"}) {
    auto* sheet = new TTabSheet(form, pages);
    sheet->SetCaption(QString::fromUtf8(caption));
  }
  pages->Pages(1)->SetTabVisible(false);
  // With page 1 hidden, tab 1 is the third sheet: tab numbers count visible pages only.
  EXPECT_EQ(pages->TabPage(1)->Caption(), "三");
  std::vector<int> drawn;
  pages->SetOnDrawTab(TDrawTabEvent::Of([&](QObject*, int tab, const QRect&, bool) {
    drawn.push_back(tab);
  }));
  form->show();
  // Grabbing paints the control, which is what makes it call OnDrawTab.
  pages->grab();
  EXPECT_FALSE(drawn.empty()) << "the handler draws the tabs";
}

}  // namespace
}  // namespace qm
