// The code converter driven by client configurations in temporary folders, with the real
// conversion library for the BIG5 mode.
#include "language/CodeConverter.h"

#include "platform/Automation.h"
#include "platform/CodePages.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/Grids.h"
#include "platform/widgets/Menus.h"
#include "platform/widgets/StdCtrls.h"
#include "platform/widgets/Tabs.h"
#include "platform/widgets/WwDBComb.h"
#include "tests/language/LanguageTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QToolTip>

namespace qm {

// Stand-ins for controls of other layers that the converter knows by class name only, reaching
// their published properties and the parts they own by name.
class TSelectPanel : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(qm::TStrings* ChildHints READ ChildHints)
  Q_PROPERTY(qm::TStrings* BeginWords READ BeginWords WRITE SetBeginWords)
  Q_PROPERTY(qm::TStrings* FinalWords READ FinalWords)
  Q_PROPERTY(QString HintWord MEMBER HintWord)

 public:
  // Like the real panel, it owns its parts and publishes none of them.
  TSelectPanel(TComponent* owner, TWinControl* parent)
      : TWinControl(owner, parent), list_(new TListView(this, this)) {
    // The converter finds this part only by the name set here; the test expects its column caption
    // converted although the panel publishes no property for it.
    list_->SetName(QStringLiteral("ListBox"));
  }
  TStrings* ChildHints() { return &childHints_; }
  TStrings* BeginWords() { return &beginWords_; }
  // Counts assignments: the test expects one, since the converter writes BeginWords back through
  // its setter. ChildHints and FinalWords have no setter and are converted in place.
  void SetBeginWords(TStrings* words) {
    beginWords_.Assign(*words);
    ++beginWordsAssigned;
  }
  TStrings* FinalWords() { return &finalWords_; }
  TListView* ListBox() const { return list_; }
  QString HintWord;
  int beginWordsAssigned = 0;

 private:
  TStrings childHints_, beginWords_, finalWords_;
  TListView* list_;
};

class TDBNavigator : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(qm::TStrings* Hints READ Hints)

 public:
  using TWinControl::TWinControl;
  TStrings* Hints() { return &hints_; }

 private:
  TStrings hints_;
};

class TStringAlignGrid : public TStringGrid {
  Q_OBJECT

 public:
  using TStringGrid::TStringGrid;
  // Invokable, so the converter can call the hint methods by name; a cell without a hint gives an
  // empty text.
  Q_INVOKABLE QString CellHint(int col, int row) const { return hints_.value({col, row}); }
  Q_INVOKABLE void SetCellHint(int col, int row, const QString& hint) {
    hints_[{col, row}] = hint;
  }
  // Only cell (1, 1), column 0 and row 0 answer; everywhere else the converter gets null and has
  // to pass over it.
  Q_INVOKABLE qm::TFont* CellFont(int col, int row) {
    return col == 1 && row == 1 ? &cell_ : nullptr;
  }
  Q_INVOKABLE qm::TFont* ColFont(int col) { return col == 0 ? &column_ : nullptr; }
  Q_INVOKABLE qm::TStrings* RowProperties(int row) { return row == 0 ? &rowTexts_ : nullptr; }
  TFont cell_, column_;
  TStrings rowTexts_;

 private:
  QMap<QPair<int, int>, QString> hints_;
};

// A list box: its style is of the list-box kind.
class TListBox : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(qm::TListBoxStyle Style MEMBER Style)

 public:
  using TWinControl::TWinControl;
  // Mode 2 and mode 4 turn lbStandard into lbOwnerDrawFixed and leave lbOwnerDrawVariable as it
  // is.
  TListBoxStyle Style = lbStandard;
};

// A data grid whose column titles have a font of their own.
class TDBGrid : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(qm::TFont* TitleFont READ TitleFont)

 public:
  using TWinControl::TWinControl;
  TFont* TitleFont() { return &titleFont_; }

 private:
  TFont titleFont_;
};

// An edit with a button that has a hint of its own; a form may have one too.
class TButtonEdit : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(QString ButtonHint MEMBER ButtonHint)

 public:
  using TWinControl::TWinControl;
  QString ButtonHint;
};

class TfrmWithButtonHint : public TForm {
  Q_OBJECT
  Q_PROPERTY(QString ButtonHint MEMBER ButtonHint)

 public:
  using TForm::TForm;
  QString ButtonHint;
};

namespace {

using test::CodePages;
using test::Installation;

// The same three characters in simplified and in traditional form; conversion maps one onto the
// other.
const QString kSimplified = QStringLiteral("简体字");
const QString kTraditional = QStringLiteral("簡體字");

// A form in GB2312 texts with one control of each kind the converter knows.
struct DesignedForm {
  // dropDown starts with item 2 selected and dropDownList with none, so the tests can tell kept
  // selections from chosen ones. bareList has items but no columns.
  DesignedForm() : form(test::MakeForm()) {
    TForm* f = form.get();
    f->SetCaption(QStringLiteral("条件方案"));
    f->SetHint(QStringLiteral("选择条件信息"));
    label = new TLabel(f, f);
    label->SetCaption(QStringLiteral("来源产品别"));
    label->SetHint(QStringLiteral("请输入选项条件"));
    edit = new TEdit(f, f);
    edit->SetText(kSimplified);
    dropDown = new TComboBox(f, f);
    dropDown->Items()->SetText(QStringLiteral("1.订单 \n2.订单变更 \n3.全部"));
    dropDown->SetItemIndex(2);
    dropDownList = new TComboBox(f, f);
    dropDownList->SetStyle(csDropDownList);
    dropDownList->Items()->SetText(QStringLiteral("一\n二\n三"));
    memo = new TMemo(f, f);
    memo->Lines()->SetText(QStringLiteral("基本选项\n系统选项"));
    status = new TStatusBar(f, f);
    status->Panels()->Add()->SetText(QStringLiteral("条件方案"));
    tabs = new TTabSet(f, f);
    tabs->Tabs()->SetText(QStringLiteral("基本选项\n系统选项"));
    tabs->SetTabIndex(1);
    tree = new TTreeView(f, f);
    tree->Items()->AddChild(tree->Items()->AddChild(nullptr, QStringLiteral("基本选项")),
                            QStringLiteral("系统选项"));
    list = new TListView(f, f);
    list->Columns()->Add()->SetCaption(QStringLiteral("方案名称"));
    list->Columns()->Add()->SetCaption(QStringLiteral("创建时间"));
    TListItem* item = list->Items()->Add();
    item->SetCaption(kSimplified);
    item->SubItems()->Add(QStringLiteral("选择条件信息"));
    bareList = new TListView(f, f);
    bareList->Items()->Add()->SetCaption(kSimplified);
    grid = new TStringGrid(f, f);
    grid->SetColCount(2);
    grid->SetRowCount(2);
    grid->SetCells(1, 1, kSimplified);
    menu = new TPopupMenu(f);
    auto* entry = new TMenuItem(f);
    entry->SetCaption(QStringLiteral("基本选项"));
    menu->Items()->Add(entry);
    menuItem = entry;
  }

  std::unique_ptr<TForm, test::FormDeleter> form;
  TLabel* label;
  TEdit* edit;
  TComboBox* dropDown;
  TComboBox* dropDownList;
  TMemo* memo;
  TStatusBar* status;
  TTabSet* tabs;
  TTreeView* tree;
  TListView* list;
  TListView* bareList;
  TStringGrid* grid;
  TPopupMenu* menu;
  TMenuItem* menuItem;
};

// The CodePages are read as system, screen and database code page, matching the comments of later
// tests. Equal system and screen pages give screen mode 0. In mode 0 even a number passes through
// as a number.
TEST(CodeConverterModes, ModeZeroConvertsNothingEvenWithADatabaseMode) {
  Installation installation(
      CodePages{QStringLiteral("936"), QStringLiteral("936"), QStringLiteral("950")});
  DesignedForm designed;
  TCodeConverter converter(nullptr);
  EXPECT_EQ(converter.UIConvertMode, 0);
  EXPECT_EQ(converter.DBConvertMode, 1);
  EXPECT_EQ(converter.Translator, nullptr);

  converter.ConvertForm(designed.form.get());
  EXPECT_EQ(designed.label->Caption(), QStringLiteral("来源产品别"));
  EXPECT_EQ(designed.label->Font()->Name(), QStringLiteral("MS Sans Serif"));
  EXPECT_FALSE(designed.menu->OwnerDraw());
  EXPECT_EQ(designed.dropDown->Style(), csDropDown);
  EXPECT_EQ(VarToStr(converter.ConvertDBToUI(kTraditional)), kTraditional);
  EXPECT_EQ(VarToStr(converter.ConvertUIToDB(kSimplified)), kSimplified);
  EXPECT_EQ(converter.GBToBIG5Text(kSimplified), kSimplified);
  EXPECT_TRUE(converter.ConvertDBToUI(5).SameAs(Variant(5))) << "not even made a text";
}

// A BIG5 system showing GB2312 gives mode 4: fonts become SimSun with GB2312 and controls become
// owner-drawn, but every text stays. The exception is the form caption, which follows the system's
// page.
TEST(CodeConverterModes, ModeFourSetsFontsAndStylesButKeepsTexts) {
  Installation installation(CodePages{QStringLiteral("950"), QStringLiteral("936")});
  DesignedForm designed;
  TCodeConverter converter(nullptr);
  ASSERT_EQ(converter.UIConvertMode, 4);
  ASSERT_NE(converter.Translator, nullptr);

  converter.ConvertForm(designed.form.get());
  EXPECT_EQ(designed.label->Caption(), QStringLiteral("来源产品别"));
  EXPECT_EQ(designed.dropDown->Items()->Strings(1), QStringLiteral("2.订单变更 "));
  EXPECT_EQ(designed.memo->Lines()->Strings(0), QStringLiteral("基本选项"));
  EXPECT_EQ(designed.label->Font()->Name(), QStringLiteral("SimSun"));
  EXPECT_EQ(designed.label->Font()->Charset(), GB2312_CHARSET);
  EXPECT_TRUE(designed.menu->OwnerDraw());
  EXPECT_EQ(designed.dropDown->Style(), csOwnerDrawVariable);
  EXPECT_EQ(designed.dropDown->ItemIndex(), 2) << "the selection survives the new style";
  EXPECT_EQ(designed.dropDownList->Style(), csOwnerDrawFixed);
  EXPECT_EQ(designed.dropDownList->ItemIndex(), -1) << "only the BIG5 mode selects an item";
  // The title bar of a BIG5 system shows BIG5, whatever the mode.
  EXPECT_EQ(designed.form->Caption(), QStringLiteral("條件方案"));
  EXPECT_EQ(QToolTip::font().family(), QStringLiteral("SimSun"));
}

// A GB2312 system showing BIG5 gives mode 2. Every text is converted except edit text and the form
// caption, and bareList keeps its item, since items are reached only through columns. dropDownList
// gets item 0 selected.
TEST(CodeConverterModes, ModeTwoOnAGbSystemConvertsEveryTextButTheFormCaption) {
  Installation installation(CodePages{QStringLiteral("936"), QStringLiteral("950")});
  DesignedForm designed;
  TCodeConverter converter(nullptr);
  ASSERT_EQ(converter.UIConvertMode, 2);

  converter.ConvertForm(designed.form.get());
  EXPECT_EQ(designed.form->Caption(), QStringLiteral("条件方案"));
  EXPECT_EQ(designed.form->Hint(), QStringLiteral("選擇條件信息"));
  EXPECT_EQ(designed.label->Caption(), QStringLiteral("來源產品別"));
  EXPECT_EQ(designed.label->Hint(), QStringLiteral("請輸入選項條件"));
  EXPECT_EQ(designed.label->Font()->Charset(), CHINESEBIG5_CHARSET);
  EXPECT_EQ(designed.edit->GetText(), kSimplified) << "Text is never converted";
  EXPECT_EQ(designed.dropDown->Items()->Lines(),
            QStringList({QStringLiteral("1.訂單 "), QStringLiteral("2.訂單變更 "),
                         QStringLiteral("3.全部")}));
  EXPECT_EQ(designed.dropDown->ItemIndex(), 2);
  EXPECT_EQ(designed.dropDown->Style(), csOwnerDrawFixed);
  EXPECT_EQ(designed.dropDownList->ItemIndex(), 0) << "a list without selection gets one";
  EXPECT_EQ(designed.memo->Lines()->Lines(),
            QStringList({QStringLiteral("基本選項"), QStringLiteral("系統選項")}));
  EXPECT_EQ(designed.status->Panels()->Item(0)->Text(), QStringLiteral("條件方案"));
  EXPECT_EQ(designed.tabs->Tabs()->Strings(1), QStringLiteral("系統選項"));
  EXPECT_EQ(designed.tabs->TabIndex(), 1);
  EXPECT_EQ(designed.tree->Items()->Item(0)->Text(), QStringLiteral("基本選項"));
  EXPECT_EQ(designed.tree->Items()->Item(1)->Text(), QStringLiteral("系統選項"));
  EXPECT_EQ(designed.list->Columns()->Item(0)->Caption(), QStringLiteral("方案名稱"));
  EXPECT_EQ(designed.list->Items()->Item(0)->Caption(), kTraditional);
  EXPECT_EQ(designed.list->Items()->Item(0)->SubItems()->Strings(0),
            QStringLiteral("選擇條件信息"));
  EXPECT_EQ(designed.bareList->Items()->Item(0)->Caption(), kSimplified)
      << "items are reached through the columns";
  EXPECT_EQ(designed.grid->Cells(1, 1), kTraditional);
  EXPECT_EQ(designed.menuItem->Caption(), QStringLiteral("基本選項"));
}

// With a BIG5 system, the caption in the title bar is converted too.
TEST(CodeConverterModes, ModeTwoOnABig5SystemConvertsTheFormCaptionToo) {
  Installation installation(CodePages{QStringLiteral("950"), QStringLiteral("950")});
  auto form = test::MakeForm();
  form->SetCaption(QStringLiteral("条件方案"));
  TCodeConverter converter(nullptr);
  converter.ConvertForm(form.get());
  EXPECT_EQ(form->Caption(), QStringLiteral("條件方案"));
}

// Published lists, the hint word, the part named ListBox, the navigator's hints and the align
// grid's cell hints, fonts and row texts are all converted; the grid's fonts get SimSun and BIG5.
TEST(CodeConverterModes, ModeTwoReachesOtherLayersControlsThroughTheirPropertiesAndParts) {
  Installation installation(CodePages{QStringLiteral("936"), QStringLiteral("950")});
  auto form = test::MakeForm();
  auto* panel = new TSelectPanel(form.get(), form.get());
  panel->ChildHints()->SetText(QStringLiteral("区间选择\n条件方案"));
  panel->BeginWords()->SetText(QStringLiteral("起始\n条件"));
  panel->FinalWords()->SetText(QStringLiteral("截止\n方案名称"));
  panel->HintWord = QStringLiteral("区间选择");
  panel->ListBox()->Columns()->Add()->SetCaption(QStringLiteral("方案名称"));
  auto* navigator = new TDBNavigator(form.get(), form.get());
  navigator->Hints()->SetText(QStringLiteral("选择条件信息"));
  auto* alignGrid = new TStringAlignGrid(form.get(), form.get());
  alignGrid->SetColCount(2);
  alignGrid->SetRowCount(2);
  alignGrid->SetCells(0, 1, kSimplified);
  alignGrid->SetCellHint(1, 0, QStringLiteral("条件方案"));
  alignGrid->rowTexts_.SetText(QStringLiteral("方案名称"));

  TCodeConverter converter(nullptr);
  converter.ConvertForm(form.get());
  EXPECT_EQ(panel->ChildHints()->Strings(1), QStringLiteral("條件方案"));
  EXPECT_EQ(panel->BeginWords()->Strings(1), QStringLiteral("條件"));
  EXPECT_EQ(panel->beginWordsAssigned, 1) << "new lists are assigned";
  EXPECT_EQ(panel->FinalWords()->Strings(1), QStringLiteral("方案名稱"));
  EXPECT_EQ(panel->HintWord, QStringLiteral("區間選擇"));
  EXPECT_EQ(panel->ListBox()->Columns()->Item(0)->Caption(), QStringLiteral("方案名稱"));
  EXPECT_EQ(navigator->Hints()->Strings(0), QStringLiteral("選擇條件信息"));
  // The align grid is converted once, as an align grid, and not a second time as a string grid.
  EXPECT_EQ(alignGrid->Cells(0, 1), kTraditional) << "converted once, as an align grid";
  EXPECT_EQ(alignGrid->CellHint(1, 0), QStringLiteral("條件方案"));
  EXPECT_EQ(alignGrid->cell_.Charset(), CHINESEBIG5_CHARSET);
  EXPECT_EQ(alignGrid->column_.Name(), QStringLiteral("SimSun"));
  EXPECT_EQ(alignGrid->rowTexts_.Strings(0), QStringLiteral("方案名稱"));
}

// Both kinds get their items converted, but only the plain TComboBox gets the fixed owner-draw
// style and its first item selected; the data-aware one stays variable with no selection.
TEST(CodeConverterModes, ModeTwoGivesOnlyPlainComboBoxesTheirOwnSteps) {
  Installation installation(CodePages{QStringLiteral("936"), QStringLiteral("950")});
  auto form = test::MakeForm();
  const auto designed = [](TCustomComboBox* combo) {
    combo->Items()->SetText(QStringLiteral("1.订单 \n2.订单变更 \n3.全部"));
    return combo;
  };
  const struct {
    const char* name;
    TCustomComboBox* combo;
    TComboBoxStyle style;
    int index;
  } cases[] = {
      {"plain combo box", designed(new TComboBox(form.get(), form.get())), csOwnerDrawFixed, 0},
      {"data-aware combo box", designed(new TwwDBComboBox(form.get(), form.get())),
       csOwnerDrawVariable, -1},
  };
  TCodeConverter converter(nullptr);
  converter.ConvertForm(form.get());
  for (const auto& c : cases) {
    EXPECT_EQ(c.combo->Items()->Strings(1), QStringLiteral("2.訂單變更 ")) << c.name;
    EXPECT_EQ(c.combo->Style(), c.style) << c.name;
    EXPECT_EQ(c.combo->ItemIndex(), c.index) << c.name;
  }
}

TEST(CodeConverterModes, ListBoxStylesTitleFontsButtonHintsAndMenuFontsFollowTheMode) {
  const struct {
    const char* name;
    CodePages pages;
    int charset;
    QString buttonHint;
  } cases[] = {
      {"fonts only", {QStringLiteral("950"), QStringLiteral("936")}, GB2312_CHARSET,
       QStringLiteral("选择条件信息")},
      {"GB2312 shown as BIG5", {QStringLiteral("936"), QStringLiteral("950")},
       CHINESEBIG5_CHARSET, QStringLiteral("選擇條件信息")},
  };
  // Each case builds its own installation and form. The application fonts of menus are set to
  // Tahoma first, so SimSun afterwards shows the converter set them.
  for (const auto& c : cases) {
    Installation installation(c.pages);
    auto form = test::MakeForm<TfrmWithButtonHint>();
    form->ButtonHint = QStringLiteral("选择条件信息");
    auto* standard = new TListBox(form.get(), form.get());
    auto* variable = new TListBox(form.get(), form.get());
    variable->Style = lbOwnerDrawVariable;
    auto* grid = new TDBGrid(form.get(), form.get());
    grid->TitleFont()->SetName(QStringLiteral("Tahoma"));
    grid->TitleFont()->SetCharset(ANSI_CHARSET);
    auto* edit = new TButtonEdit(form.get(), form.get());
    edit->ButtonHint = QStringLiteral("选择条件信息");
    for (const char* menuClass : {"QMenu", "QMenuBar"})
      QApplication::setFont(QFont(QStringLiteral("Tahoma")), menuClass);

    TCodeConverter converter(nullptr);
    converter.ConvertForm(form.get());
    EXPECT_EQ(standard->Style, lbOwnerDrawFixed) << c.name;
    EXPECT_EQ(variable->Style, lbOwnerDrawVariable) << c.name;
    EXPECT_EQ(grid->TitleFont()->Name(), QStringLiteral("SimSun")) << c.name;
    EXPECT_EQ(grid->TitleFont()->Charset(), c.charset) << c.name;
    EXPECT_EQ(edit->ButtonHint, c.buttonHint) << c.name;
    EXPECT_EQ(form->ButtonHint, c.buttonHint) << c.name;
    EXPECT_EQ(QApplication::font("QMenu").family(), QStringLiteral("SimSun")) << c.name;
    EXPECT_EQ(QApplication::font("QMenuBar").family(), QStringLiteral("SimSun")) << c.name;
  }
}

// The client says UI 936 and DB 950, the server UI 950 and DB 936. SetDesignType only records the
// choice; LoadCodePages reads the server settings and gives both modes 2.
TEST(CodeConverterConfiguration, DesignTypeChoosesTheConfigurationOnlyWhenReadAgain) {
  Installation installation({QStringLiteral("936"), QStringLiteral("936"), QStringLiteral("950")},
                            {QStringLiteral("936"), QStringLiteral("950"), QStringLiteral("936")});
  TCodeConverter converter(nullptr);
  converter.SetDesignType(dtServer);
  EXPECT_EQ(converter.DBCodePage, QStringLiteral("950")) << "setting it reads nothing";
  converter.LoadCodePages();
  EXPECT_EQ(converter.UICodePage, QStringLiteral("950"));
  EXPECT_EQ(converter.DBCodePage, QStringLiteral("936"));
  EXPECT_EQ(converter.UIConvertMode, 2);
  EXPECT_EQ(converter.DBConvertMode, 2);
}

// ------------------------------------------------------------------------------------ values

class ValueConversion : public ::testing::Test {
 protected:
  // Screen in BIG5, database in GB2312: both modes 2.
  Installation installation_{
      {QStringLiteral("936"), QStringLiteral("950"), QStringLiteral("936")}};
  // Declared after installation_, so the configuration exists when the converter reads it at
  // construction.
  TCodeConverter converter_{nullptr};
};

TEST_F(ValueConversion, TextsCrossBetweenTheCodePagesBothWays) {
  ASSERT_EQ(converter_.DBConvertMode, 2);
  EXPECT_EQ(VarToStr(converter_.ConvertDBToUI(kSimplified)), kTraditional);
  EXPECT_EQ(VarToStr(converter_.ConvertUIToDB(kTraditional)), kSimplified);
  EXPECT_EQ(VarToStr(converter_.ConvertToUI(kSimplified)), kTraditional);
#if QM_FRAMEWORK_GENERATION >= 2
  EXPECT_EQ(VarToStr(converter_.ConvertFromUI(kTraditional)), kSimplified);
#endif
  EXPECT_EQ(converter_.BIG5ToGBText(kTraditional), kSimplified);
  EXPECT_EQ(converter_.GBToBIG5Text(QString()), QString());
}

// Numbers come back as texts. A narrow GB2312 text comes back narrow, as BIG5 bytes. Null and
// Empty at the top level pass unchanged.
TEST_F(ValueConversion, NumbersBecomeTextsAndNarrowTextsStayNarrow) {
  EXPECT_TRUE(converter_.ConvertDBToUI(5).SameAs(Variant(QStringLiteral("5"))));
  EXPECT_TRUE(converter_.ConvertUIToDB(5).SameAs(Variant(QStringLiteral("5"))));
  const Variant narrow = Variant::Narrow(WideToCodePage(kSimplified, 936));
  const Variant converted = converter_.ConvertDBToUI(narrow);
  ASSERT_EQ(converted.Type(), VarType::String);
  EXPECT_EQ(CodePageToWide(converted.NarrowBytes(), 950), kTraditional);
  EXPECT_TRUE(converter_.ConvertDBToUI(Variant::Null()).IsNull());
  EXPECT_TRUE(converter_.ConvertDBToUI(Variant()).IsEmpty());
}

// Characters the source page lacks, such as the emoji and ASCII, are copied as they are.
TEST_F(ValueConversion, CharactersOutsideTheSourceCodePageAreKept) {
  const QString mixed = QStringLiteral("简体\U0001F600字 ok?");
  EXPECT_EQ(converter_.GBToBIG5Text(mixed), QStringLiteral("簡體\U0001F600字 ok?"));
}

// In one-dimensional arrays, Null and Empty cells become empty texts, numbers become texts and
// nested arrays are converted in turn. The table has rows 1 to 2 and columns 0 to 1; its cells
// keep Null and Empty. The input is unchanged, so a new array is returned.
TEST_F(ValueConversion, ArraysAreConvertedCellByCellAtAnyDepth) {
  const Variant inner = VarArrayOf({kSimplified, 7});
  const Variant row = VarArrayOf({kSimplified, inner, Variant::Null(), Variant()});
  const Variant converted = converter_.ConvertDBToUI(row);
  EXPECT_EQ(VarToStr(converted[0]), kTraditional);
  EXPECT_EQ(VarToStr(converted[1][0]), kTraditional);
  EXPECT_TRUE(converted[1][1].SameAs(Variant(QStringLiteral("7"))));
  EXPECT_TRUE(converted[2].SameAs(Variant(QString()))) << "a Null cell becomes an empty text";
  EXPECT_TRUE(converted[3].SameAs(Variant(QString())));

  Variant table = Variant::Array({{1, 2}, {0, 1}});
  table.At(1, 0) = kSimplified;
  table.At(2, 1) = inner;
  table.At(2, 0) = Variant::Null();
  const Variant convertedTable = converter_.ConvertDBToUI(table);
  EXPECT_EQ(VarToStr(convertedTable.At(1, 0)), kTraditional);
  EXPECT_EQ(VarToStr(convertedTable.At(2, 1)[0]), kTraditional);
  EXPECT_TRUE(convertedTable.At(2, 0).IsNull()) << "two-dimensional cells keep Null";
  EXPECT_TRUE(convertedTable.At(1, 1).IsEmpty());
  EXPECT_EQ(VarToStr(table.At(1, 0)), kSimplified) << "the input is left alone";
}

// A dispatch object no conversion can handle, for making a cell fail.
class Opaque final : public Dispatch {
 public:
  Variant Invoke(const QString&, InvokeKind, VariantList&) override { return {}; }
};

// Towards the screen the failure is thrown as EVariantError; towards the database, and
// ConvertFromUI, the row comes back unconverted.
TEST_F(ValueConversion, OnlyTheWaysBackSwallowFailures) {
  const Variant row = VarArrayOf({kTraditional, Variant(DispatchPtr(std::make_shared<Opaque>()))});
  EXPECT_THROW(converter_.ConvertDBToUI(row), EVariantError);
  EXPECT_THROW(converter_.ConvertToUI(row), EVariantError);
  EXPECT_EQ(VarToStr(converter_.ConvertUIToDB(row)[0]), kTraditional) << "unchanged";
#if QM_FRAMEWORK_GENERATION >= 2
  EXPECT_EQ(VarToStr(converter_.ConvertFromUI(row)[0]), kTraditional);
#endif
}

// ------------------------------------------------------------------------ library and fonts

TEST(Translator, NamesWhatIsWrongWithTheLibrary) {
  const struct {
    const char* name;
    const char* library;
    const char* message;
  } cases[] = {
      {"missing library", "NoSuchQmLibrary.dll", "Load Library NoSuchQmLibrary.dll Error!"},
      {"library without the entry points", "ZoRidE5.dll", "Get Library Procedure Address Error!"},
  };
  // A missing library and a library lacking the entry points each raise ETranslatorError with
  // their own message.
  for (const auto& c : cases) {
    try {
      TTranslator translator(QString::fromLatin1(c.library));
      ADD_FAILURE() << c.name << ": no error";
    } catch (const ETranslatorError& error) {
      EXPECT_EQ(error.Message(), QString::fromLatin1(c.message)) << c.name;
    }
  }
  // The default library converts GB2312 to BIG5 and back to the same bytes.
  const TTranslator translator;
  EXPECT_EQ(translator.BIG5toGB(translator.GBtoBIG5(WideToCodePage(kSimplified, 936))),
            WideToCodePage(kSimplified, 936));
}

TEST(ChineseFont, FollowsTheMode) {
  const struct {
    int mode;
    const char* name;
    int charset;
  } cases[] = {{0, "SimSun", GB2312_CHARSET}, {1, "SimSun", GB2312_CHARSET},
               {2, "SimSun", CHINESEBIG5_CHARSET}, {4, "SimSun", GB2312_CHARSET},
               {3, "Tahoma", ANSI_CHARSET}};
  // Every mode except 3 sets SimSun; mode 2 uses the BIG5 character set and the others GB2312;
  // mode 3 leaves the font as it was.
  for (const auto& c : cases) {
    TFont font;
    font.SetName(QStringLiteral("Tahoma"));
    font.SetCharset(ANSI_CHARSET);
    TCodeConverter::SetChineseFont(c.mode, &font);
    EXPECT_EQ(font.Name(), QString::fromLatin1(c.name)) << "mode " << c.mode;
    EXPECT_EQ(font.Charset(), c.charset) << "mode " << c.mode;
  }
  // A null font is passed over.
  TCodeConverter::SetChineseFont(2, nullptr);
}

// ---------------------------------------------------------------------------------- messages

// Keeps every message request whole, the font's character set included, and answers No.
class RequestRecorder final : public DialogService {
 public:
  // Answers No, so the test can see the dialog's result passed back unchanged.
  TModalResult ShowMessageDialog(const MessageDialogRequest& request) override {
    Requests.push_back(request);
    return mrNo;
  }
  TModalResult ShowModalForm(TCustomForm&) override { return mrCancel; }
  std::vector<MessageDialogRequest> Requests;
};

// Installs a RequestRecorder for the life of the object.
class ScopedRequestRecorder {
 public:
  // The raw pointer stays valid while the dialog service owns the recorder; the destructor puts
  // the previous service back.
  ScopedRequestRecorder() {
    auto recorder = std::make_unique<RequestRecorder>();
    recorder_ = recorder.get();
    previous_ = SetDialogService(std::move(recorder));
  }
  ~ScopedRequestRecorder() { SetDialogService(std::move(previous_)); }
  RequestRecorder* operator->() { return recorder_; }

 private:
  RequestRecorder* recorder_;
  std::unique_ptr<DialogService> previous_;
};

TEST(ConvertedMessage, WidensGbTextsAndTakesTheFormsCaptionAndFont) {
  const struct {
    const char* name;
    CodePages pages;
    QString shown;
    QString font;
    int charset;
  } cases[] = {
      {"GB2312 screen", {QStringLiteral("936")}, QStringLiteral("确定吗？      "),
       QStringLiteral("SimSun"), GB2312_CHARSET},
      {"BIG5 screen on a GB2312 system", {QStringLiteral("936"), QStringLiteral("950")},
       QStringLiteral("确定吗？      "), QStringLiteral("SimSun"), CHINESEBIG5_CHARSET},
      {"BIG5 screen and system", {QStringLiteral("950"), QStringLiteral("950")},
       QStringLiteral("确定吗？"), QStringLiteral("SimSun"), CHINESEBIG5_CHARSET},
      {"GB2312 screen on a BIG5 system", {QStringLiteral("950"), QStringLiteral("936")},
       QStringLiteral("确定吗？      "), QStringLiteral("SimSun"), GB2312_CHARSET},
      {"western system", {QStringLiteral("1252")}, QStringLiteral("确定吗？"),
       QStringLiteral("SimSun"), GB2312_CHARSET},
  };
  // The text is never converted. It gets six trailing spaces when GB2312 is the system or the
  // screen page, and none for BIG5 on both or a western system. The font charset is BIG5 only when
  // the screen is BIG5. Caption and owner come from the form that owns the converter.
  for (const auto& c : cases) {
    Installation installation(c.pages);
    auto form = test::MakeForm();
    form->SetCaption(QStringLiteral("EXGR05"));
    // Owned by the form, so it is freed with it.
    auto* converter = new TCodeConverter(form.get());  // the form frees it
    ScopedRequestRecorder dialogs;
    EXPECT_EQ(converter->ShowConvertedMessage(QStringLiteral("确定吗？"), mtConfirmation,
                                             TMsgDlgButtons(mbYes) | mbNo),
              mrNo)
        << c.name;
    ASSERT_EQ(dialogs->Requests.size(), 1u) << c.name;
    const MessageDialogRequest& shown = dialogs->Requests.front();
    EXPECT_EQ(shown.Text, c.shown) << c.name;
    EXPECT_EQ(shown.Caption, QStringLiteral("EXGR05")) << c.name;
    EXPECT_EQ(shown.FontName, c.font) << c.name;
    EXPECT_EQ(shown.FontCharset, c.charset) << c.name;
    EXPECT_EQ(shown.Type, mtConfirmation) << c.name;
    EXPECT_EQ(shown.Buttons, TMsgDlgButtons(mbYes) | mbNo) << c.name;
    EXPECT_EQ(shown.Owner, form.get()) << c.name;
  }
}

TEST(ConvertedMessage, EmptyTextShowsNothingAndAMinimisedOwnerIsRestored) {
  Installation installation(CodePages{QStringLiteral("936")});
  auto form = test::MakeForm();
  auto* converter = new TCodeConverter(form.get());  // the form frees it
  ScopedScriptedDialogs dialogs;
  // Empty text shows no dialog and returns 0.
  EXPECT_EQ(converter->ShowConvertedMessage(QString(), mtError, mbOK), 0);
  EXPECT_TRUE(dialogs->Messages().empty());

  // A minimised owner is restored to normal before the message is shown.
  form->SetWindowState(wsMinimized);
  ASSERT_EQ(form->WindowState(), wsMinimized);
  converter->ShowConvertedMessage(QStringLiteral("x"), mtError, mbOK);
  EXPECT_EQ(form->WindowState(), wsNormal);
}

}  // namespace
}  // namespace qm

#include "CodeConverterTest.moc"
