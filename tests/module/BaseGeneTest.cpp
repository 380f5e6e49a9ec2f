// The generic job form, through the module's transfer form: initialisation, module code,
// pages and their exit check, the Enter rules, the keyboard table, the system page, fonts
// for an English interface, disabled glyphs and external parameters.
#include "controls/ExtPage.h"
#include "controls/F2Button.h"
#include "controls/BtChkBox.h"
#include "controls/QmRadioButton.h"
#include "framework/BaseGene.h"
#include "language/CodeConverter.h"
#include "module/EXGR05CF.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/Mask.h"
#include "platform/widgets/Menus.h"
#include "platform/widgets/Properties.h"
#include "platform/widgets/StdCtrls.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QTreeWidget>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QTest>

namespace qm {
namespace {

// Each test gets a new TfrmExgr05 named after EXGR05C.so and sharing the TestHost, whose Calls the
// tests read. form is a QPointer, so it turns null if the form frees itself, and TearDown then
// skips Free.
class BaseGeneTest : public testing::Test {
 protected:
  void SetUp() override { form = MakeForm("/opt/qmx/C_PKG/EXGR05C.so"); }
  void TearDown() override {
    if (form) form->Free();
  }
  TfrmExgr05* MakeForm(const QString& modulePath) {
    // Create(nullptr) gives the form no owner, so whoever calls MakeForm must free it.
    auto* f = static_cast<TfrmExgr05*>(TfrmExgr05::Create(nullptr));
    f->SetModulePath(modulePath);
    f->HostObject = Variant(DispatchPtr(host));
    return f;
  }
  // The five-element creation array. The next test shows that two elements, or a value that is not
  // an array, fail the initialisation.
  static Variant Params() { return VarArrayOf({"DS", "DEMO", "DEMODB", 0, "host"}); }
  // Shows the form and makes it the active window; the offscreen platform's own activation
  // arrives late and clears the focus, so the window is activated once more afterwards, which
  // gives the focus back to the window's focus widget as a desktop does.
  void ShowActive() {
    form->SetVisible(true);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(form);
  }
  void Key(TWinControl* at, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // A control with a Face receives keys through that inner widget, so the click goes there;
    // otherwise it goes to the control itself.
    QTest::keyClick(at->Face() ? at->Face() : at, key, modifiers);
  }

  test::PlatformFixture platform;
  // The scripted dialogs record each message instead of showing it, and the tests read them
  // through dialogs->Messages().
  ScopedScriptedDialogs dialogs;
  std::shared_ptr<test::TestHost> host = std::make_shared<test::TestHost>();
  QPointer<TfrmExgr05> form;
};

// The first call returns true and sets the module's defaults. The second returns false and leaves
// the user's choice in cbo01, which shows that the initialisation runs only once.
TEST_F(BaseGeneTest, InitialisesOnceWithTheTransferDefaults) {
  ASSERT_TRUE(form->InitWithParams(Params()));
  EXPECT_EQ(form->ModuleCode, "EXGR05");
  EXPECT_EQ(form->ServerClassName, "EXGR05S.Class1");
  EXPECT_EQ(form->OptionCount, 5 + form->FrameworkOptionCount)
      << "the module's five options, then the framework's";
  EXPECT_EQ(form->EnvCount, 14) << "the report form's environment";
  EXPECT_TRUE(form->LocalMode);
  EXPECT_EQ(form->AppServer.Type(), VarType::Dispatch);
  EXPECT_EQ(form->cbo01->GetText(), "3.全部");
  EXPECT_EQ(form->cbo03->GetText(), "1.订单 ");
  form->cbo01->SetItemIndex(0);
  EXPECT_FALSE(form->InitWithParams(Params()));
  EXPECT_EQ(form->UserID, "DS");
  EXPECT_EQ(form->cbo01->ItemIndex(), 0) << "the user's choice stays";
  // One page-end control after initialisation; the Enter test adds a second one by hand.
  EXPECT_EQ(form->PageEndControls.size(), 1u);
}

TEST_F(BaseGeneTest, CreationParametersWithoutUserCompanyOrDatabaseFailTheInitialisation) {
  struct Row {
    const char* name;
    Variant params;
    std::size_t shown;  // "E;000038" when the parameters are an array
  };
  // Both rows fail. The two-element array shows one message and the plain string shows none, yet
  // both record "E;-1; " and leave AppServer empty.
  const Row rows[] = {{"two elements", VarArrayOf({"DS", "DEMO"}), 1}, {"no array", "DS", 0}};
  for (const Row& r : rows) {
    // Each row uses a form of its own and frees it, so the fixture's form is untouched.
    TfrmExgr05* other = MakeForm("/opt/qmx/C_PKG/EXGR05C.so");
    dialogs->Clear();
    EXPECT_FALSE(other->InitWithParams(r.params)) << r.name;
    EXPECT_EQ(dialogs->Messages().size(), r.shown) << r.name << ": no connection attempt";
    EXPECT_TRUE(other->MessageCodes.contains("E;-1; ")) << r.name << ": the fault is recorded";
    EXPECT_EQ(other->AppServer.Type(), VarType::Empty) << r.name;
    other->Free();
  }
}

// A module form whose designer left a lookup button of its own not flat.
class FormWithLookup : public TfrmExgr05 {
 public:
  // The button is created on tsOption1 and made non-flat in the derived constructor. The test then
  // expects it to be flat after CreateForm, with the form's own buttons.
  explicit FormWithLookup(TComponent* owner) : TfrmExgr05(owner) {
    lookup = new TF2Button(this, tsOption1);
    lookup->SetName(QStringLiteral("btnLookup"));
    lookup->SetFlat(false);
  }
  TF2Button* lookup = nullptr;
};

TEST_F(BaseGeneTest, LookupButtonsOfTheWholeFormAreFlatAndHintsStayUp) {
  auto* derived = CreateForm<FormWithLookup>(nullptr);
  EXPECT_TRUE(derived->lookup->Flat());
  EXPECT_TRUE(derived->btnPrintDate->Flat());
  // The form, a button, cbo01's Face (or cbo01 itself) and the added lookup must all keep hints up
  // for 500000 ms.
  for (QWidget* widget : {static_cast<QWidget*>(derived), static_cast<QWidget*>(derived->btnOk),
                          derived->cbo01->Face() ? derived->cbo01->Face() : derived->cbo01,
                          static_cast<QWidget*>(derived->lookup)})
    EXPECT_EQ(widget->toolTipDuration(), 500000) << widget->objectName().toStdString();
  derived->Free();
}

TEST_F(BaseGeneTest, ModuleCodeFollowsTheFileName) {
  struct Row {
    const char* file;
    bool standAlone;
    const char* code;
  };
  // The rows show that case is ignored ("exgr05c.so" gives EXGR05), that "ABCDEFGHIJ.so" gives
  // nine characters, and that the short "AB.so" comes back whole in upper case.
  const Row rows[] = {{"EXGR05C.dll", false, "EXGR05"}, {"exgr05c.so", false, "EXGR05"},
                      {"/x/EXGR05C.exe", true, "EXGR05"}, {"ABCDEFGHIJ.so", false, "ABCDEFGHI"},
                      {"AB.so", false, "AB.SO"}};
  for (const Row& r : rows)
    EXPECT_EQ(TfrmBaseGene::ModuleCodeOf(r.file, r.standAlone), r.code) << r.file;
}

TEST_F(BaseGeneTest, RefusesAModuleOfAnotherCode) {
  // ABCR05C.so names another module than the form's EXGR05. This form frees itself, so the test
  // must not free it and waits up to 5 s through a QPointer.
  TfrmExgr05* other = MakeForm("/opt/qmx/ABCR05C.so");
  EXPECT_TRUE(other->InitWithParams(Params())) << "the result stays true";
  ASSERT_FALSE(dialogs->Messages().empty());
  EXPECT_TRUE(dialogs->Messages().back().Text.startsWith("E;000036"));
  EXPECT_EQ(other->AppServer.Type(), VarType::Empty) << "no connection";
  QPointer<TfrmExgr05> watch(other);
  ASSERT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); }, 5000)) << "closes itself";
}

// Enter moves ed04 to ed05, and from ed05, the end of the first page, to tsOption2, which builds
// the system page. With edPrintDate added as a page-end control, Enter on the last page has no
// next page and stays there.
TEST_F(BaseGeneTest, EnterMovesThroughTheOptionsAndThePageEnd) {
  ASSERT_TRUE(form->InitWithParams(Params()));
  ShowActive();
  EXPECT_EQ(form->focusWidget(), form->cbo01->Face()) << "the first control of the first page";
  EXPECT_TRUE(form->cbo01->Focused());
  form->ed04->SetFocus();
  Key(form->ed04, Qt::Key_Return);
  EXPECT_TRUE(form->ed05->Focused());
  Key(form->ed05, Qt::Key_Return);
  EXPECT_EQ(form->pgOption->ActivePage(), form->tsOption2);
  EXPECT_TRUE(form->SystemPageBuilt) << "laid out the first time it is shown";
  EXPECT_EQ(form->edPrintDate->Left(), 70) << "as the report form places it";
  form->PageEndControls.push_back(form->edPrintDate);
  form->edPrintDate->SetFocus();
  Key(form->edPrintDate, Qt::Key_Return);
  EXPECT_EQ(form->pgOption->ActivePage(), form->tsOption2) << "the last page stays";
}

// SystemPageBuilt is still false after showing, so the system page is built only when its tab is
// first shown. An exit handler that sets Handled keeps the page from changing.
TEST_F(BaseGeneTest, ControlTabSwitchesPagesUnlessTheExitCheckRefuses) {
  ASSERT_TRUE(form->InitWithParams(Params()));
  ShowActive();
  EXPECT_FALSE(form->SystemPageBuilt);
  form->ed04->SetOnExit(TNotifyEvent::Of([this](QObject*) { form->Handled = true; }));
  form->ed04->SetFocus();
  Key(form->ed04, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(form->pgOption->ActivePage(), form->tsOption1) << "refused by the exit handler";
  // An empty TNotifyEvent removes the handler, so the next page switch is no longer refused.
  form->ed04->SetOnExit(TNotifyEvent());
  Key(form->ed04, Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(form->pgOption->ActivePage(), form->tsOption2);
  Key(form->edPrintDate, Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(form->pgOption->ActivePage(), form->tsOption1);
}

TEST_F(BaseGeneTest, F1AsksTheHostForTheHelpTopic) {
  ASSERT_TRUE(form->InitWithParams(Params()));
  ShowActive();
  Key(form->cbo01, Qt::Key_F1);
  // F1 reaches the host as a CallHelp call with the module group and topic, and the host's Calls
  // log shows it.
  EXPECT_TRUE(host->Calls.contains("CallHelp([EXG,12050000])")) << host->Calls.join(' ').toStdString();
}

TEST_F(BaseGeneTest, SchemePaneButtonsAndMenusRunTheirHandlers) {
  ASSERT_TRUE(form->InitWithParams(Params()));
  ShowActive();
  TToolButton* views = form->ToolButton1;
  // A quarter of the width lands on the button face rather than its drop-down arrow. Each click
  // moves the view to the next style: small icons first, then the list, which checks N9.
  const QPoint face(views->Width() / 4, views->Height() / 2);  // left of the drop-down arrow
  QTest::mouseClick(views, Qt::LeftButton, Qt::NoModifier, face);
  EXPECT_EQ(form->lstCondition->ViewStyle(), vsSmallIcon);
  QTest::mouseClick(views, Qt::LeftButton, Qt::NoModifier, face);
  EXPECT_EQ(form->lstCondition->ViewStyle(), vsList) << "two clicks from the start";
  EXPECT_TRUE(form->N9->Checked());
  form->N10->Click();
  EXPECT_EQ(form->lstCondition->ViewStyle(), vsReport);
  EXPECT_TRUE(form->N10->Checked());

  QWidget* rows = form->lstCondition->TreeWidget()->viewport();
  // The context menu event goes straight to the tree's viewport. The popup is then closed, and the
  // test waits for it to be deleted so it does not outlive the test.
  QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(4, 4),
                               rows->mapToGlobal(QPoint(4, 4)));
  QApplication::sendEvent(rows, &rightClick);
  QPointer<QMenu> menu = form->muOperation->PopupWidget();
  ASSERT_TRUE(menu) << "the scheme list opens its operations menu";
  menu->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); }, 2000));
}

TEST_F(BaseGeneTest, EscapeClosesAndFreesTheForm) {
  ASSERT_TRUE(form->InitWithParams(Params()));
  ShowActive();
  Key(form->cbo01, Qt::Key_Escape);
  // Escape frees the form, so the fixture's QPointer turns null and TearDown frees nothing.
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.isNull(); }, 5000));
}

TEST_F(BaseGeneTest, MessagesByCodeRecordAndShow) {
  ASSERT_TRUE(form->InitWithParams(Params()));
  dialogs->Clear();
  // A negative number is recorded without a dialog, yet the host is still asked for the text, with
  // the sign dropped ("GetMessage(I,000004)").
  form->ShowMessageCode("I;-000004;J0001");
  EXPECT_TRUE(dialogs->Messages().empty()) << "a negative number is recorded only";
  EXPECT_TRUE(host->Calls.contains("GetMessage(I,000004)"));
  form->ShowMessageCode("W;000014");
  ASSERT_EQ(dialogs->Messages().size(), 1u);
  EXPECT_EQ(dialogs->Messages()[0].Type, mtWarning);
  EXPECT_EQ(dialogs->Messages()[0].ButtonCaptions.value(mbOK), "确定");
  EXPECT_TRUE(form->MessageCodes.contains("I;-000004;J0001; "));
  EXPECT_TRUE(form->MessageTexts.contains("I;000004 J0001 ; "));
  // Blank text empties the recorded codes.
  form->RecordErrorText("  ");
  EXPECT_TRUE(form->MessageCodes.isEmpty());
}

TEST_F(BaseGeneTest, MessageTextWithoutAHostNamesTheCode) {
  form->HostObject = Variant();
  // Without a host, the fallback text names the type and the ID after "\r".
  EXPECT_EQ(form->GetMessageText("E", "000006"), "Can not Get Message\rType= E, ID= 000006 ");
}

TEST_F(BaseGeneTest, ButtonsWithOneGlyphGetADisabledImage) {
#if QM_FRAMEWORK_GENERATION >= 2
  // With one source glyph the button gets a second, disabled copy beside it, so the image becomes
  // twice as wide as it is high.
  EXPECT_EQ(form->btnPrintDate->NumGlyphs(), 2);
  const QImage glyph = form->btnPrintDate->Glyph()->Image();
  EXPECT_EQ(glyph.width(), 2 * glyph.height());
#else
  EXPECT_EQ(form->btnPrintDate->NumGlyphs(), 1);
#endif
}

TEST(MakeDisabledGlyph, DoublesTheImageAndGreysTheCopy) {
  QImage glyph(4, 4, QImage::Format_RGB888);
  glyph.fill(QColor(128, 128, 0));  // transparent colour: the bottom-left pixel
  glyph.setPixelColor(1, 1, Qt::red);
  glyph.setPixelColor(2, 1, Qt::white);
  // A 4x4 source gives an 8x4 result: columns 0 to 3 copy the source, and columns 4 to 7 hold the
  // disabled copy checked below.
  const QImage doubled = TQMForm::MakeDisabledGlyph(glyph);
  ASSERT_EQ(doubled.size(), QSize(8, 4));
  EXPECT_EQ(doubled.pixelColor(1, 1), QColor(Qt::red)) << "the source at the left";
  EXPECT_EQ(doubled.pixelColor(0, 3), QColor(128, 128, 0));
  // The red pixel (dark) and the white one (at the edge) are stencilled: in the shadow colour
  // where they are, in the highlight colour one pixel right and down; the rest is the face.
  const QColor shadow = ToQColor(clBtnShadow), highlight = ToQColor(clBtnHighlight);
  const QColor face = ToQColor(clBtnFace);
  // If either stencil colour equalled the face colour, the expectations could not tell stencilled
  // pixels from the background.
  ASSERT_NE(shadow, face);
  ASSERT_NE(highlight, face);
  const struct {
    int x, y;
    QColor colour;
  } expected[] = {{1, 1, shadow}, {2, 1, shadow}, {2, 2, highlight}, {3, 2, highlight},
                  {0, 0, face},   {3, 1, face},   {1, 2, face},      {0, 3, face}};
  for (const auto& e : expected)
    EXPECT_EQ(doubled.pixel(4 + e.x, e.y), e.colour.rgb()) << e.x << "," << e.y;
}

TEST_F(BaseGeneTest, NamedParametersAreAppliedOrRefused) {
  ASSERT_TRUE(form->InitWithParams(Params()));
  // Each payload names one control and one value inside the nested arrays that
  // ApplyExternalParameters reads.
  const auto payload = [](const char* name, Variant value) {
    return VarArrayOf({false, VarArrayOf({true, VarArrayOf({VarArrayOf({VarArrayOf({"", name})}),
                                                            VarArrayOf({value})})})});
  };
  form->ApplyExternalParameters(payload("ed04", "V1"));
  EXPECT_EQ(form->ed04->GetText(), "V1");
  // "2.Tavix " matches the second item of cbo02, so the index becomes 1. A value matching neither
  // an item's code nor its text is refused with a warning.
  form->ApplyExternalParameters(payload("cbo02", "2.Tavix "));
  EXPECT_EQ(form->cbo02->ItemIndex(), 1);
  dialogs->Clear();
  form->ApplyExternalParameters(payload("cbo02", "9"));
  ASSERT_EQ(dialogs->Messages().size(), 1u) << "no item with that code or text";
  EXPECT_TRUE(dialogs->Messages()[0].Text.startsWith("W;000015 cbo02"))
      << "the value is refused, naming its control";
  form->ApplyExternalParameters(payload("noSuchControl", "x"));
  ASSERT_EQ(dialogs->Messages().size(), 2u);
  EXPECT_TRUE(dialogs->Messages()[1].Text.startsWith("W;000014")) << "no such control";
  EXPECT_FALSE(form->AutoRun);
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

TEST(BaseGeneLanguage, AnEnglishInterfaceUsesTahomaWithTheGb2312CharacterSet) {
  // The settings give 437 as the user-interface code page. Every owned component with a Font
  // property must then use Tahoma with the GB2312 character set.
  test::PlatformFixture english(QStringLiteral("[CodePage]\nUICodePage=437\n"));
  auto* form = static_cast<TfrmExgr05*>(TfrmExgr05::Create(nullptr));
  EXPECT_EQ(form->LanguageCodePage(), "437");
  for (TComponent* c : form->OwnedComponents()) {
    auto* font = qobject_cast<TFont*>(GetObjectPropByName(c->Object(), "Font"));
    // Components without a Font property give a null pointer and are skipped.
    if (!font) continue;
    EXPECT_EQ(font->Name(), "Tahoma") << c->Name().toStdString();
    EXPECT_EQ(font->Charset().Value, GB2312_CHARSET) << c->Name().toStdString();
  }
  form->Free();
}

// English texts are longer than the Chinese ones they replace: the English packages move and
// widen what they must, so that no caption runs under the control beside it and every tab
// caption, bold when active, fits its tab.
TEST(BaseGeneLanguage, EnglishCaptionsFitBesideTheirControls) {
  test::PlatformFixture english(QStringLiteral("[CodePage]\nUICodePage=437\n"));
  // Links the build's shipped MultiLanguage folder into the fixture's client folder, so the form
  // loads the real English packages.
  ASSERT_TRUE(QFile::link(QDir(QCoreApplication::applicationDirPath())
                              .absoluteFilePath(QStringLiteral("../Corvane/MultiLanguage")),
                          english.ClientFolder() + QStringLiteral("MultiLanguage")));
  auto* form = static_cast<TfrmExgr05*>(TfrmExgr05::Create(nullptr));
  form->Show();  // the packages are applied as the form is first shown
  ASSERT_EQ(form->lbl03->Caption(), QStringLiteral("Documents"));
  for (TComponent* c : form->OwnedComponents()) {
    auto* label = qobject_cast<TLabel*>(c->Object());
    if (!label || label->Parent() != form->tsOption1) continue;
    // end is where the caption's text stops. Every windowed control on the same page that starts
    // at or right of the label, and shares its row, must begin at or after end.
    const int end = label->Left() + label->fontMetrics().horizontalAdvance(label->Caption());
    for (TComponent* other : form->OwnedComponents()) {
      auto* control = qobject_cast<TWinControl*>(other->Object());
      if (!control || control->Parent() != form->tsOption1 || control->Left() < label->Left())
        continue;
      // Two controls share a row when each one's top is above the other's bottom.
      const bool sameRow = control->Top() < label->Top() + label->Height() &&
                           label->Top() < control->Top() + control->Height();
      if (sameRow) {
        EXPECT_LE(end, control->Left())
            << label->Name().toStdString() << " runs under " << control->Name().toStdString();
      }
    }
  }
  // Tab captions are measured in bold, as the active tab draws them.
  QFont bold = form->pgOption->font();
  bold.setBold(true);
  const int inside = form->pgOption->TabWidth() - 4;  // the active tab shrinks by 2 each side
  for (TTabSheet* page : {form->tsOption1, form->tsOption2})
    EXPECT_LE(QFontMetrics(bold).horizontalAdvance(page->Caption()), inside)
        << page->Name().toStdString();
  form->Free();
}

}  // namespace
}  // namespace qm
