// The job form's remote side: local mode, message formatting, validator calls with their
// messages and index rules, and the choice of the module's server library folder.
#include "controls/DBLabel.h"
#include "framework/BaseGene.h"
#include "language/CodeConverter.h"
#include "module/EXGR05CF.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/DBClient.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/StdCtrls.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QFile>
#include <QDir>
#include <QTest>

namespace qm {
namespace {

// A validator that answers every check with the configured flag and row, recording the calls,
// the parameters of the last one and the rights restriction it was given.
class TestValidator final : public AutomationObject {
 public:
  // Both CheckValue and QueryData return this flag, so setting it false makes the form's
  // validation fail.
  bool Answer = true;
  Variant Row;
  QStringList Calls;
  Variant LastParameters;
  bool RefuseProductId = false;
  Variant BaseLimited;
  TestValidator() {
    for (const char* name : {"CheckValue", "QueryData"}) {
      // Each call records "Name(first argument)" and keeps the fourth argument as the parameters.
      // It also writes Row into the fifth argument, which reaches the form's value by reference.
      AddMethod(name, [this, name](VariantList& args) -> Variant {
        Calls << QString::fromLatin1(name) + "(" + VarToStr(args.at(0)) + ")";
        LastParameters = args.at(3);
        args.at(4) = Row;
        return Answer;
      });
    }
    // ProductID always reads as empty; writing it throws only when RefuseProductId is set, which
    // lets a test see whether the form carries on to BaseLimited afterwards.
    AddProperty("ProductID", [](VariantList&) { return Variant(); },
                [this](const Variant&, VariantList&) {
                  if (RefuseProductId) throw EOleException("ProductID is read-only here");
                });
    // BaseLimited keeps whatever the form writes, so a test can compare it with the form's
    // RightsRestriction.
    AddProperty("BaseLimited", [this](VariantList&) { return BaseLimited; },
                [this](const Variant& value, VariantList&) { BaseLimited = value; });
  }
};

// A lookup window that records the request it got and answers with the configured texts.
class TestLookup final : public AutomationObject {
 public:
  Variant Request;
  QString Answer;
  TestLookup() {
    // F2GetData keeps the whole request and answers a one-element array, so the caller's picked[0]
    // is Answer; GetPhrase answers the bare text.
    AddMethod("F2GetData", [this](VariantList& args) -> Variant {
      Request = args.at(0);
      return VarArrayOf({Answer});
    });
    AddMethod("GetPhrase", [this](VariantList&) -> Variant { return Answer; });
  }
};

// The same code page for screen and database, so the base fixture's forms convert nothing.
const QString kGbWorkstation = QStringLiteral("[CodePage]\nUICodePage=936\nDBCodePage=936\n");

class RemoteCallsTest : public testing::Test {
 protected:
  // Derived fixtures pass another client ini; the platform member is built from it before SetUp
  // runs.
  explicit RemoteCallsTest(const QString& clientIni = kGbWorkstation) : platform(clientIni) {}
  void SetUp() override {
    // The validator is registered with the host before InitWithParams, so the form finds it when
    // initialised.
    host->AddService("Com_Validator", Variant(DispatchPtr(validator)));
    form = static_cast<TfrmExgr05*>(TfrmExgr05::Create(nullptr));
    form->SetModulePath("/opt/qmx/EXGR05C.so");
    form->HostObject = Variant(DispatchPtr(host));
    ASSERT_TRUE(form->InitWithParams(VarArrayOf({"DS", "DEMO", "DEMODB", 0, "host"})));
    // Calls and messages from initialisation are dropped, so each test counts only its own.
    validator->Calls.clear();
    dialogs->Clear();
  }
  void TearDown() override {
    if (form) form->Free();
  }

  test::PlatformFixture platform;
  ScopedScriptedDialogs dialogs;
  std::shared_ptr<test::TestHost> host = std::make_shared<test::TestHost>();
  std::shared_ptr<TestValidator> validator = std::make_shared<TestValidator>();
  QPointer<TfrmExgr05> form;
};

TEST_F(RemoteCallsTest, LocalModeUsesAnInProcessServerWithoutASocket) {
  EXPECT_TRUE(form->LocalMode);
  EXPECT_FALSE(form->MainMidas->Connected());
  EXPECT_EQ(form->AppServer.Type(), VarType::Dispatch);
  // The in-process server answers ErrorDescript with an empty text.
  const Variant server = form->AppServer;
  EXPECT_EQ(VarToStr(OleCall(server, "ErrorDescript")), "");
}

TEST_F(RemoteCallsTest, AMessageWhoseFormatDoesNotFitShowsTheRawTextAndArguments) {
  host->MessageText = "%d of %s";
  form->ShowMessageCode("I;000005;abc;def");
  ASSERT_EQ(dialogs->Messages().size(), 1u);
  EXPECT_EQ(dialogs->Messages()[0].Text, "%d of %s\rabc;def;");
  EXPECT_EQ(dialogs->Messages()[0].Type, mtInformation);
}

TEST_F(RemoteCallsTest, ValidationAnswersAnElementOrTheWholeRow) {
  validator->Row = VarArrayOf({"a", "b", "c"});
  const Variant params = VarArrayOf({"x"});
  Variant value;
  // Index 1 picks the second cell of {"a","b","c"}, so indexing is zero-based: "b".
  ASSERT_TRUE(form->ValidateWithMessage("ADMMB", "01", "E", 1, value, params));
  EXPECT_EQ(VarToStr(value), "b");
  ASSERT_TRUE(form->ValidateWithMessage("ADMMB", "01", "E", 5, value, params));
  EXPECT_TRUE(value.IsArray()) << "an index outside the answer gives the whole answer";
  EXPECT_EQ(value.CellCount(), 3);
  // A negative index sends QueryData instead of CheckValue, as the recorded call list shows.
  ASSERT_TRUE(form->ValidateWithMessage("ADMMB", "01", "E", -2, value, params));
  EXPECT_EQ(validator->Calls, (QStringList{"CheckValue(ADMMB)", "CheckValue(ADMMB)",
                                           "QueryData(ADMMB)"}));
}

TEST_F(RemoteCallsTest, AFailedValidationShowsItsMessageByTypeLetter) {
  validator->Answer = false;
  Variant value;
  const Variant params = VarArrayOf({"x"});
  // The three calls differ only in the type letter. With generation 2 or later, E and W each show
  // a message while X shows none, so two messages in all.
  EXPECT_FALSE(form->ValidateWithMessage("CMSMS", "01", "E", 0, value, params));
  EXPECT_FALSE(form->ValidateWithMessage("CMSMS", "01", "W", 0, value, params));
  EXPECT_FALSE(form->ValidateWithMessage("CMSMS", "01", "X", 0, value, params));
#if QM_FRAMEWORK_GENERATION >= 2
  ASSERT_EQ(dialogs->Messages().size(), 2u);
  EXPECT_TRUE(dialogs->Messages()[0].Text.startsWith("E;000001"));
  EXPECT_TRUE(dialogs->Messages()[1].Text.startsWith("W;000004"));
#else
  EXPECT_TRUE(dialogs->Messages().empty()) << "the earlier generation shows nothing";
#endif
}

TEST_F(RemoteCallsTest, ValidationWhileCancelHasTheFocusCallsNothing) {
  // Cancel must really hold the focus: the form is shown and activated, and the test waits until
  // the window is active before focusing the button.
  form->SetVisible(true);
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  QApplication::setActiveWindow(form);
  form->btnCancel->SetFocus();
  ASSERT_TRUE(form->btnCancel->Focused());
  Variant value = "kept";
  // Validation returns true without calling the validator and leaves the value unchanged.
  EXPECT_TRUE(form->ValidateWithMessage("ADMMB", "01", "E", 0, value, VarArrayOf({"x"})));
  EXPECT_TRUE(validator->Calls.isEmpty());
  EXPECT_EQ(VarToStr(value), "kept");
}

TEST_F(RemoteCallsTest, AValidatorThatRefusesTheProductStillGetsTheRightsRestriction) {
  validator->RefuseProductId = true;
  // The restriction fields are separated by the \x03 control character.
  form->RightsRestriction = QStringLiteral("DEPT\x03" "1\x03" "D01\x03");
  Variant row;
  // The ProductID write throws, yet the call still succeeds and BaseLimited is still set.
  EXPECT_TRUE(form->ValidateOrQuery("ADMMB", "01", false, row, VarArrayOf({"x"})));
  EXPECT_EQ(VarToStr(validator->BaseLimited), form->RightsRestriction);
}

// A BIG5 screen on a GB2312 database: what goes to the host's objects is in the database's code
// page; what comes back is turned into the screen's once the form's texts are converted.
class Big5ScreenTest : public RemoteCallsTest {
 protected:
  Big5ScreenTest()
      : RemoteCallsTest(QStringLiteral("[CodePage]\nUICodePage=950\nDBCodePage=936\n")) {}
  void SetUp() override {
    RemoteCallsTest::SetUp();
    // A screen code page of 950 over a database code page of 936 must give conversion mode 2.
    ASSERT_EQ(form->QmConverter->DBConvertMode, 2);
    form->LookupObject = Variant(DispatchPtr(lookup));
    validator->Row = VarArrayOf({kSimplified});
    lookup->Answer = kSimplified;
  }
  // The answers of a check, a lookup and a phrase, as the form hands them on.
  QStringList Answers() {
    // One answer each from the validator's row, the lookup's first cell and the phrase loaded into
    // ed04.
    Variant row, picked;
    EXPECT_TRUE(form->ValidateOrQuery("QMXMA", "01", false, row, VarArrayOf({kTraditional})));
    form->ShowLookupWindow("QMXMA", "04", VarArrayOf({kTraditional}), picked, true, kTraditional);
    form->LoadPhrase(form->ed04);
    return {VarToStr(row[0]), VarToStr(picked[0]), form->ed04->GetText()};
  }

  const QString kSimplified = QStringLiteral("资料");
  const QString kTraditional = QStringLiteral("資料");
  std::shared_ptr<TestLookup> lookup = std::make_shared<TestLookup>();
};

TEST_F(Big5ScreenTest, RequestsGoInTheDatabaseCodePageAndAnswersComeBackForTheScreen) {
  // Before ConvertFormTexts the answers come back unconverted.
  EXPECT_EQ(Answers(), QStringList(3, kSimplified)) << "texts not converted yet";
  // The traditional request text reaches the validator in the simplified form.
  EXPECT_EQ(VarToStr(validator->LastParameters[0]), kSimplified);
  // The lookup request has 19 cells; cell 2's first element and cell 4 carry the converted text.
  ASSERT_EQ(lookup->Request.CellCount(), 19);
  EXPECT_EQ(VarToStr(lookup->Request[2][0]), kSimplified);
  EXPECT_EQ(VarToStr(lookup->Request[4]), kSimplified);
  form->ConvertFormTexts();
  // Once the form's texts are converted, the same three answers come back traditional.
  EXPECT_EQ(Answers(), QStringList(3, kTraditional));
}

// A package folder holding `library` as the server library of `moduleCode`.
QString PackageFolder(const QString& serverFolder, const QString& moduleCode,
                      const QString& library) {
  // For "EXGR05" this links serverFolder/PKG/EXGR05S.so to the library. It writes CorvaneS.ini
  // with entry A of [WorkDLLPath] pointing at that folder, and returns the folder.
  const QString folder = serverFolder + "PKG/";
  QDir().mkpath(folder);
  QFile::link(library, folder + moduleCode + "S.so");
  test::WriteFile(serverFolder + "CorvaneS.ini", ("[WorkDLLPath]\nA=" + folder + "\n").toUtf8());
  return folder;
}

TEST_F(RemoteCallsTest, RunsTheJobInTheServerLibraryOfAPackageFolder) {
  const QString bin = QCoreApplication::applicationDirPath() + "/../bin/";
  PackageFolder(platform.ServerFolder(), "EXGR05", bin + "EXGR05S.so");
  // A 1-based array of five values. The first three are pairs of a code and its caption; the last
  // two are plain texts.
  Variant values = Variant::Array({ArrayBound{1, 5}});
  values[1] = VarArrayOf({"1", "1.KX-ERP"});
  values[2] = VarArrayOf({"2", "2.Tavix "});
  values[3] = VarArrayOf({"A", "A.全部"});
  values[4] = "7.1";
  values[5] = "8.0";
  ASSERT_TRUE(form->RunOnLocalServer("J1", "EXGR05", "R1", 1, values, "DEMODB", "r",
                                     "EXGR05S.Class1", "DS", "DEMO", "EXG"))
      << form->MessageTexts.toStdString();
  // The report file name joins the module code, the report id R1 and the last run argument EXG.
  const QString report = platform.ServerFolder() + "Reports/EXGR05_R1_EXG.txt";
  ASSERT_TRUE(QFileInfo::exists(report));
  QFile file(report);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(text.contains("JobID=J1")) << text.toStdString();
  // The type is passed as "r" above, so the report shows that it was raised to upper case.
  EXPECT_TRUE(text.contains("ProgramType=R")) << "the program type goes in upper case";
}

TEST_F(RemoteCallsTest, AServerLibraryWithoutAControllerFailsTheRun) {
  // The test library, linked as QMTESTS.so, loads but yields no controller, so the run returns
  // false with that message.
  PackageFolder(platform.ServerFolder(), "QMTEST", QM_TEST_LIB_PATH);
  EXPECT_FALSE(form->RunOnLocalServer("J1", "QMTEST", "R1", 1, VarArrayOf({}), "DB", "R",
                                      "QMTESTS.Class1", "DS", "DEMO", ""));
  EXPECT_TRUE(form->MessageTexts.contains("gave no controller"))
      << form->MessageTexts.toStdString();
}

TEST_F(RemoteCallsTest, TheServerLibraryComesFromTheSPkgFolderWhenNoneHoldsIt) {
  // Neither listed folder holds the library, so the lookup takes entry B, the one ending in S_PKG.
  test::WriteFile(platform.ServerFolder() + "CorvaneS.ini",
                  "[WorkDLLPath]\nA=C:\\Tmp\\Other\\\nB=C:\\QMX\\S_PKG\\\n");
  const QString path = form->FindServerLibrary("EXGR05");
  // The Windows path comes back with forward slashes and an upper-case DLL name.
  EXPECT_TRUE(path.endsWith("/QMX/S_PKG/EXGR05S.DLL")) << path.toStdString();
  EXPECT_FALSE(form->RunOnLocalServer("J1", "EXGR05", "R1", 1, VarArrayOf({}), "DB", "R",
                                      "EXGR05S.Class1", "DS", "DEMO", ""))
      << "no library there";
  // The failed run records the message code "E;-1".
  EXPECT_TRUE(form->MessageCodes.contains("E;-1"));
}

}  // namespace
}  // namespace qm
