// Language controllers and readers applying packages to forms, with packages written into a
// temporary installation.
#include "language/LanguageController.h"

#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/StdCtrls.h"
#include "platform/widgets/WwDBComb.h"
#include "tests/language/LanguageTestSupport.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::Installation;

// Resolves a fixture under ../fixtures/language, relative to the folder of this source file as
// __FILE__ names it.
QString Fixture(const char* name) {
  return QFileInfo(QString::fromUtf8(__FILE__))
      .dir()
      .filePath(QStringLiteral("../fixtures/language/") + QString::fromLatin1(name));
}

// Returns the message of a LanguageControllerError thrown by the action, or "(no error)" when
// nothing is thrown. Any other exception passes through.
QString Message(const std::function<void()>& action) {
  try {
    action();
  } catch (const LanguageControllerError& error) {
    return error.Message();
  }
  return QStringLiteral("(no error)");
}

// A form with one control of each kind a package reaches, named as a form designer would.
struct TestForm {
  // Each control has the form as both owner and parent, except lblInner, which the panel owns.
  // That makes it the one nested component. In the tree, n1 is the child of n0, so n1 is item 1
  // when the items are counted in order.
  TestForm() : form(test::MakeForm()) {
    TForm* f = form.get();
    f->SetName(QStringLiteral("frmTest"));
    f->SetCaption(QStringLiteral("designed"));
    label = Named(new TLabel(f, f), "lblOne");
    combo = Named(new TComboBox(f, f), "cboOne");
    combo->Items()->Add(QStringLiteral("one"));
    combo->SetItemIndex(0);
    status = Named(new TStatusBar(f, f), "sbOne");
    status->Panels()->Add()->SetText(QStringLiteral("designed"));
    view = Named(new TListView(f, f), "lvOne");
    view->Columns()->Add()->SetCaption(QStringLiteral("c0"));
    view->Columns()->Add()->SetCaption(QStringLiteral("c1"));
    view->Items()->Add()->SetCaption(QStringLiteral("i0"));
    tree = Named(new TTreeView(f, f), "tvOne");
    tree->Items()->AddChild(tree->Items()->AddChild(nullptr, QStringLiteral("n0")),
                            QStringLiteral("n1"));
    memo = Named(new TMemo(f, f), "memOne");
    panel = Named(new TPanel(f, f), "pnlHost");
    inner = Named(new TLabel(panel, panel), "lblInner");
  }
  // Sets the name so a package element can match the component, and returns the same pointer with
  // its own type.
  template <class C>
  static C* Named(C* component, const char* name) {
    component->SetName(QString::fromLatin1(name));
    return component;
  }

  // The form owns every component, so the raw pointers below stay valid only while the form lives.
  std::unique_ptr<TForm, test::FormDeleter> form;
  TLabel* label;
  TComboBox* combo;
  TStatusBar* status;
  TListView* view;
  TTreeView* tree;
  TMemo* memo;
  TPanel* panel;
  TLabel* inner;
};

class LanguageControllerTest : public ::testing::Test {
 protected:
  // Wraps the body in a TfrmTest root and writes it to the CHS folder, returning its path.
  // rootAttributes goes straight after the tag name, so it must begin with a space.
  QString WritePackage(const QByteArray& body, const QByteArray& rootAttributes = {}) {
    return installation_.WritePackage(QStringLiteral("CHS"), QStringLiteral("TfrmTest"),
                                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TfrmTest" +
                                          rootAttributes + ">" + body + "</TfrmTest>\n");
  }
  // Opens the package of the test form's class and applies it to the form.
  void Apply(TQmLangController& controller, TestForm& target) {
    // The package name must be set before activation, because it is what sets the file name.
    // GetReader throws unless the controller is active.
    controller.SetLangPackageName(QStringLiteral("TfrmTest"));
    controller.SetActive(true);
    controller.GetReader()->ReadComponent(target.form.get());
  }

  // Code page 936 makes every package written here land in the CHS folder.
  Installation installation_{{QStringLiteral("936")}};
  TestForm target_;
};

// -------------------------------------------------------------------------- open and close

TEST_F(LanguageControllerTest, OpeningNamesWhatIsWrongWithThePackage) {
  const struct {
    const char* name;
    QString file;
    QString mentions;
  } cases[] = {
      {"no file name", QString(), QStringLiteral("Cannot Find File !")},
      {"missing file", installation_.ClientFolder() + "Nothing.Lng",
       QStringLiteral("Nothing.Lng")},
      {"not well-formed", Fixture("not_well_formed.Lng"), QStringLiteral("line 4")},
      {"unknown encoding", Fixture("wrong_encoding.Lng"), QStringLiteral("KOI8-Q")},
  };
  for (const auto& c : cases) {
    // TLanguageController takes a file name directly, while the TQm controller derives it from a
    // package name.
    TLanguageController controller(nullptr);
    controller.SetFileName(c.file);
    const QString message = Message([&] { controller.SetActive(true); });
    // Each message must contain the text named for its case: the missing file's name, the line of
    // the parse error, or the unknown encoding.
    EXPECT_TRUE(message.contains(c.mentions)) << c.name << ": " << message.toStdString();
    // A failed open leaves the controller inactive, and GetReader then refuses.
    EXPECT_FALSE(controller.Active()) << c.name;
    EXPECT_EQ(Message([&] { controller.GetReader(); }),
              QStringLiteral("No active LanguageController!"))
        << c.name;
  }
}

TEST_F(LanguageControllerTest, PackageNameLocatesTheFileAndAnotherNameCloses) {
  const QString file = WritePackage("<lblOne Caption=\"x\"/>");
  TQmLangController controller(nullptr);
  QStringList events;
  controller.SetBeforeOpen(TNotifyEvent::Of([&](QObject*) { events << "BeforeOpen"; }));
  controller.SetAfterOpen(TNotifyEvent::Of([&](QObject*) { events << "AfterOpen"; }));
  controller.SetBeforeClose(TNotifyEvent::Of([&](QObject*) { events << "BeforeClose"; }));
  controller.SetAfterClose(TNotifyEvent::Of([&](QObject*) { events << "AfterClose"; }));

  controller.SetLangPackageName(QStringLiteral("TfrmTest"));
  // The package name alone sets FileName to the package in the CHS folder.
  EXPECT_EQ(controller.FileName(), file);
  controller.SetActive(true);
  // Activating twice opens only once, so the open events appear a single time.
  controller.SetActive(true);
  EXPECT_TRUE(controller.Active());
  // Changing the package name closes the open package. FileName still points at the new name even
  // though no such file exists.
  controller.SetLangPackageName(QStringLiteral("TfrmOther"));
  EXPECT_FALSE(controller.Active());
  EXPECT_EQ(events, QStringList({"BeforeOpen", "AfterOpen", "BeforeClose", "AfterClose"}));
  EXPECT_TRUE(controller.FileName().endsWith(QLatin1String("/CHS/TfrmOther.Lng")));
}

// The file name on disk is all lower case. FileName and the applied caption show it was found
// anyway.
TEST_F(LanguageControllerTest, PackageNameFindsTheFileWhateverItsLetterCase) {
  const QString file = test::WriteFile(
      installation_.ClientFolder() + QStringLiteral("multilanguage/chs/tfrmtest.lng"),
      "<TfrmTest><lblOne Caption=\"found\"/></TfrmTest>");
  TQmLangController controller(nullptr);
  Apply(controller, target_);
  EXPECT_EQ(controller.FileName(), file);
  EXPECT_EQ(target_.label->Caption(), QStringLiteral("found"));
}

// Deleting an open controller runs both close events. A closed controller runs none. When the
// owning form is destroyed, no close event runs.
TEST_F(LanguageControllerTest, DestructionClosesAnOpenPackageUnlessTheOwnerGoesFirst) {
  WritePackage("");
  const struct {
    const char* name;
    bool open;
    bool owned;
    QStringList events;
  } cases[] = {
      {"open, destroyed on its own", true, false, {"BeforeClose", "AfterClose"}},
      {"closed", false, false, {}},
      {"open, destroyed with the form that owns it", true, true, {}},
  };
  for (const auto& c : cases) {
    QStringList events;
    auto form = test::MakeForm();
    // When owned, the controller is freed by the form. Otherwise the test deletes it itself.
    auto* controller = new TQmLangController(c.owned ? form.get() : nullptr);
    controller->SetBeforeClose(TNotifyEvent::Of([&](QObject*) { events << "BeforeClose"; }));
    controller->SetAfterClose(TNotifyEvent::Of([&](QObject*) { events << "AfterClose"; }));
    controller->SetLangPackageName(QStringLiteral("TfrmTest"));
    controller->SetActive(c.open);
    ASSERT_EQ(controller->Active(), c.open) << c.name;
    if (c.owned)
      form.reset();
    else
      delete controller;
    EXPECT_EQ(events, c.events) << c.name;
  }
}

// Between BeginLoading and Loaded, SetActive only records the wish. Loaded then opens the package.
TEST_F(LanguageControllerTest, WhileLoadingOnlyTheRequestedStateIsKept) {
  WritePackage("");
  TQmLangController controller(nullptr);
  controller.SetLangPackageName(QStringLiteral("TfrmTest"));
  controller.BeginLoading();
  controller.SetActive(true);
  EXPECT_FALSE(controller.Active());
  controller.Loaded();
  EXPECT_TRUE(controller.Active());
}

// The fixture declares its own encoding, and the captions read from it must come out as these
// characters.
TEST_F(LanguageControllerTest, ReadsPackagesInTheirDeclaredEncoding) {
  TLanguageController controller(nullptr);
  controller.SetFileName(Fixture("big5_package.Lng"));
  controller.SetActive(true);
  controller.GetReader()->ReadComponent(target_.form.get());
  EXPECT_EQ(target_.form->Caption(), QStringLiteral("條件方案"));
  EXPECT_EQ(target_.label->Caption(), QStringLiteral("來源產品別"));
}

// ------------------------------------------------------------------------------ applying

TEST_F(LanguageControllerTest, PathsReachPropertiesListLinesItemsAndNodes) {
  // Missing.Caption names no sub-object, Nothing names no property, and Width is no integer. The
  // elements after them are still applied, so none of these stops the read.
  WritePackage(R"(
    <lblOne Caption="caption" Font.Name="Tahoma" Font.Color="clRed" Align=" alBottom "
            Cursor="crHandPoint" Missing.Caption="x" Nothing="1" Width="wide"/>
    <cboOne Items_3="four"/>
    <sbOne Panels_0.Text="panel"/>
    <lvOne Columns_1.Caption="column" Items_0.Caption="item" Items_0.Checked="True"
           Columns.Items_0.Caption="through the collection" Items_5.Caption="out of range"/>
    <tvOne Items_1.Text="child" Items_0.ImageIndex="4"/>
    <memOne Lines_1="second line"/>)");
  TQmLangController controller(nullptr);
  Apply(controller, target_);

  EXPECT_EQ(target_.label->Caption(), QStringLiteral("caption"));
  EXPECT_EQ(target_.label->Font()->Name(), QStringLiteral("Tahoma"));
  EXPECT_EQ(target_.label->Font()->Color(), clRed);
  EXPECT_EQ(target_.label->Align(), alBottom);
  EXPECT_EQ(target_.label->Cursor(), crHandPoint);
  // Items_3 pads the list to four lines, and the selection stays on item 0.
  EXPECT_EQ(target_.combo->Items()->Lines(), QStringList({"one", "", "", "four"}));
  EXPECT_EQ(target_.combo->ItemIndex(), 0);
  EXPECT_EQ(target_.status->Panels()->Item(0)->Text(), QStringLiteral("designed"))
      << "only Items and Columns take an index inside a path";
  EXPECT_EQ(target_.view->Columns()->Item(1)->Caption(), QStringLiteral("column"));
  EXPECT_EQ(target_.view->Columns()->Item(0)->Caption(), QStringLiteral("through the collection"));
  EXPECT_EQ(target_.view->Items()->Item(0)->Caption(), QStringLiteral("item"));
  EXPECT_TRUE(target_.view->Items()->Item(0)->Checked());
  // Items_5 is past the end, so no item is added.
  EXPECT_EQ(target_.view->Items()->Count(), 1);
  // Tree items are counted across levels, so index 1 is the child n1.
  EXPECT_EQ(target_.tree->Items()->Item(1)->Text(), QStringLiteral("child"));
  EXPECT_EQ(target_.tree->Items()->Item(0)->ImageIndex(), 4);
  EXPECT_EQ(target_.memo->Lines()->Lines(), QStringList({"", "second line"}));
}

// The root's attributes go to the form. A component takes only the first element with its name,
// even one nested in Group. That is why the second element's Hint is never applied and nothing is
// merged.
TEST_F(LanguageControllerTest, TheFormTakesTheRootAndEachComponentTheFirstElementOfItsName) {
  WritePackage(R"(<Group><lblOne Caption="first"/></Group>
                  <lblOne Caption="second" Hint="second only"/>)",
               R"( Caption="root caption")");
  TQmLangController controller(nullptr);
  Apply(controller, target_);
  EXPECT_EQ(target_.form->Caption(), QStringLiteral("root caption"));
  EXPECT_EQ(target_.label->Caption(), QStringLiteral("first"));
  EXPECT_EQ(target_.label->Hint(), QString());
}

TEST_F(LanguageControllerTest, ExcludedComponentsAreSkippedButWhatTheyOwnIsRead) {
  WritePackage(R"(<pnlHost Hint="host"/><lblInner Caption="inner"/><lblOne Caption="one"/>)");
  TQmLangController controller(nullptr);
  TStrings excluded;
  // Matching ignores letter case and surrounding spaces, so this entry excludes pnlHost.
  excluded.Add(QStringLiteral("  PNLHOST "));
  controller.SetExcludeControls(&excluded);
  Apply(controller, target_);
  EXPECT_EQ(target_.panel->Hint(), QString());
  // The panel is skipped, but lblInner, which the panel owns, is still read.
  EXPECT_EQ(target_.inner->Caption(), QStringLiteral("inner"));

  // A change of the list reaches the open reader at once.
  controller.ExcludeControls()->Add(QStringLiteral("lblone"));
  // The caption is reset so a reread that skips lblOne leaves "designed".
  target_.label->SetCaption(QStringLiteral("designed"));
  controller.GetReader()->ReadComponent(target_.form.get());
  EXPECT_EQ(target_.label->Caption(), QStringLiteral("designed"));
  controller.SetExcludeControls(nullptr);
  controller.GetReader()->ReadComponent(target_.form.get());
  // With no list, the panel is read again.
  EXPECT_EQ(target_.panel->Hint(), QStringLiteral("host"));
}

// Handlers fire only for components that have an element, in the order form, lblOne, cboOne. The
// node passed is the element matched, and the form gets the root.
TEST_F(LanguageControllerTest, LoadHandlersSeeEachLoadAndReachOnlyTheNextReader) {
  WritePackage(R"(<lblOne Caption="one"/><cboOne Items_0="uno"/>)");
  TQmLangController controller(nullptr);
  QStringList seen;
  controller.SetBeforeLoadComponent(TLoadComponentEvent::Of(
      [&](QObject* component, const XmlNode& node) {
        seen << "before " + component->objectName() + " " + node.Name();
      }));
  controller.SetAfterLoadComponent(TLoadComponentEvent::Of(
      [&](QObject* component, const XmlNode&) { seen << "after " + component->objectName(); }));
  Apply(controller, target_);
  EXPECT_EQ(seen, QStringList({"before frmTest TfrmTest", "after frmTest", "before lblOne lblOne",
                               "after lblOne", "before cboOne cboOne", "after cboOne"}));

  seen.clear();
  // The open reader keeps the handlers it had when it was made. Clearing one here changes only
  // readers made later, unlike the exclude list, which applies at once.
  controller.SetBeforeLoadComponent({});
  controller.GetReader()->ReadComponent(target_.label);
  EXPECT_EQ(seen, QStringList({"before lblOne lblOne", "after lblOne"})) << "the reader's copy";
  EXPECT_TRUE(HasPublishedProp(&controller, QStringLiteral("AfterLoadComponent")));
}

TEST_F(LanguageControllerTest, SingleAttributesAreLoadedByPositionOrName) {
  XmlDocument document;
  ASSERT_TRUE(
      document.LoadText(QStringLiteral(R"(<lblOne Caption="by name" Hint="by position"/>)")));
  // The reader works on the label alone, with this element. Positions count attributes from zero,
  // so position 1 is Hint.
  TComponentRead reader(target_.label, document.DocumentElement());
  const struct {
    const char* name;
    std::function<void()> load;
    QString caption;
    QString hint;
  } cases[] = {
      {"position past the last", [&] { reader.LoadAttributeAt(2); }, "", ""},
      {"negative position", [&] { reader.LoadAttributeAt(-1); }, "", ""},
      {"name that is not there", [&] { reader.LoadAttributeAt(QStringLiteral("Width")); }, "", ""},
      {"position", [&] { reader.LoadAttributeAt(1); }, "", "by position"},
      {"name", [&] { reader.LoadAttributeAt(QStringLiteral("Caption")); }, "by name",
       "by position"},
  };
  // The cases run in order on the same label, so their effects add up. Clearing the caption first
  // makes each step visible.
  target_.label->SetCaption(QString());
  for (const auto& c : cases) {
    c.load();
    EXPECT_EQ(target_.label->Caption(), c.caption) << c.name;
    EXPECT_EQ(target_.label->Hint(), c.hint) << c.name;
  }
}

TEST_F(LanguageControllerTest, ComboBoxesOfBothKindsKeepTheirSelection) {
  WritePackage(R"(<cboPlain Items_2="three"/><cboData Items_2="three"/>)");
  const struct {
    const char* name;
    TCustomComboBox* combo;
  } cases[] = {
      {"plain", TestForm::Named(new TComboBox(target_.form.get(), target_.form.get()), "cboPlain")},
      {"data-aware",
       TestForm::Named(new TwwDBComboBox(target_.form.get(), target_.form.get()), "cboData")},
  };
  for (const auto& c : cases) {
    // The text splits into two lines. Items_2 then appends "three" while the selection stays on
    // index 1.
    c.combo->Items()->SetText(QStringLiteral("one\ntwo"));
    c.combo->SetItemIndex(1);
  }
  TQmLangController controller(nullptr);
  Apply(controller, target_);
  for (const auto& c : cases) {
    EXPECT_EQ(c.combo->Items()->Lines(), QStringList({"one", "two", "three"})) << c.name;
    EXPECT_EQ(c.combo->ItemIndex(), 1) << c.name;
  }
}

// A null node is enough for the factory to choose a reader by the component's kind.
TEST(ReaderFactory, ChoosesTheApplierByKind) {
  auto form = test::MakeForm();
  const XmlNode none;
  const auto wwCombo =
      TReaderFactory::CreateReader(new TwwDBComboBox(form.get(), form.get()), none);
  const auto combo = TReaderFactory::CreateReader(new TComboBox(form.get(), form.get()), none);
  const auto label = TReaderFactory::CreateReader(new TLabel(form.get(), form.get()), none);
  EXPECT_NE(dynamic_cast<TwwDBCustomComboBoxRead*>(wwCombo.get()), nullptr);
  EXPECT_NE(dynamic_cast<TCustomComboBoxRead*>(combo.get()), nullptr);
  EXPECT_EQ(dynamic_cast<TCustomComboBoxRead*>(label.get()), nullptr);
  EXPECT_EQ(dynamic_cast<TwwDBCustomComboBoxRead*>(label.get()), nullptr);
}

TEST_F(LanguageControllerTest, HostilePackagesAreAppliedAsFarAsTheyMakeSense) {
  QByteArray attributes;
  // Builds 200000 attributes that match no property, placed ahead of Caption.
  for (int i = 0; i < 200000; ++i) attributes += " A" + QByteArray::number(i) + "=\"v\"";
  WritePackage("<lblOne" + attributes + " Caption=\"survived\"/>" +
               "<cboOne Items_99999999=\"far\" Items_0.Caption.Deeper=\"x\"/>" +
               "<lblInner Caption=\"by a strange name\"/>");
  // This name contains query syntax. The element can only be found by its literal name, so the
  // caption stays empty.
  target_.inner->SetName(QStringLiteral("x|//lblInner"));
  TQmLangController controller(nullptr);
  Apply(controller, target_);
  EXPECT_EQ(target_.label->Caption(), QStringLiteral("survived"));
  // The far index and the path that runs past a string line are both ignored, so the combo keeps
  // its one item.
  EXPECT_EQ(target_.combo->Items()->Count(), 1);
  EXPECT_EQ(target_.inner->Caption(), QString()) << "a name that is no tag finds no element";
}

}  // namespace
}  // namespace qm
