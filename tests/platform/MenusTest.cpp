// Menus and image lists: the item tree, clicks, radio items, popping up, images.
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/Forms.h"
#include "platform/widgets/ImgList.h"
#include "platform/widgets/Menus.h"
#include "platform/widgets/Properties.h"
#include "platform/widgets/StdCtrls.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QTest>

namespace qm {
namespace {

// Turns Qt text into std::string so EXPECT_EQ can compare it with plain literals and print both
// sides on failure.
std::string Str(const QString& text) { return text.toStdString(); }

// Each test gets a new form that owns a pop-up menu. TearDown frees only the form; the tests
// create every component with the form as owner and never free them themselves.
class MenusTest : public testing::Test {
 protected:
  void SetUp() override {
    form = CreateForm<TForm>(nullptr);
    menu = new TPopupMenu(form);
    menu->SetName("muOperation");
  }
  void TearDown() override { form->Free(); }

  // Builds a named, captioned item owned by the form and attaches it under parent. Its OnClick
  // appends the item's name to log, so tests can assert which items ran and in what order. The
  // name is captured by value because the argument need not outlive the call.
  TMenuItem* Item(TMenuItem* parent, const QString& name, const QString& caption) {
    auto* item = new TMenuItem(form);
    item->SetName(name);
    item->SetCaption(caption);
    item->SetOnClick(TNotifyEvent::Of([this, name](QObject*) { log << name; }));
    parent->Add(item);
    return item;
  }

  TForm* form = nullptr;
  TPopupMenu* menu = nullptr;
  // Names of clicked items in click order, appended by the handlers Item installs.
  QStringList log;
};

TEST_F(MenusTest, MenusPublishWhatCodePagesAndLanguagePackagesReach) {
  // The caption mixes non-Latin text with an ampersand accelerator marker; only what the property
  // system exposes is checked here.
  TMenuItem* item = Item(menu->Items(), "N2", "开启(&O)");
  EXPECT_EQ(Str(GetPropInfo(menu, "OwnerDraw")->TypeName()), "Boolean");
  EXPECT_EQ(Str(GetPropInfo(menu, "Images")->TypeName()), "TImageList");
  EXPECT_TRUE(HasPublishedProp(item, "Caption"));
  EXPECT_TRUE(HasPublishedProp(item, "OnClick"));
  SetOrdPropByName(menu, "OwnerDraw", 1);  // the converter switches menus to owner drawing
  EXPECT_TRUE(menu->OwnerDraw());
  // A dotted path reaches the root item through the menu's Items property.
  SetPropByPath(menu, "Items.Caption", "root");
  EXPECT_EQ(Str(menu->Items()->Caption()), "root");
  // Look-up by component name ignores case, since the item was named N2.
  EXPECT_EQ(form->FindComponent("n2"), item);
}

TEST_F(MenusTest, ItemsFormATreeThatFreesItsSubItems) {
  TMenuItem* open = Item(menu->Items(), "N2", "Open");
  TMenuItem* remove = Item(menu->Items(), "N3", "Delete");
  auto* first = new TMenuItem(form);
  // Inserting at index 0 shifts the two earlier items up, so open ends at index 1.
  menu->Items()->Insert(0, first);
  EXPECT_EQ(menu->Items()->Count(), 3);
  EXPECT_EQ(menu->Items()->IndexOf(open), 1);
  EXPECT_EQ(open->Parent(), menu->Items());
  EXPECT_EQ(open->GetParentMenu(), menu);
  // Index 3 is one past the last of three items. Reading it, adding an item already in the tree
  // and inserting past the end all raise EMenuError.
  EXPECT_THROW(menu->Items()->Items(3), EMenuError);
  EXPECT_THROW(menu->Items()->Add(open), EMenuError);
  EXPECT_THROW(menu->Items()->Insert(9, new TMenuItem(form)), EMenuError);

  menu->Items()->Delete(0);  // taken out, not freed
  EXPECT_EQ(first->Parent(), nullptr);
  EXPECT_EQ(menu->Items()->Count(), 2);
  TMenuItem* sub = Item(remove, "N31", "All");
  // QPointer turns null when the object is destroyed, so the check below proves the sub-item was
  // freed without touching a dangling pointer.
  QPointer<TMenuItem> watchSub(sub);
  // Deleting an item frees its sub-items, detaches it from its parent and removes its sub-item
  // from the form's names.
  delete remove;
  EXPECT_TRUE(watchSub.isNull());
  EXPECT_EQ(menu->Items()->Count(), 1);
  EXPECT_EQ(form->FindComponent("N31"), nullptr);
}

TEST_F(MenusTest, ClickRunsOnClickOnlyWhenEnabled) {
  TMenuItem* item = Item(menu->Items(), "miOKExit", "处理后直接退出作业(&C)");
  // The second Click runs on a disabled item and does nothing, so the log holds only the first
  // entry.
  item->Click();
  item->SetEnabled(false);
  item->Click();
  EXPECT_EQ(log, QStringList({"miOKExit"}));
}

TEST_F(MenusTest, CheckingARadioItemUnchecksItsGroup) {
  std::vector<TMenuItem*> views;
  // Four radio items share group 1. N11 is a radio item left in its default group, and N12 is a
  // plain checkable item.
  for (const char* name : {"N7", "N8", "N9", "N10"}) {
    views.push_back(Item(menu->Items(), name, name));
    views.back()->SetRadioItem(true);
    views.back()->SetGroupIndex(1);
  }
  TMenuItem* otherGroup = Item(menu->Items(), "N11", "other");
  otherGroup->SetRadioItem(true);
  otherGroup->SetChecked(true);
  TMenuItem* plain = Item(menu->Items(), "N12", "plain");
  plain->SetChecked(true);
  // Checking N9 after N7 unchecks N7, since both are radio items in group 1. Items outside that
  // group keep their check marks.
  views[0]->SetChecked(true);
  views[2]->SetChecked(true);
  EXPECT_FALSE(views[0]->Checked());
  EXPECT_TRUE(views[2]->Checked());
  EXPECT_TRUE(otherGroup->Checked());
  EXPECT_TRUE(plain->Checked());
}

TEST_F(MenusTest, PopupShowsTheVisibleItemsAndClicksTheChosenOne) {
  auto* images = new TImageList(form);
  QImage picture(16, 16, QImage::Format_RGB32);
  picture.fill(Qt::red);
  // A single 16x16 picture, so 0 is the only valid image index.
  images->Add(picture);
  menu->SetImages(images);
  TMenuItem* open = Item(menu->Items(), "N2", "Open");
  open->SetImageIndex(0);
  // A caption that is a single dash becomes a separator in the shown menu.
  Item(menu->Items(), "N1", "-");
  Item(menu->Items(), "N4", "Hidden")->SetVisible(false);
  Item(menu->Items(), "N5", "Disabled")->SetEnabled(false);
  TMenuItem* more = Item(menu->Items(), "N6", "More");
  Item(more, "N61", "Inner");
  int popups = 0;
  menu->SetOnPopup(TNotifyEvent::Of([&popups](QObject*) { ++popups; }));

  // Popup runs OnPopup once and builds a QMenu from the visible items. Hidden N4 is left out,
  // while disabled N5 is shown but not enabled.
  menu->Popup(20, 20);
  EXPECT_EQ(popups, 1);
  // QPointer lets the test see the shown widget go away after close, which the last check waits up
  // to 2000 for.
  QPointer<QMenu> shown = menu->PopupWidget();
  ASSERT_TRUE(shown);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
  QStringList texts;
  // Separators are written as a dash so the list lines up with the captions.
  for (QAction* action : shown->actions()) texts << (action->isSeparator() ? "-" : action->text());
  EXPECT_EQ(texts, QStringList({"Open", "-", "Disabled", "More"}));
  // ImageIndex 0 picks the red picture from the menu's Images list as the action's icon.
  EXPECT_FALSE(shown->actions()[0]->icon().isNull());
  EXPECT_FALSE(shown->actions()[2]->isEnabled());
  // An item with sub-items becomes an action carrying a submenu.
  EXPECT_EQ(shown->actions()[3]->menu()->actions()[0]->text(), "Inner");

  // Triggering the action runs the item's OnClick, which logs N2.
  shown->actions()[0]->trigger();
  EXPECT_EQ(log, QStringList({"N2"}));
  shown->close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown.isNull(); }, 2000));
}

// A right click on a control with a pop-up menu opens that menu for it, in place of the
// wrapped widget's own menu; without AutoPopup, or once the menu is taken away, nothing opens.
TEST_F(MenusTest, ControlsOpenTheirPopupMenuOnARightClick) {
  Item(menu->Items(), "N2", "Open");
  auto* list = new TListView(form, form);
  list->SetBounds(0, 0, 200, 100);
  auto* edit = new TEdit(form, form);
  edit->SetBounds(0, 110, 100, 24);
  auto* label = new TLabel(form, form);
  label->SetBounds(0, 140, 100, 20);
  // All three controls sit apart inside a shown, exposed form before any right click is sent.
  form->SetBounds(0, 0, 240, 200);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  // Sends a mouse-reason context-menu event straight to the widget at local (5,5), with the
  // matching global position.
  const auto rightClick = [](QWidget* widget) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            widget->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(widget, &event);
  };
  // Reports whether a pop-up is showing, then closes it and waits for it to go so the next right
  // click starts with no menu.
  const auto opened = [this]() -> bool {
    QPointer<QMenu> shown = menu->PopupWidget();
    if (!shown) return false;
    shown->close();
    return QTest::qWaitFor([&] { return shown.isNull(); }, 2000);
  };
  for (TControl* control : std::initializer_list<TControl*>{list, edit, label}) {
    SCOPED_TRACE(control->metaObject()->className());
    control->SetPopupMenu(menu);
    ASSERT_EQ(GetObjectPropByName(control, "PopupMenu"), menu);
    // The event goes to the Qt widget the control wraps if it has one (Face), and for scroll areas
    // to their viewport.
    QWidget* target = control->Face() ? control->Face() : control;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(target)) target = area->viewport();
    rightClick(target);
    EXPECT_TRUE(opened());
    // PopupComponent records the control the menu was opened for.
    EXPECT_EQ(menu->PopupComponent(), control);
    // AutoPopup is turned back on before the last click, so that click shows removing PopupMenu
    // alone is enough to open nothing.
    menu->SetAutoPopup(false);
    rightClick(target);
    EXPECT_FALSE(menu->PopupWidget());
    menu->SetAutoPopup(true);
    control->SetPopupMenu(nullptr);
    rightClick(target);
    EXPECT_FALSE(menu->PopupWidget());
  }
}

TEST_F(MenusTest, ShortCutsReadAndWriteAsText) {
  // Ctrl+S is built from a key code and a shift state and converts to text and back. Empty text
  // gives 0, and a shortcut with no modifiers prints as the bare key name.
  const TShortCut save = ShortCut(Qt::Key_S, ssCtrl);
  EXPECT_EQ(Str(ShortCutToText(save)), "Ctrl+S");
  EXPECT_EQ(TextToShortCut("Ctrl+S"), save);
  EXPECT_EQ(TextToShortCut(""), 0);
  EXPECT_EQ(Str(ShortCutToText(ShortCut(Qt::Key_F2, {}))), "F2");
}

TEST(ImageListTest, WideImagesAreSplitAndTheirMaskColourLeftOut) {
  TImageList list(nullptr);
  int changes = 0;
  list.SetOnChange(TNotifyEvent::Of([&changes](QObject*) { ++changes; }));
  // A 48x16 strip with a blue middle third, which the list cuts into three 16-pixel images: white,
  // blue, white.
  QImage strip(48, 16, QImage::Format_RGB32);
  strip.fill(Qt::white);
  QPainter(&strip).fillRect(16, 0, 16, 16, Qt::blue);
  // Add returns the index of the first image it added. White is the mask colour, so those pixels
  // become fully transparent.
  EXPECT_EQ(list.Add(strip, Qt::white), 0);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(qAlpha(list.Image(0).pixel(3, 3)), 0);
  EXPECT_EQ(list.Image(1).pixelColor(3, 3), QColor(Qt::blue));
  TBitmap bitmap;
  EXPECT_TRUE(list.GetBitmap(1, &bitmap));
  EXPECT_EQ(bitmap.Width(), 16);
  // Index 3 is past the three images, so GetBitmap fails, and a negative index gives a null image.
  EXPECT_FALSE(list.GetBitmap(3, &bitmap));
  EXPECT_TRUE(list.Image(-1).isNull());
  // clNone masks nothing, and the bitmap is appended as the fourth image, index 3.
  EXPECT_EQ(list.AddMasked(bitmap, clNone), 3);
  list.Delete(0);
  EXPECT_EQ(list.Count(), 3);
  // Deleting one of four leaves 3 images.
  list.SetWidth(24);  // another size empties the list
  EXPECT_EQ(list.Count(), 0);
  // Adding the strip fires OnChange once even though it adds three images. With AddMasked, Delete
  // and the width change, that makes 4.
  EXPECT_EQ(changes, 4);
}

}  // namespace
}  // namespace qm
