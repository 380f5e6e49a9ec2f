/*
 * Tests the common-control wrappers drawn by Qt widgets: a page control with its tab strip and
 * sheets, a list view drawn by a QTreeWidget, a tree view, a status bar and a tool bar. Each test
 * builds its controls on a fresh 480 x 360 form from the local FormTest fixture, drives them
 * through their setters, the property layer or simulated mouse and key input, and then compares
 * the wrapper's state with what its Qt face shows. Tests that need focus, clicks or grabs call
 * Show first, which waits until the form is the active window.
 */
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/Forms.h"
#include "platform/widgets/ImgList.h"
#include "platform/widgets/Properties.h"
#include "platform/widgets/StdCtrls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>

#include <utility>
#include <vector>

namespace qm {
namespace {

// A form with controls on it; shown on demand, freed at the end of each test.
class FormTest : public ::testing::Test {
 protected:
  // The form is created with a null argument and freed in TearDown, so each test starts from a new
  // form with nothing left over from the previous one.
  void SetUp() override {
    form = CreateForm<TForm>(nullptr);
    form->SetBounds(0, 0, 480, 360);
  }
  void TearDown() override { form->Free(); }
  // Focus and key input only reach the form once it is the active window, so the wait must
  // succeed; an ASSERT inside this void helper ends only the helper, not the test body.
  void Show() {
    form->show();
    QApplication::setActiveWindow(form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  }
  TForm* form = nullptr;
};

// ----------------------------------------------------------------------------- page control

class PageControlTest : public FormTest {
 protected:
  // Sheets One, Two and Three are added in order, so sheet i starts at page index i; OnChanging
  // records the page active while it runs and answers with allowChange, and OnChange counts
  // changes.
  void SetUp() override {
    FormTest::SetUp();
    pages = new TPageControl(form, form);
    pages->SetBounds(0, 0, 400, 300);
    for (const char* caption : {"One", "Two", "Three"}) {
      sheets.push_back(new TTabSheet(form, pages));
      sheets.back()->SetCaption(QString::fromLatin1(caption));
    }
    pages->SetOnChanging(TTabChangingEvent::Of([this](QObject*, bool& allow) {
      seenWhileChanging.push_back(pages->ActivePage());
      allow = allowChange;
    }));
    pages->SetOnChange(TNotifyEvent::Of([this](QObject*) { ++changes; }));
  }
  // Reads the captions from the tab strip itself, which is expected to hold tabs only for sheets
  // whose tab is visible.
  QStringList TabTexts() const {
    QStringList texts;
    for (int i = 0; i < pages->Strip()->count(); ++i) texts << pages->Strip()->tabText(i);
    return texts;
  }

  TPageControl* pages = nullptr;
  std::vector<TTabSheet*> sheets;
  std::vector<TTabSheet*> seenWhileChanging;
  std::vector<QString> events;  // outlives the test body: the form hides its pages when freed
  bool allowChange = true;
  int changes = 0;
};

// Hiding the second tab leaves two tabs while PageCount stays 3, so tab index 1 now maps to the
// third sheet.
TEST_F(PageControlTest, SelectNextPageSkipsHiddenTabsAndWraps) {
  sheets[1]->SetTabVisible(false);
  EXPECT_EQ(TabTexts(), QStringList({"One", "Three"}));
  EXPECT_EQ(pages->TabPage(1), sheets[2]);
  EXPECT_EQ(pages->PageCount(), 3);
  struct Row {
    const char* name;
    int from;
    bool forward;
    int to;
  };
  // With sheet 1 hidden, moving forward from 0 lands on 2 and forward from 2 wraps to 0, and
  // moving backward mirrors this.
  const Row rows[] = {{"forward over the hidden tab", 0, true, 2},
                      {"forward past the last wraps", 2, true, 0},
                      {"backward over the hidden tab", 2, false, 0},
                      {"backward past the first wraps", 0, false, 2}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // SetActivePage is a program change that notifies nothing, so each row takes its change count
    // only after it.
    pages->SetActivePage(sheets[static_cast<std::size_t>(row.from)]);
    const int before = changes;
    pages->SelectNextPage(row.forward);
    EXPECT_EQ(pages->ActivePage(), sheets[static_cast<std::size_t>(row.to)]);
    EXPECT_EQ(changes, before + 1);
    // The strip's current index is compared with the sheet's TabIndex, not its page index, because
    // hidden tabs shift tab positions.
    EXPECT_EQ(pages->Strip()->currentIndex(), sheets[static_cast<std::size_t>(row.to)]->TabIndex());
  }
}

TEST_F(PageControlTest, ProgramChangesOfTheActivePageNotifyNothing) {
  pages->SetActivePageIndex(2);
  EXPECT_EQ(pages->ActivePage(), sheets[2]);
  EXPECT_EQ(pages->Strip()->currentIndex(), 2);
  EXPECT_TRUE(seenWhileChanging.empty());
  EXPECT_EQ(changes, 0);
}

TEST_F(PageControlTest, RefusedChangeKeepsThePageAndSkipsOnChange) {
  Show();
  // With changes refused, both SelectNextPage and a click on the third tab call OnChanging, giving
  // two records, yet sheet 0 stays active and visible and OnChange never runs.
  allowChange = false;
  pages->SelectNextPage(true);
  QTest::mouseClick(pages->Strip(), Qt::LeftButton, {}, pages->Strip()->tabRect(2).center());
  EXPECT_EQ(seenWhileChanging.size(), 2u);
  EXPECT_EQ(pages->ActivePage(), sheets[0]);
  EXPECT_EQ(pages->Strip()->currentIndex(), 0);
  EXPECT_TRUE(sheets[0]->isVisible());
  EXPECT_FALSE(sheets[2]->isVisible());
  EXPECT_EQ(changes, 0);
}

TEST_F(PageControlTest, UserActionsOnTheStripAskFirstThenChangeThePage) {
  Show();
  struct Row {
    const char* name;
    std::function<void(TabStrip*)> act;
    int to;
  };
  // Starting from sheet 0, a click on tab 2 goes to sheet 2 and Left then goes to sheet 1, so the
  // second row relies on the first having run.
  const Row rows[] = {
      {"click on the third tab",
       [](TabStrip* s) { QTest::mouseClick(s, Qt::LeftButton, {}, s->tabRect(2).center()); }, 2},
      {"left arrow", [](TabStrip* s) { QTest::keyClick(s, Qt::Key_Left); }, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TTabSheet* before = pages->ActivePage();
    seenWhileChanging.clear();
    const int changesBefore = changes;
    row.act(pages->Strip());
    ASSERT_EQ(seenWhileChanging.size(), 1u);
    EXPECT_EQ(seenWhileChanging[0], before);  // OnChanging runs before the change
    EXPECT_EQ(pages->ActivePage(), sheets[static_cast<std::size_t>(row.to)]);
    EXPECT_TRUE(pages->ActivePage()->isVisible());
    EXPECT_FALSE(before->isVisible());
    EXPECT_EQ(changes, changesBefore + 1);
  }
}

TEST_F(PageControlTest, SheetOnShowFiresWhenItFirstComesOnScreen) {
  for (TTabSheet* sheet : sheets) {
    sheet->SetOnShow(TNotifyEvent::Of([this, sheet](QObject*) {
      events.push_back(sheet->Caption() + " shown");
    }));
    sheet->SetOnHide(TNotifyEvent::Of([this, sheet](QObject*) {
      events.push_back(sheet->Caption() + " hidden");
    }));
  }
  // Activating a page before the form is on screen fires no OnShow; showing the form then fires
  // OnShow for the active sheet only.
  pages->SetActivePage(sheets[1]);  // the form is not on screen yet
  EXPECT_TRUE(events.empty());
  Show();
  EXPECT_EQ(events, std::vector<QString>({"Two shown"}));
  events.clear();
  pages->SelectNextPage(true);
  // On a page change the new sheet's OnShow runs before the old sheet's OnHide.
  EXPECT_EQ(events, std::vector<QString>({"Three shown", "Two hidden"}));
}

TEST_F(PageControlTest, CtrlTabIsLeftToTheForm) {
  std::vector<std::pair<int, TShiftState>> formKeys;
  // KeyPreview is expected to let the form's OnKeyDown see the keys pressed on the strip, so the
  // test can record what arrives there.
  form->SetKeyPreview(true);
  form->SetOnKeyDown(TKeyEvent::Of([&formKeys](QObject*, int& key, TShiftState shift) {
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) formKeys.emplace_back(key, shift);
  }));
  Show();
  pages->SetFocus();
  QTRY_VERIFY(pages->Strip()->hasFocus());
  // Ctrl+Tab on the strip must not switch pages by itself: the page stays sheet 0 and OnChanging
  // never runs.
  QTest::keyClick(pages->Strip(), Qt::Key_Tab, Qt::ControlModifier);
  // Qt reports Tab pressed with Shift as Key_Backtab, which is why the handler accepts both keys.
  QTest::keyClick(pages->Strip(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(formKeys.size(), 2u);
  EXPECT_EQ(formKeys[0].first, Qt::Key_Tab);
  EXPECT_TRUE(formKeys[0].second.testFlag(ssCtrl));
  EXPECT_EQ(pages->ActivePage(), sheets[0]);
  EXPECT_TRUE(seenWhileChanging.empty());
}

TEST_F(PageControlTest, FocusOnALeavingPageMovesToTheTabStrip) {
  // The edit sits on sheet 0, so selecting the next page hides the widget that has focus; focus
  // should move to the strip and the form's ActiveControl should become the page control.
  auto* edit = new TEdit(form, sheets[0]);
  Show();
  edit->SetFocus();
  QTRY_VERIFY(edit->LineEdit()->hasFocus());
  pages->SelectNextPage(true);
  EXPECT_TRUE(pages->Strip()->hasFocus());
  EXPECT_EQ(form->ActiveControl(), pages);
}

TEST_F(PageControlTest, PageListChangesKeepAPageActive) {
  sheets[0]->SetTabVisible(false);  // the active page loses its tab: the next tab's page shows
  EXPECT_EQ(pages->ActivePage(), sheets[1]);
  // Moving the third sheet to page index 0 reorders both pages and tabs, and since the first
  // sheet's tab is still hidden only Three and Two show.
  sheets[2]->SetPageIndex(0);
  EXPECT_EQ(pages->Pages(0), sheets[2]);
  EXPECT_EQ(TabTexts(), QStringList({"Three", "Two"}));
  delete sheets[1];  // removing the active page activates the next one with a tab
  EXPECT_EQ(pages->ActivePage(), sheets[2]);
  EXPECT_EQ(pages->PageCount(), 2);
  EXPECT_EQ(TabTexts(), QStringList({"Three"}));
  // A caption change must reach the strip's tab text at once.
  sheets[2]->SetCaption("Third");
  EXPECT_EQ(TabTexts(), QStringList({"Third"}));
}

// ---------------------------------------------------------------------------------- list view

class ListViewTest : public FormTest {
 protected:
  // Sets up report style with two columns and unsorted rows b, c, a, each with the sub-item "sub-"
  // plus its caption; OnSelectItem records each row's caption and whether it became selected.
  void SetUp() override {
    FormTest::SetUp();
    list = new TListView(form, form);
    list->SetBounds(0, 0, 300, 200);
    list->SetViewStyle(vsReport);
    list->Columns()->Add()->SetCaption("Name");
    list->Columns()->Add()->SetCaption("Date");
    for (const char* caption : {"b", "c", "a"}) {
      TListItem* item = list->Items()->Add();
      item->SetCaption(QString::fromLatin1(caption));
      item->SubItems()->Add(QStringLiteral("sub-") + QString::fromLatin1(caption));
    }
    list->SetOnSelectItem(TLVSelectItemEvent::Of([this](QObject*, TListItem* item, bool on) {
      selections.emplace_back(item->Caption(), on);
    }));
  }
  // Row i of this QTreeWidget is expected to show Items()->Item(i).
  QTreeWidget* Face() const { return list->TreeWidget(); }
  QTreeWidgetItem* FaceRow(int index) const { return Face()->topLevelItem(index); }
  // Clicks the centre of the row on the viewport, the widget that receives mouse input for the
  // tree's items.
  void ClickRow(int index, Qt::KeyboardModifiers modifiers = {}) {
    const QPoint at = Face()->visualItemRect(FaceRow(index)).center();
    QTest::mouseClick(Face()->viewport(), Qt::LeftButton, modifiers, at);
  }

  TListView* list = nullptr;
  std::vector<std::pair<QString, bool>> selections;
};

TEST_F(ListViewTest, ColumnsAndItemsAreReachedThroughThePropertyLayer) {
  // Captions set through the property layer and sub-items changed through the TStrings held by the
  // SubItems property must reach the face: the column caption goes to the header and sub-item 0
  // goes to column 1.
  SetPropByPath(list->Columns()->Item(0), "Caption", "方案名称");
  SetPropByPath(list->Items()->Item(1), "Caption", "c2");
  auto* sub = qobject_cast<TStrings*>(GetObjectPropByName(list->Items()->Item(1), "SubItems"));
  ASSERT_NE(sub, nullptr);
  sub->Put(0, "2024/05/01");
  SetPropByPath(list->Items()->Item(0), "Checked", "True");
  EXPECT_EQ(Face()->headerItem()->text(0), "方案名称");
  EXPECT_EQ(FaceRow(1)->text(0), "c2");
  EXPECT_EQ(FaceRow(1)->text(1), "2024/05/01");
  EXPECT_TRUE(list->Items()->Item(0)->Checked());
  EXPECT_EQ(GetPropInfo(list, "Columns")->Kind(), TTypeKind::tkClass);
  EXPECT_EQ(GetPropInfo(list->Items()->Item(0), "Caption")->TypeName(), "String");
}

TEST_F(ListViewTest, OnlyTheReportStyleShowsColumns) {
  struct Row {
    const char* name;
    TViewStyle style;
    bool showHeaders;
    int columns;
    bool headerShown;
  };
  // Only vsReport keeps both columns; the other styles show one column with no header, and
  // ShowColumnHeaders matters only in report style.
  const Row rows[] = {{"report", vsReport, true, 2, true},
                      {"report without headers", vsReport, false, 2, false},
                      {"list", vsList, true, 1, false},
                      {"icons", vsIcon, true, 1, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Every row sets both the header flag and the style, so no row depends on what the row before
    // it left behind.
    list->SetShowColumnHeaders(row.showHeaders);
    list->SetViewStyle(row.style);
    EXPECT_EQ(Face()->columnCount(), row.columns);
    EXPECT_EQ(!Face()->isHeaderHidden(), row.headerShown);
    EXPECT_EQ(FaceRow(0)->text(0), "b");
    if (row.columns == 2) {
      EXPECT_EQ(FaceRow(0)->text(1), "sub-b");
    }
  }
}

// An image list of `count` images filled with the given colours, `size` pixels square.
TImageList* Images(TComponent* owner, int size, std::initializer_list<QColor> colours) {
  // Each image is one colour over the whole square, so any pixel of a rendered icon tells which
  // image it came from.
  auto* images = new TImageList(owner);
  images->SetWidth(size);
  images->SetHeight(size);
  for (const QColor& colour : colours) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    images->Add(image);
  }
  return images;
}

QColor IconColour(const QIcon& icon) {
  // Samples the centre of an 8 x 8 rendering, which with one-colour images is the colour of the
  // image itself.
  return icon.pixmap(8, 8).toImage().pixelColor(4, 4);
}

TEST_F(ListViewTest, RowsShowTheImagesOfTheListOfTheirStyle) {
  TImageList* large = Images(form, 24, {Qt::red, Qt::blue});
  TImageList* small = Images(form, 16, {Qt::green, Qt::yellow});
  list->SetLargeImages(large);
  list->SetSmallImages(small);
  list->Items()->Item(0)->SetImageIndex(1);
  list->Items()->Item(1)->SetImageIndex(7);  // beyond the list: no image
  // In report style rows take their images from SmallImages, where index 1 is yellow and icons are
  // 16 x 16; index 7 lies past the two images and gives no icon.
  EXPECT_EQ(IconColour(FaceRow(0)->icon(0)), QColor(Qt::yellow));
  EXPECT_EQ(Face()->iconSize(), QSize(16, 16));
  EXPECT_TRUE(FaceRow(1)->icon(0).isNull());
  EXPECT_TRUE(FaceRow(2)->icon(0).isNull()) << "a row without an image index";
  list->SetViewStyle(vsIcon);
  // vsIcon switches to LargeImages, where index 1 is blue and icons are 24 x 24.
  EXPECT_EQ(IconColour(FaceRow(0)->icon(0)), QColor(Qt::blue));
  EXPECT_EQ(Face()->iconSize(), QSize(24, 24));
  large->Clear();  // rows follow later changes of their list
  EXPECT_TRUE(FaceRow(0)->icon(0).isNull());
  // Once LargeImages is unset, images added to the old list must not come back into the rows.
  list->SetLargeImages(nullptr);
  large->Add(QImage(24, 24, QImage::Format_ARGB32));
  EXPECT_TRUE(FaceRow(0)->icon(0).isNull());
}

TEST_F(ListViewTest, SortByTextFollowsCaptionsWhileNoSortKeepsInsertionOrder) {
  // Also checks that each face row shows the caption of the item at the same index, so the item
  // order is the display order.
  const auto captions = [this] {
    QStringList shown;
    for (int i = 0; i < list->Items()->Count(); ++i) {
      EXPECT_EQ(FaceRow(i)->text(0), list->Items()->Item(i)->Caption());
      shown << list->Items()->Item(i)->Caption();
    }
    return shown;
  };
  EXPECT_EQ(captions(), QStringList({"b", "c", "a"}));
  // stText sorts at once, and later changes keep the order: renaming a to d moves it to the end,
  // and the new item ab goes before b.
  list->SetSortType(stText);
  EXPECT_EQ(captions(), QStringList({"a", "b", "c"}));
  list->Items()->Item(0)->SetCaption("d");
  list->Items()->Add()->SetCaption("ab");
  EXPECT_EQ(captions(), QStringList({"ab", "b", "c", "d"}));
  // Sub-items move with their item: the row that was a, now d at index 3, keeps sub-a.
  EXPECT_EQ(list->Items()->Item(3)->SubItems()->Strings(0), "sub-a");
  EXPECT_EQ(FaceRow(3)->text(1), "sub-a");
}

TEST_F(ListViewTest, SelectionChangesReportEachRow) {
  Show();
  // Selecting b in code reports b on; clicking row 1 then reports b off before c on.
  list->Items()->Item(0)->SetSelected(true);
  ClickRow(1);
  using Seen = std::vector<std::pair<QString, bool>>;
  EXPECT_EQ(selections, Seen({{"b", true}, {"b", false}, {"c", true}}));
  EXPECT_EQ(list->Selected(), list->Items()->Item(1));
  EXPECT_EQ(list->SelCount(), 1);
  EXPECT_TRUE(FaceRow(1)->isSelected());
  EXPECT_FALSE(FaceRow(0)->isSelected());
}

TEST_F(ListViewTest, RefusedStateChangeKeepsTheSelection) {
  Show();
  list->Items()->Item(0)->SetSelected(true);
  std::vector<TItemChange> changes;
  // OnChanging refuses every change, so neither the click on row 2 nor the caption change applies,
  // and neither OnSelectItem nor OnChange runs.
  list->SetOnChanging(TLVChangingEvent::Of([](QObject*, TListItem*, TItemChange, bool& allow) {
    allow = false;
  }));
  list->SetOnChange(TLVChangeEvent::Of([&changes](QObject*, TListItem*, TItemChange change) {
    changes.push_back(change);
  }));
  selections.clear();
  ClickRow(2);
  list->Items()->Item(1)->SetCaption("refused");
  EXPECT_EQ(list->Selected(), list->Items()->Item(0));
  EXPECT_TRUE(FaceRow(0)->isSelected());
  EXPECT_FALSE(FaceRow(2)->isSelected());
  EXPECT_EQ(list->Items()->Item(1)->Caption(), "c");
  EXPECT_TRUE(selections.empty());
  EXPECT_TRUE(changes.empty());
}

TEST_F(ListViewTest, MultiSelectReportListForSelectionPanels) {
  list->SetMultiSelect(true);
  list->SetRowSelect(true);
  list->SetShowColumnHeaders(false);
  list->SetReadOnly(true);
  Show();
  // Clicking row 2 and then Ctrl-clicking row 0 keeps both selected, and Selected is expected to
  // be row 0 while row 1 stays unselected.
  ClickRow(2);
  ClickRow(0, Qt::ControlModifier);
  EXPECT_EQ(list->SelCount(), 2);
  EXPECT_EQ(list->Selected(), list->Items()->Item(0));
  EXPECT_FALSE(list->Items()->Item(1)->Selected());
  // With ReadOnly set, EditCaption is refused.
  EXPECT_FALSE(list->Items()->Item(0)->EditCaption());
  EXPECT_TRUE(Face()->isHeaderHidden());
}

TEST_F(ListViewTest, OnEditedMayChangeTheEditedCaption) {
  std::vector<QString> edited;
  list->SetOnEdited(TLVEditedEvent::Of([&edited](QObject*, TListItem* item, QString& text) {
    edited.push_back(item->Caption() + "->" + text);
    text = text.trimmed().toUpper();
  }));
  auto* ok = new TButton(form, form);  // Enter ends the edit; it is no dialog key here
  ok->SetTop(300);
  ok->SetDefault(true);
  int okClicks = 0;
  ok->SetOnClick(TNotifyEvent::Of([&okClicks](QObject*) { ++okClicks; }));
  Show();
  TListItem* item = list->Items()->Item(1);
  // EditCaption opens a QLineEdit inside the tree widget, which the test finds as its child.
  ASSERT_TRUE(item->EditCaption());
  auto* editor = Face()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  QTRY_VERIFY(editor->hasFocus());
  editor->selectAll();
  QTest::keyClicks(editor, " new ");
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_FALSE(list->IsEditing());
  // OnEdited receives the text as typed, spaces included, and whatever it writes into text becomes
  // the caption: " new " trimmed and upper-cased gives NEW.
  EXPECT_EQ(edited, std::vector<QString>({"c-> new "}));
  EXPECT_EQ(item->Caption(), "NEW");
  EXPECT_EQ(FaceRow(1)->text(0), "NEW");
  // Enter ends the edit without clicking the form's default button.
  EXPECT_EQ(okClicks, 0);
  // The handler captures okClicks from this stack frame while the form lives until TearDown, so it
  // is cleared before the test returns.
  ok->SetOnClick(TNotifyEvent());
}

TEST_F(ListViewTest, EditingCanBeRefusedOrCancelled) {
  int edited = 0;
  list->SetOnEdited(TLVEditedEvent::Of([&edited](QObject*, TListItem*, QString&) { ++edited; }));
  bool allowEdit = false;
  list->SetOnEditing(TLVEditingEvent::Of([&allowEdit](QObject*, TListItem*, bool& allow) {
    allow = allowEdit;
  }));
  Show();
  TListItem* item = list->Items()->Item(0);
  // While allowEdit is false, OnEditing refuses the edit and no editor opens.
  EXPECT_FALSE(item->EditCaption());
  allowEdit = true;
  ASSERT_TRUE(item->EditCaption());
  auto* editor = Face()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, "zzz");
  // Escape cancels the edit, so OnEdited never runs and the caption stays b.
  QTest::keyClick(editor, Qt::Key_Escape);
  EXPECT_FALSE(list->IsEditing());
  EXPECT_EQ(edited, 0);
  EXPECT_EQ(item->Caption(), "b");
}

TEST_F(ListViewTest, ColumnWidthsAndClicks) {
  std::vector<TListColumn*> clicked;
  list->SetOnColumnClick(TLVColumnClickEvent::Of([&clicked](QObject*, TListColumn* column) {
    clicked.push_back(column);
  }));
  list->Columns()->Item(0)->SetWidth(120);
  list->Columns()->Item(1)->SetAutoSize(true);
  Show();
  EXPECT_EQ(Face()->columnWidth(0), 120);
  EXPECT_EQ(list->Columns()->Item(0)->Width(), 120);
  // The auto-size column takes the viewport width left after the fixed 120-pixel column.
  EXPECT_EQ(Face()->columnWidth(1), Face()->viewport()->width() - 120);
  QHeaderView* header = Face()->header();
  // Clicks 5 pixels inside the second header section, halfway down the header.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
  EXPECT_EQ(clicked, std::vector<TListColumn*>({list->Columns()->Item(1)}));
}

// ---------------------------------------------------------------------------------- tree view

TEST_F(FormTest, TreeNodesCountInTreeOrder) {
  auto* tree = new TTreeView(form, form);
  TTreeNodes* nodes = tree->Items();
  // Add places a node beside the one given and AddChild places it under it, so A and B are
  // top-level, A1 and A2 lie under A, A1a under A1 and C beside B; Count and Item walk depth
  // first, giving A, A1, A1a, A2, B, C.
  TTreeNode* a = nodes->Add(nullptr, "A");
  TTreeNode* b = nodes->Add(a, "B");
  TTreeNode* a1 = nodes->AddChild(a, "A1");
  nodes->AddChild(a1, "A1a");
  nodes->AddChild(a, "A2");
  nodes->Add(b, "C");
  QStringList order;
  for (int i = 0; i < nodes->Count(); ++i) order << nodes->Item(i)->Text();
  EXPECT_EQ(order, QStringList({"A", "A1", "A1a", "A2", "B", "C"}));
  EXPECT_EQ(a1->Parent(), a);
  EXPECT_EQ(a->Count(), 2);
  // Item 2 is A1a, two levels below the top-level nodes at level 0.
  EXPECT_EQ(nodes->Item(2)->Level(), 2);
  SetPropByPath(nodes->Item(2), "Text", "renamed");
  EXPECT_EQ(tree->TreeWidget()->topLevelItem(0)->child(0)->child(0)->text(0), "renamed");
  // Deleting A also removes its three descendants, leaving B and C.
  nodes->Delete(a);
  EXPECT_EQ(nodes->Count(), 2);
  EXPECT_EQ(nodes->Item(0), b);
  EXPECT_EQ(tree->TreeWidget()->topLevelItemCount(), 2);
}

TEST_F(FormTest, TreeViewReportsSelectedNodes) {
  auto* tree = new TTreeView(form, form);
  tree->SetBounds(0, 0, 200, 200);
  TTreeNode* a = tree->Items()->Add(nullptr, "A");
  TTreeNode* b = tree->Items()->Add(nullptr, "B");
  std::vector<TTreeNode*> changed;
  tree->SetOnChange(TTVChangedEvent::Of([&changed](QObject*, TTreeNode* node) {
    changed.push_back(node);
  }));
  Show();
  // Selecting A in code fires OnChange as well, so the click on B gives the list A then B.
  a->SetSelected(true);
  QTreeWidget* face = tree->TreeWidget();
  QTest::mouseClick(face->viewport(), Qt::LeftButton, {},
                    face->visualItemRect(face->topLevelItem(1)).center());
  EXPECT_EQ(changed, std::vector<TTreeNode*>({a, b}));
  EXPECT_EQ(tree->Selected(), b);
  EXPECT_TRUE(b->Selected());
}

// --------------------------------------------------------------------------------- status bar

TEST_F(FormTest, StatusPanelsFollowEachOtherAndTheLastFillsTheBar) {
  auto* bar = new TStatusBar(form, form);
  EXPECT_EQ(GetPropInfo(bar, "Panels")->TypeName(), "TStatusPanels");
  // Panels 100, 60 and 30 wide lie side by side, so the second starts at 100 and the third at 160;
  // the last stretches to the bar's right edge instead of keeping its 30.
  for (int width : {100, 60, 30}) bar->Panels()->Add()->SetWidth(width);
  SetPropByPath(bar->Panels()->Item(1), "Text", "Ready");
  EXPECT_EQ(bar->Panels()->Item(1)->Text(), "Ready");
  EXPECT_EQ(bar->Width(), form->Width());  // aligned to the bottom of the form
  EXPECT_EQ(bar->PanelRect(0), QRect(0, 0, 100, bar->Height()));
  EXPECT_EQ(bar->PanelRect(1), QRect(100, 0, 60, bar->Height()));
  EXPECT_EQ(bar->PanelRect(2), QRect(160, 0, bar->Width() - 160, bar->Height()));
  // In simple-panel mode the panel rectangles are empty.
  bar->SetSimplePanel(true);
  EXPECT_TRUE(bar->PanelRect(0).isEmpty());
}

// ----------------------------------------------------------------------------------- tool bar

class ToolBarTest : public FormTest {
 protected:
  // Creates the button on the bar in call order; each click appends the button's caption to
  // clicks.
  TToolButton* AddButton(const QString& caption, TToolButtonStyle style = tbsButton) {
    auto* button = new TToolButton(form, bar);
    button->SetCaption(caption);
    button->SetStyle(style);
    button->SetOnClick(TNotifyEvent::Of([this, button](QObject*) {
      clicks.push_back(button->Caption());
    }));
    return button;
  }
  void SetUp() override {
    FormTest::SetUp();
    bar = new TToolBar(form, form);
  }
  TToolBar* bar = nullptr;
  std::vector<QString> clicks;
};

TEST_F(ToolBarTest, ButtonsRunLeftToRightAndWrap) {
  TToolButton* a = AddButton("a");
  TToolButton* gap = AddButton("", tbsSeparator);
  TToolButton* b = AddButton("b");
  Show();
  // Buttons are 23 x 22 by default, and b at left 31 means the separator after a takes 8 pixels.
  EXPECT_EQ(a->geometry(), QRect(0, 0, 23, 22));
  EXPECT_EQ(gap->geometry(), QRect(23, 0, TToolButton::SeparatorWidth, 22));
  EXPECT_EQ(b->geometry(), QRect(31, 0, 23, 22));
  bar->SetAlign(alNone);
  // At width 40 with wrapping, b would end at 31 + 23 = 54, past 40, so it moves to the second row
  // at top 22.
  bar->SetWidth(40);
  EXPECT_EQ(b->geometry(), QRect(0, 22, 23, 22));
  // With wrapping off, b returns to left 31 on the first row.
  bar->SetWrapable(false);
  EXPECT_EQ(b->Left(), 31);
  bar->SetShowCaptions(true);
  // ButtonWidth 10 is narrower than the shown captions, so buttons widen to fit, and all of them
  // share one width.
  bar->SetButtonWidth(10);
  EXPECT_GT(a->Width(), 10);  // captions widen the buttons
  EXPECT_EQ(a->Width(), b->Width());
}

TEST_F(ToolBarTest, ButtonsShowTheImageOfTheirIndex) {
  TToolButton* save = AddButton("save");
  TToolButton* none = AddButton("none");
  save->SetImageIndex(1);
  // Index 5 lies past the two images, so that button shows neither red nor blue.
  none->SetImageIndex(5);
  // Images given after the indexes still apply to the buttons.
  bar->SetImages(Images(form, 18, {Qt::red, Qt::blue}));
  const auto centre = [](QWidget* button) {
    const QImage image = button->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
  };
  EXPECT_EQ(centre(save), QColor(Qt::blue));
  EXPECT_NE(centre(none), QColor(Qt::blue));
  EXPECT_NE(centre(none), QColor(Qt::red));
}

TEST_F(ToolBarTest, GroupedCheckButtonsReleaseEachOther) {
  TToolButton* first = AddButton("first", tbsCheck);
  TToolButton* second = AddButton("second", tbsCheck);
  TToolButton* alone = AddButton("alone", tbsCheck);
  first->SetGrouped(true);
  second->SetGrouped(true);
  Show();
  QTest::mouseClick(first, Qt::LeftButton);
  QTest::mouseClick(second, Qt::LeftButton);
  // The second click on the down grouped button keeps it down yet still fires OnClick; alone is
  // not grouped, so clicking it leaves second down.
  QTest::mouseClick(second, Qt::LeftButton);  // a grouped button stays down
  QTest::mouseClick(alone, Qt::LeftButton);
  EXPECT_FALSE(first->Down());
  EXPECT_TRUE(second->Down());
  EXPECT_TRUE(alone->Down());
  EXPECT_EQ(clicks, std::vector<QString>({"first", "second", "second", "alone"}));
  // AllowAllUp lets a grouped button go up, and Click in code toggles it like a mouse click.
  second->SetAllowAllUp(true);
  second->Click();
  EXPECT_FALSE(second->Down());
}

TEST_F(ToolBarTest, DropDownArrowOpensTheMenuAndTheButtonClicks) {
  TToolButton* view = AddButton("ViewIcon", tbsDropDown);
  QMenu menu;
  menu.addAction("Report");
  view->SetDropdownMenu(&menu);
  Show();
  // A click near the left edge hits the button part, firing OnClick without opening the menu; a
  // click 3 pixels from the right edge hits the drop-down arrow, which opens the menu but fires no
  // click.
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(3, view->Height() / 2));
  EXPECT_EQ(clicks, std::vector<QString>({"ViewIcon"}));
  EXPECT_FALSE(menu.isVisible());
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(view->Width() - 3, view->Height() / 2));
  EXPECT_TRUE(menu.isVisible());
  EXPECT_EQ(clicks.size(), 1u);
  // The menu lives on the stack, so it is closed before the test returns.
  menu.close();
}

}  // namespace
}  // namespace qm
