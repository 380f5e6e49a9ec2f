// The radio group: buttons built from its text list, arranged in columns, ItemIndex and the
// clicks that reach the group, and its conversion as a form's component.
#include "controls/QmRadioGroup.h"

#include "language/CodeConverter.h"
#include "language/LanguageController.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/Properties.h"
#include "tests/language/LanguageTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QRadioButton>
#include <QTest>

namespace qm {
namespace {

// A group whose buttons the user cannot change.
class TLockedGroup : public TQmRadioGroup {
 public:
  using TQmRadioGroup::TQmRadioGroup;
  // The group refuses every change the user tries, which the click and Space checks below use.
  bool AllowUserChange() override { return false; }
};

class QmRadioGroupTest : public testing::Test {
 protected:
  void SetUp() override {
    form = CreateForm<TForm>(nullptr);
    form->SetBounds(0, 0, 400, 300);
    group = Make<TQmRadioGroup>();
  }
  void TearDown() override { form->Free(); }
  template <class G>
  G* Make() {
    auto* g = new G(form, form);
    g->SetBounds(10, 10, 200, 100);
    // CRLF-separated text gives three items, so three buttons.
    g->Items()->SetText(QStringLiteral("一\r\n二\r\n三"));
    return g;
  }
  void Activate() {
    form->show();
    QApplication::setActiveWindow(form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  }
  static QStringList Captions(const TQmRadioGroup* g) {
    QStringList out;
    for (int i = 0; i < g->ButtonCount(); ++i) out << g->Buttons(i)->Caption();
    return out;
  }
  TForm* form = nullptr;
  TQmRadioGroup* group = nullptr;
};

TEST_F(QmRadioGroupTest, ArrangesItsButtonsInColumns) {
  // Tries font heights from -8 to -20 until a line is 13 pixels high, so the pixel layout below
  // comes out as expected.
  for (int h = -8; h >= -20 && QFontMetrics(group->font()).height() != 13; --h)
    group->Font()->SetHeight(h);
  ASSERT_EQ(QFontMetrics(group->font()).height(), 13) << "no font 13 pixels high";
  group->Items()->SetText(QStringLiteral("1\r\n2\r\n3\r\n4\r\n5"));
  group->SetColumns(2);
  ASSERT_EQ(group->ButtonCount(), 5);
  // 3 rows; 95 x 27 buttons; 82 usable pixels leave 1 over, so the top margin is 14.
  EXPECT_EQ(group->Buttons(0)->geometry(), QRect(8, 14, 95, 27));
  EXPECT_EQ(group->Buttons(2)->geometry(), QRect(8, 14 + 2 * 27, 95, 27));
  // The second column starts right after the first: 8 + 95 = 103.
  EXPECT_EQ(group->Buttons(3)->geometry(), QRect(103, 14, 95, 27));
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(group->Buttons(i)->Visible()) << i;
  group->SetColumns(40);
  // Columns is held within 1 .. 16: 40 gives 16 and 0 gives 1.
  EXPECT_EQ(group->Columns(), 16);
  group->SetColumns(0);
  EXPECT_EQ(group->Columns(), 1);
  // one column of 5 rows of 16 pixels; 2 pixels over: the top margin is 15
  EXPECT_EQ(group->Buttons(4)->geometry().topLeft(), QPoint(8, 15 + 4 * 16));
  group->SetBounds(10, 10, 300, 100);
  // One column fills the new inner width: 300 - 10 = 290.
  EXPECT_EQ(group->Buttons(0)->Width(), 290) << "a new size arranges again";
}

TEST_F(QmRadioGroupTest, ItemIndexChecksOneButtonAndIsClamped) {
  group->SetItemIndex(10);
  // ItemIndex is clamped to -1 .. count - 1: 10 gives 2 with three items, and -7 gives -1 with
  // nothing checked.
  EXPECT_EQ(group->ItemIndex(), 2);
  EXPECT_TRUE(group->Buttons(2)->Checked());
  group->SetItemIndex(0);
  EXPECT_TRUE(group->Buttons(0)->Checked());
  EXPECT_FALSE(group->Buttons(2)->Checked());
  group->SetItemIndex(-7);
  EXPECT_EQ(group->ItemIndex(), -1);
  EXPECT_FALSE(group->Buttons(0)->Checked());
}

TEST_F(QmRadioGroupTest, ANewListRebuildsTheButtonsAndKeepsTheIndexInRange) {
  group->SetItemIndex(2);
  int clicks = 0;
  group->SetOnClick(TNotifyEvent::Of([&](QObject*) { ++clicks; }));
  group->Items()->SetText(QStringLiteral("甲\r\n乙"));
  EXPECT_EQ(Captions(group), QStringList({"甲", "乙"}));
  // Shrinking the list to two items lowers index 2 to 1 without running OnClick.
  EXPECT_EQ(group->ItemIndex(), 1) << "lowered to the last item";
  EXPECT_TRUE(group->Buttons(1)->Checked());
  EXPECT_EQ(clicks, 0) << "the group's own checking is no click";
  group->Items()->Add(QStringLiteral("丙"));
  EXPECT_EQ(Captions(group), QStringList({"甲", "乙", "丙"}));
  EXPECT_EQ(group->ItemIndex(), 1);
  group->Items()->Clear();
  EXPECT_EQ(group->ButtonCount(), 0);
  // An empty list has no buttons and index -1.
  EXPECT_EQ(group->ItemIndex(), -1);
}

TEST_F(QmRadioGroupTest, AClickedButtonBecomesTheItemIndex) {
  Activate();
  std::vector<int> seen;
  group->SetOnClick(TNotifyEvent::Of([&](QObject*) { seen.push_back(group->ItemIndex()); }));
  QTest::mouseClick(group->Buttons(1)->RadioButton(), Qt::LeftButton, {}, QPoint(6, 8));
  QTest::mouseClick(group->Buttons(2)->RadioButton(), Qt::LeftButton, {}, QPoint(6, 8));
  // The index is stored before OnClick runs, so the handler reads 1 and then 2.
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  EXPECT_FALSE(group->Buttons(1)->Checked());

  auto* locked = Make<TLockedGroup>();
  locked->SetBounds(10, 150, 200, 100);
  locked->SetItemIndex(0);
  QTest::mouseClick(locked->Buttons(1)->RadioButton(), Qt::LeftButton, {}, QPoint(6, 8));
  // The locked group keeps index 0 and leaves the clicked button unchecked.
  EXPECT_EQ(locked->ItemIndex(), 0) << "the group forbids the user's change";
  EXPECT_FALSE(locked->Buttons(1)->Checked());
  locked->Buttons(0)->SetFocus();
  QChar space(u' ');
  locked->Buttons(0)->KeyPress(space);
  // The button swallows Space by turning the key into a null character.
  EXPECT_TRUE(space.isNull()) << "Space is swallowed";
}

TEST_F(QmRadioGroupTest, ButtonKeysReachTheGroupsHandlers) {
  std::vector<int> keys;
  group->SetOnKeyDown(TKeyEvent::Of([&](QObject*, int& key, TShiftState) {
    keys.push_back(key);
  }));
  int key = Qt::Key_F2;
  // A key pressed on a button reaches the group's OnKeyDown.
  group->Buttons(0)->KeyDown(key, {});
  EXPECT_EQ(keys, std::vector<int>{Qt::Key_F2});
}

TEST_F(QmRadioGroupTest, EnablingTheGroupEnablesItsButtons) {
  group->SetEnabled(false);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(group->Buttons(i)->Enabled()) << i;
  group->Items()->Add(QStringLiteral("四"));
  // A button added while the group is disabled starts disabled and follows the group when it is
  // enabled again.
  EXPECT_FALSE(group->Buttons(3)->Enabled()) << "a new button takes the group's state";
  group->SetEnabled(true);
  EXPECT_TRUE(group->Buttons(3)->Enabled());
}

TEST_F(QmRadioGroupTest, TheConverterTurnsItsItemsAndButtonsToBig5) {
  test::Installation installation(test::CodePages{QStringLiteral("936"), QStringLiteral("950")});
  group->Items()->SetText(QStringLiteral("单据\r\n资料"));
  group->SetItemIndex(1);
  group->SetCaption(QStringLiteral("转换方式"));
  TCodeConverter converter(nullptr);
  ASSERT_EQ(converter.UIConvertMode, 2);
  converter.ConvertForm(form);
  // The items, the button captions and the group caption are all converted, while the checked
  // index survives.
  EXPECT_EQ(group->Items()->Lines(), QStringList({"單據", "資料"}));
  EXPECT_EQ(Captions(group), QStringList({"單據", "資料"}));
  EXPECT_EQ(group->ItemIndex(), 1);
  EXPECT_EQ(GetStrPropByName(group, QStringLiteral("Caption")), QStringLiteral("轉換方式"));
  EXPECT_EQ(group->Font()->Charset(), CHINESEBIG5_CHARSET);
}

TEST_F(QmRadioGroupTest, ALanguagePackageReplacesItsTexts) {
  test::Installation installation(test::CodePages{QStringLiteral("936")});
  installation.WritePackage(QStringLiteral("CHS"), QStringLiteral("TfrmTest"),
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TfrmTest>"
                            "<grpKind Caption=\"Kind\" Items_1=\"Two\" Items_4=\"Five\" "
                            "Columns=\"2\" ItemIndex=\"4\"/></TfrmTest>\n");
  group->SetName(QStringLiteral("grpKind"));
  TQmLangController controller(nullptr);
  controller.SetLangPackageName(QStringLiteral("TfrmTest"));
  controller.SetActive(true);
  controller.GetReader()->ReadComponent(form);
  EXPECT_EQ(Captions(group), QStringList({"一", "Two", "三", "", "Five"}));
  EXPECT_EQ(GetStrPropByName(group, QStringLiteral("Caption")), QStringLiteral("Kind"));
  EXPECT_EQ(group->Columns(), 2);
  EXPECT_EQ(group->ItemIndex(), 4);
  EXPECT_TRUE(group->Buttons(4)->Checked());
}

TEST_F(QmRadioGroupTest, ItemIndexIsWrittenAndReadByName) {
  const auto info = GetPropInfo(group, QStringLiteral("itemindex"));
  ASSERT_TRUE(info);
  // ItemIndex is an integer property, and writing its text checks the matching button.
  EXPECT_EQ(info->Kind(), TTypeKind::tkInteger);
  SetPropText(group, *info, QStringLiteral("2"));
  EXPECT_TRUE(group->Buttons(2)->Checked());
  EXPECT_EQ(GetPropText(group, *info), QStringLiteral("2"));
  EXPECT_TRUE(TrySetPropByPath(group, QStringLiteral("Columns"), QStringLiteral("3")));
  EXPECT_EQ(group->Columns(), 3);
  // Items reads back as the group's own list object.
  EXPECT_EQ(GetObjectPropByName(group, QStringLiteral("Items")), group->Items());
}

}  // namespace
}  // namespace qm
