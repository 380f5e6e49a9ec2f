/*
 * Tests that a TTabSet inside a form keeps its TabIndex, the index shown by its strip widget and
 * its Tabs string list in step. The fixture fills the list with three CRLF-separated names. Its
 * OnChange handler records each requested index and the index current while it runs, then allows
 * or vetoes the change through allowChange. An OnClick handler counts clicks. The tests change the
 * tab through SetTabIndex, through real mouse clicks on the strip, and by replacing or clearing
 * the string list.
 */
#include "platform/widgets/Tabs.h"

#include "platform/Errors.h"
#include "platform/widgets/Forms.h"
#include "platform/widgets/Properties.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <vector>

namespace qm {
namespace {

class TabSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = CreateForm<TForm>(nullptr);
    tabs = new TTabSet(form, form);
    tabs->SetBounds(0, 0, 300, 24);
    tabs->Tabs()->SetText("Sales\r\nPurchases\r\nStock\r\n");
    // The handler runs before the index moves, so seenIndex records the previous index. Setting
    // allow to false leaves both TabIndex and the strip where they were.
    tabs->SetOnChange(TTabChangeEvent::Of([this](QObject*, int newTab, bool& allow) {
      asked.push_back(newTab);
      seenIndex.push_back(tabs->TabIndex());
      allow = allowChange;
    }));
    tabs->SetOnClick(TNotifyEvent::Of([this](QObject*) { ++clicks; }));
  }
  void TearDown() override { form->Free(); }
  QStringList StripTexts() const {
    QStringList texts;
    for (int i = 0; i < tabs->Strip()->count(); ++i) texts << tabs->Strip()->tabText(i);
    return texts;
  }

  TForm* form = nullptr;
  TTabSet* tabs = nullptr;
  std::vector<int> asked;
  std::vector<int> seenIndex;
  bool allowChange = true;
  int clicks = 0;
};

TEST_F(TabSetTest, TabIndexAsksOnChangeFirstAndClicksAfter) {
  EXPECT_EQ(StripTexts(), QStringList({"Sales", "Purchases", "Stock"}));
  tabs->SetTabIndex(2);
  EXPECT_EQ(asked, std::vector<int>({2}));
  EXPECT_EQ(seenIndex, std::vector<int>({-1}));  // the handler sees the old index
  EXPECT_EQ(tabs->TabIndex(), 2);
  EXPECT_EQ(tabs->Strip()->currentIndex(), 2);
  EXPECT_EQ(clicks, 1);
  allowChange = false;
  tabs->SetTabIndex(0);
  EXPECT_EQ(tabs->TabIndex(), 2);
  EXPECT_EQ(clicks, 1);
  // Index 3 is one past the last of three tabs and throws. A negative index other than -1 is
  // refused when it is set by property path.
  EXPECT_THROW(tabs->SetTabIndex(3), EInvalidOperation);
  EXPECT_FALSE(TrySetPropByPath(tabs, "TabIndex", "-2"));
}

TEST_F(TabSetTest, ClickingATabAsksBeforeChanging) {
  tabs->SetTabIndex(0);
  form->show();
  QApplication::setActiveWindow(form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  TabStrip* strip = tabs->Strip();
  allowChange = false;
  // The click lands on the centre of tab 1; with the change vetoed, neither TabIndex nor the strip
  // may move.
  QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(1).center());
  EXPECT_EQ(tabs->TabIndex(), 0);
  EXPECT_EQ(strip->currentIndex(), 0);
  allowChange = true;
  QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(1).center());
  // The initial SetTabIndex(0) asks with 0, and the vetoed and the allowed click each ask with 1.
  // Only changes that went through count as clicks: SetTabIndex(0) and the allowed click make 2.
  EXPECT_EQ(asked, std::vector<int>({0, 1, 1}));
  EXPECT_EQ(tabs->TabIndex(), 1);
  EXPECT_EQ(strip->currentIndex(), 1);
  EXPECT_EQ(clicks, 2);
}

TEST_F(TabSetTest, ReplacingTheTabTextsKeepsAValidIndex) {
  tabs->SetTabIndex(1);
  // A conversion replaces the whole list at once.
  tabs->Tabs()->SetText("銷售\r\n採購\r\n庫存\r\n");
  EXPECT_EQ(tabs->TabIndex(), 1);
  EXPECT_EQ(StripTexts(), QStringList({"銷售", "採購", "庫存"}));
  EXPECT_EQ(tabs->Strip()->currentIndex(), 1);
  // With a one-item list, index 1 is out of range and the index falls back to 0. An empty list
  // gives -1 and leaves the strip with no tabs.
  tabs->Tabs()->SetText("Only");
  EXPECT_EQ(tabs->TabIndex(), 0);
  tabs->Tabs()->Clear();
  EXPECT_EQ(tabs->TabIndex(), -1);
  EXPECT_EQ(tabs->Strip()->count(), 0);
  EXPECT_EQ(GetPropInfo(tabs, "Tabs")->TypeName(), "TStrings");
}

}  // namespace
}  // namespace qm
