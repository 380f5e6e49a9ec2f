// The report form: output choices, the date type, the footer and sign-off blocks from the
// company's tables, its options and environment elements, program type "F", the report buttons
// and the period, the direct query, report design without a queue manager, and the web
// report's address and probe.
#include "controls/F2Button.h"
#include "controls/BtChkBox.h"
#include "controls/QmRadioButton.h"
#include "framework/BaseRpt.h"
#include "framework/FormParts.h"
#include "language/CodeConverter.h"
#include "platform/Automation.h"
#include "platform/widgets/Animate.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/StdCtrls.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QPointer>
#include <QTest>

namespace qm {
namespace {

// A report program with one option of its own.
class TfrmDueReport : public TfrmBaseRpt {
 public:
  // Test report form named frmExgReport, with one module option, edWhat, placed on tsOption1.
  explicit TfrmDueReport(TComponent* owner) : TfrmBaseRpt(owner) {
    SetName(QStringLiteral("frmExgReport"));
    edWhat = MakePart<TEdit>(this, tsOption1, "edWhat");
  }
  // ProgramType is taken from the static programType here, so a test sets that static before Open,
  // as ProgramTypeFAddsFontSizeAndWidth does.
  void DefineModule() override {
    TfrmBaseRpt::DefineModule();
    SetModuleOptionCount(1);
    ProgramType = programType;
  }
  // The base fills the framework's captions first. Index 1 is the module's own option, and the
  // framework's options follow it.
  bool GetOptionCaptions(Variant& captions, int moduleCount) override {
    if (!TfrmBaseRpt::GetOptionCaptions(captions, moduleCount)) return false;
    captions[1] = VarArrayOf({"内容", "edWhat"});
    return true;
  }
  bool GetOptionValues(Variant& values, int moduleCount) override {
    if (!TfrmBaseRpt::GetOptionValues(values, moduleCount)) return false;
    values[1] = edWhat->GetText();
    return true;
  }
  // The module's server library is not run here: the runs are recorded.
  bool RunOnLocalServer(const QString& jobId, const QString&, const QString& runId, int,
                        const Variant&, const QString&, const QString& type, const QString&,
                        const QString&, const QString&, const QString&) override {
    LocalRuns << QString::number(jobId.size()) + "/" + runId.right(4) + "/" + type;
    return true;
  }
  // Shared by all instances; TearDown sets it back to "R" so that one test's value does not carry
  // into the next.
  static inline QString programType = QStringLiteral("R");
  TEdit* edWhat;
  QStringList LocalRuns;  // "length of the job id/last four of the report key/program type"
};

// Joins a Variant array's cells with '|'; a caption pair, for example, gives "签核|grpSignIn".
QString ValueText(const Variant& value) {
  QStringList parts;
  for (int i = 0; i < value.CellCount(); ++i) parts << VarToStr(value.Cell(i));
  return parts.join('|');
}

// The company's tables as the validator answers value queries: "table/number/parameters".
class TableValidator final : public AutomationObject {
 public:
  QMap<QString, Variant> Rows;
  TableValidator() {
    for (const char* name : {"CheckValue", "QueryData"})
      AddMethod(name, [this](VariantList& args) -> Variant {
        QStringList key{VarToStr(args.at(0)), VarToStr(args.at(1))};
        const Variant& parameters = args.at(3);
        for (int i = 0; i < parameters.CellCount(); ++i) key << VarToStr(parameters.Cell(i));
        const auto row = Rows.constFind(key.join('/'));
        if (row == Rows.constEnd()) return false;
        args.at(4) = *row;
        return true;
      });
  }
};

// Fixture that registers a validator, an F2 window and a counter service on the host; each test
// opens the form itself through Open.
class BaseRptTest : public testing::Test {
 protected:
  explicit BaseRptTest(const QString& clientIni =
                           QStringLiteral("[CodePage]\nUICodePage=936\nDBCodePage=936\n"))
      : platform(clientIni) {}
  void SetUp() override {
    // Two six-cell blocks, each holding a code, a flag, a name and three lines, for footer 001 and
    // sign-off 002. Their second lines are the texts the tests expect in edNote2 and edSignIn2.
    validator->Rows.insert("CMSMT/01/EXGREP",
                           VarArrayOf({"001", "Y", "标准页脚", "示范科技", "资料抛转报表", "",
                                       "002", "N", "简易签核", "经办:", "主管:", ""}));
    validator->Rows.insert("CMSMS/01/1/002", VarArrayOf({"002", "内部资料", "请勿外传", ""}));
    host->AddService("Com_Validator", Variant(DispatchPtr(validator)));
    host->AddService("Com_F2Window", Variant(DispatchPtr(lookup)));
    host->AddService("Com_Counter", Variant(DispatchPtr(counter)));
    // Builds a 2 by n array at call time, with row 0 holding the setting names and row 1 their
    // values, in QMap key order. Settings inserted before Open are therefore seen.
    counter->On("GetSysInfo", [this](VariantList&) {
      Variant info = Variant::Array({ArrayBound{0, 1}, ArrayBound{0, static_cast<int>(settings.size()) - 1}});
      int i = 0;
      for (auto it = settings.cbegin(); it != settings.cend(); ++it, ++i) {
        info.At(0, i) = it.key();
        info.At(1, i) = it.value();
      }
      return info;
    });
  }
  void TearDown() override {
    if (form) form->Free();
    TfrmDueReport::programType = QStringLiteral("R");
  }
  // Kept out of SetUp so a test can first add settings, validator rows or a program type. The
  // dialogs are cleared after initialisation.
  void Open() {
    form = CreateForm<TfrmDueReport>(nullptr);
    form->SetModulePath("/opt/qmx/C_PKG/EXGREPC.so");
    form->HostObject = Variant(DispatchPtr(host));
    ASSERT_TRUE(form->InitWithParams(VarArrayOf({"DS", "DEMO", "DEMODB", 0, "host"})));
    dialogs->Clear();
  }
  QStringList Texts() { return test::MessageTexts(*dialogs); }

  test::PlatformFixture platform;
  ScopedScriptedDialogs dialogs;
  std::shared_ptr<test::TestHost> host = std::make_shared<test::TestHost>();
  std::shared_ptr<TableValidator> validator = std::make_shared<TableValidator>();
  std::shared_ptr<test::ScriptedObject> lookup = std::make_shared<test::ScriptedObject>();
  std::shared_ptr<test::ScriptedObject> counter = std::make_shared<test::ScriptedObject>();
  // Date kind 1 with '/' as the separator.
  QMap<QString, QString> settings{{"Sys001", "1"}, {"Sys002", "/"}};
  QPointer<TfrmDueReport> form;
};

// Clicking HTML on gives flags 3. Clicking view off and then HTML off is refused with I;000005,
// leaving 2. The flags travel as element 13 and the ext name as element 14.
TEST_F(BaseRptTest, TheLastOutputCannotBeUncheckedAndTheFlagsGoIntoElementThirteen) {
  Open();
  form->chkHTML->Click();  // as the user clicks them
  EXPECT_EQ(form->OutputFlags, 3);
  form->chkView->Click();
  form->chkHTML->Click();
  EXPECT_EQ(Texts(), QStringList{"I;000005  "});
  EXPECT_EQ(form->OutputFlags, 2) << "the last non-empty choice stays";
  form->ReportExtName = "EXT";
  ASSERT_TRUE(form->BuildJobPackage());
  EXPECT_EQ(form->JobPackage[0][13].ToInt(), 2);
  EXPECT_EQ(VarToStr(form->JobPackage[0][14]), "EXT");
  EXPECT_EQ(form->JobPackage[0][2].ToInt(), 14) << "fourteen environment elements";
}

// A workstation showing BIG5 over a GB2312 database.
class Big5ReportTest : public BaseRptTest {
 protected:
  Big5ReportTest() : BaseRptTest(QStringLiteral("[CodePage]\nUICodePage=950\nDBCodePage=936\n")) {}
};

TEST_F(Big5ReportTest, FooterAndSignOffAreShownInTheClientCodePage) {
  Open();
  EXPECT_EQ(form->edNote1->GetText(), "示範科技");
  EXPECT_EQ(form->edNote2->GetText(), "資料拋轉報表");
  EXPECT_EQ(form->edSignIn2->GetText(), "主管:");
  EXPECT_EQ(form->edSignInID->GetText(), "002");
}

// Footer 001 is loaded at open and may be edited, while the sign-off is loaded but locked.
TEST_F(BaseRptTest, FooterAndSignOffComeFromTheCompanysTables) {
  Open();
  EXPECT_EQ(form->edNoteID->GetText(), "001");
  EXPECT_EQ(form->edNote2->GetText(), "资料抛转报表");
  EXPECT_TRUE(form->btnNote->Enabled());
  EXPECT_FALSE(form->edNote1->ReadOnly());
  EXPECT_EQ(form->edSignInID->GetText(), "002");
  EXPECT_FALSE(form->btnSignIn->Enabled()) << "the sign-off may not be changed";
  EXPECT_TRUE(form->edSignIn1->ReadOnly());

  // Codes typed on leaving the edit: found, unknown (refused, cleared), empty (accepted).
  const struct {
    const char* code;
    bool loaded;
    const char* line1;
    QStringList messages;
  } codes[] = {{"002", true, "内部资料", {}},
               {"999", false, "", {"W;000004 R;100235 %s %s "}},
               {"", true, "", {}}};
  for (const auto& c : codes) {
    dialogs->Clear();
    form->edNoteID->OnEnter()(form->edNoteID);
    form->edNoteID->SetText(c.code);
    form->edNoteID->OnExit()(form->edNoteID);
    EXPECT_EQ(form->edNote1->GetText(), c.line1) << c.code;
    EXPECT_EQ(form->edNoteID->GetText(), c.loaded ? c.code : "") << c.code;
    EXPECT_EQ(Texts(), c.messages) << c.code;
  }

  // F2 in the footer code opens the lookup on the footer kind and takes the chosen row.
  Variant request;
  // The lookup is asked with table CMSMS and first parameter "1", the same key parts as SetUp's
  // footer row. The answer's cells fill the code and three lines, and the code becomes
  // CodeOnEnter.
  lookup->On("F2GetData", [&](VariantList& args) {
    request = args.at(0);
    return VarArrayOf({"003", "第三页脚", "甲", "乙", "丙"});
  });
  form->F2KeyAction(Qt::Key_F2, form->edNoteID);
  EXPECT_EQ(VarToStr(request[0]), "CMSMS");
  EXPECT_EQ(VarToStr(request[2].Cell(0)), "1");
  EXPECT_EQ(form->edNoteID->GetText(), "003");
  EXPECT_EQ(form->CodeOnEnter, "003");
  EXPECT_EQ(form->edNote3->GetText(), "丙");
}

// Captions run from 1 to 5: the module's edWhat, then sign-off, footer, date type and print date.
// The footer values carry a caption, the check box state, the code and three lines; the empty
// third line gives the trailing '|'. Date-type item index 2 is sent as "3", the index plus one,
// together with its text.
TEST_F(BaseRptTest, TheReportFormsOptionsSitBelowThePrintDate) {
  Open();
  form->edWhat->SetText("X");
  form->chkNoteEPPrint->SetChecked(true);
  form->cboDateType->SetItemIndex(2);
  ASSERT_TRUE(form->BuildJobPackage()) << Texts().join('|').toStdString();
  const Variant& captions = form->JobPackage[1];
  const Variant& values = form->JobPackage[2];
  ASSERT_EQ(captions.Bound(1).High, 5) << "one own option, four of the framework";
  EXPECT_EQ(ValueText(captions[2]), "签核|grpSignIn");
  EXPECT_EQ(ValueText(captions[3]), "页脚|grpNote");
  EXPECT_EQ(ValueText(captions[4]), "日期类型|cboDateType");
  EXPECT_EQ(VarToStr(captions[5].Cell(1)), "edPrintDate");
  EXPECT_EQ(ValueText(values[3]), "每页打印页脚|True|001|示范科技|资料抛转报表|");
  EXPECT_EQ(ValueText(values[4]), "3|公历 DDMMYYYY");
}

// Type F hides btnQuery and adds three captions (8 against 5), with the font at 2 and the
// printable width at 4; the value at 2 is the font name.
TEST_F(BaseRptTest, ProgramTypeFAddsFontSizeAndWidth) {
  TfrmDueReport::programType = QStringLiteral("F");
  Open();
  EXPECT_FALSE(form->btnQuery->Visible());
  EXPECT_EQ(form->ReportFontName, "宋体");
  ASSERT_TRUE(form->BuildJobPackage());
  const Variant& captions = form->JobPackage[1];
  ASSERT_EQ(captions.Bound(1).High, 8);
  EXPECT_EQ(VarToStr(captions[2].Cell(0)), "字型");
  EXPECT_EQ(VarToStr(captions[4].Cell(0)), "报表可印宽度");
  EXPECT_EQ(VarToStr(form->JobPackage[2][2]), "宋体");
}

// SYS026 "2" leaves three date types, and SYS181 "N" hides the web design button. Visibility is
// checked after Show and the pending events so that it is final.
TEST_F(BaseRptTest, SettingsShapeTheDateTypesAndTheWebButton) {
  settings.insert("SYS026", "2");
  settings.insert("SYS181", "N");
  Open();
  EXPECT_EQ(form->cboDateType->Items()->Count(), 3);
  form->Show();
  QCoreApplication::processEvents();
  EXPECT_FALSE(form->btnWebDesign->Visible());
}

// With no program row, the period click leaves query, design and web design disabled. Once
// ADMMB/11/EXGREP exists, a second click enables design, and only generation 2 reads that row for
// the query.
TEST_F(BaseRptTest, ReportButtonsFollowThePeriodAndTheProgramTable) {
  Open();
  ASSERT_TRUE(form->LocalMode);
  EXPECT_TRUE(form->btnQuery->Enabled());
  QTest::mouseClick(form->btnPeriod, Qt::LeftButton);
  for (TBitBtn* b : {form->btnQuery, form->btnDesign, form->btnWebDesign})
    EXPECT_FALSE(b->Enabled()) << b->Name().toStdString();
  validator->Rows.insert("ADMMB/11/EXGREP", VarArrayOf({"EXGREP", "报表", "R", "Y"}));
  QTest::mouseClick(form->btnPeriod, Qt::LeftButton);
#if QM_FRAMEWORK_GENERATION >= 2
  EXPECT_FALSE(form->btnQuery->Enabled()) << "the program bars the direct query";
#else
  EXPECT_TRUE(form->btnQuery->Enabled()) << "the earlier generation does not ask the program";
#endif
  EXPECT_TRUE(form->btnDesign->Enabled());
}

// With no queue manager the job is still created and run here, with OutcomeCode 1, an
// eight-character job id and report-key suffix 0001. The failure is reported, no running window is
// left and the button is usable again.
TEST_F(BaseRptTest, DesignWithoutAQueueManagerSaysSoAndClosesTheRunningWindow) {
  Open();
  form->btnDesign->Click();
  EXPECT_EQ(form->OutcomeCode, 1) << Texts().join('|').toStdString();
  EXPECT_EQ(form->LocalRuns, QStringList{"8/0001/R"}) << "run here with the job's report key";
  EXPECT_TRUE(Texts().contains("启动队列管理员失败! ")) << Texts().join('|').toStdString();
  EXPECT_EQ(form->RunningWindow(), nullptr);
  EXPECT_TRUE(form->btnDesign->Enabled());
}

// When no log is wanted, the query runs here with an empty job id ("0/0001/R") and OutcomeCode
// stays 0.
TEST_F(BaseRptTest, TheDirectQueryRunsHereWithoutAJobWhenNoLogIsWanted) {
  Open();
  ASSERT_FALSE(form->WantLog());
  form->btnQuery->Click();
  EXPECT_EQ(form->LocalRuns, QStringList{"0/0001/R"});
  EXPECT_EQ(form->OutcomeCode, 0);
  EXPECT_TRUE(form->btnQuery->Enabled());
}

// The running window is 158 by 51 and animates: one Step moves it to another frame whose image
// differs.
TEST_F(BaseRptTest, TheRunningWindowTurns) {
  Open();
  form->ShowRunningWindow();
  TfrmRunningWinC* window = form->RunningWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->size(), QSize(158, 51));
  ASSERT_TRUE(window->Animate1->Active());
  const int first = window->Animate1->Frame();
  const QImage before = TAnimate::FrameImage(first, window->Animate1->size());
  window->Animate1->Step();
  EXPECT_NE(window->Animate1->Frame(), first);
  EXPECT_NE(TAnimate::FrameImage(window->Animate1->Frame(), window->Animate1->size()), before)
      << "each frame shows the glass elsewhere";
  form->CloseRunningWindow();
  EXPECT_EQ(form->RunningWindow(), nullptr);
}

// SendKey is the moment written as yyyymmddhhnnss, giving 20250304050607. The expected MainTable
// is the report ID, the job ID, ReportKey of the job ID and the ext name: "EXGREP" + "0000004" +
// "00000040001" + "A". The '&', the '+' and the quotes around N are percent-encoded as %26, %2B
// and %27.
TEST_F(BaseRptTest, TheWebReportAddressKeepsItsOrderAndCulture) {
  Open();
  form->ReportExtName = "A";
  const double moment = EncodeDate(2025, 3, 4) + EncodeTime(5, 6, 7, 0);
  form->UserID = "A&B";  // every value is encoded, so no value can add a key
  EXPECT_EQ(form->WebReportUrl("http://127.0.0.1:8080/WebReport", "0000004", moment, "t+1"),
            "http://127.0.0.1:8080/WebReport/Server/ReportView.aspx?UserID=A%26B&CompanyID=DEMO&"
            "DbName=DEMODB&Culture=zh-CHS&ReportID=EXGREP&ExtName=A&"
            "MainTable=EXGREP00000040000004" "0001A&IsPageBreak=%27N%27&SendKey=20250304050607&"
            "Ticket=t%2B1");
  // ReportKey appends "0001" to the job id.
  EXPECT_EQ(TfrmBaseRpt::ReportKey("123"), "1230001");
}

#if QM_FRAMEWORK_GENERATION >= 2  // the earlier generation has no web reports
// The site address comes from the CMSMA row, and the test expects that site to be unreachable. Web
// design still runs locally with program type CR and reports the address as unusable. ProgramType
// then returns to R and the button is enabled again.
TEST_F(BaseRptTest, AnUnreachableWebReportSiteIsReported) {
  validator->Rows.insert("CMSMA/02/", VarArrayOf({"http://127.0.0.1:1"}));
  Open();
  form->btnWebDesign->Click();
  const QStringList texts = Texts();
  ASSERT_FALSE(texts.isEmpty());
  EXPECT_TRUE(texts.back().startsWith("web报表网址配置不正确或无法访问！")) << texts.join('|').toStdString();
  EXPECT_EQ(form->LocalRuns, QStringList{"8/0001/CR"}) << "the local run of a web report";
  EXPECT_EQ(form->ProgramType, "R");
  EXPECT_TRUE(form->btnWebDesign->Enabled());
}
#endif

}  // namespace
}  // namespace qm
