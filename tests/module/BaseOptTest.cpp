// The option form, through the module's transfer form: the submission and its outcome, the OK
// modes, the generation time and notification elements of the environment, the required
// controls it keeps, the rights and scheme properties, F2 in its date edit and the system page.
#include "controls/ExtPage.h"
#include "controls/F2Button.h"
#include "controls/BtChkBox.h"
#include "controls/QmRadioButton.h"
#include "framework/BaseOpt.h"
#include "module/EXGR05CF.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/Mask.h"
#include "platform/widgets/Menus.h"
#include "platform/widgets/Spin.h"
#include "platform/widgets/StdCtrls.h"
#include "tests/module/TransferFormSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>

namespace qm {
namespace {

// Fixture that opens the transfer form through OpenTransferForm after registering a scripted F2
// window on the host. The client ini text is a constructor argument so a subclass can open the
// same form under another code page.
class BaseOptTest : public testing::Test {
 protected:
  explicit BaseOptTest(const QString& clientIni =
                           QStringLiteral("[CodePage]\nUICodePage=936\nDBCodePage=936\n"))
      : platform(clientIni) {}
  void SetUp() override {
    host->AddService("Com_F2Window", Variant(DispatchPtr(lookup)));
    // Records the first argument of each date-window request and always answers with the key
    // 20250304.
    lookup->On("ShowInputDay", [this](VariantList& args) -> Variant {
      dayRequests.push_back(args.at(0));
      return QStringLiteral("20250304");
    });
    form = test::OpenTransferForm(host);
    // A fatal assertion here skips the test body when the form could not be opened.
    ASSERT_NE(form, nullptr);
    dialogs->Clear();
  }
  void TearDown() override {
    if (form) form->Free();
  }
  // The environment element of the package the form builds now.
  Variant Env(int k) {
    EXPECT_TRUE(form->BuildJobPackage());
    return form->JobPackage[0][k];
  }
  // Makes the form's application server a scripted one.
  std::shared_ptr<test::ScriptedObject> FakeServer() {
    auto server = std::make_shared<test::ScriptedObject>();
    form->AppServer = Variant(DispatchPtr(server));
    return server;
  }
  QStringList Texts() { return test::MessageTexts(*dialogs); }

  test::PlatformFixture platform;
  ScopedScriptedDialogs dialogs;
  std::shared_ptr<test::TestHost> host = std::make_shared<test::TestHost>();
  std::shared_ptr<test::ScriptedObject> lookup = std::make_shared<test::ScriptedObject>();
  VariantList dayRequests;
  // OK and Cancel can destroy the form, after which the QPointer reads null. Tests wait on that,
  // and TearDown then skips Free.
  QPointer<TfrmExgr05> form;
};

// With ed04 filled, OK gives OutcomeCode 1, an eight-character job identifier as OutcomeValue, and
// I;000004 carrying that identifier. The package's top bound of 2 means three arrays: environment,
// captions and values.
TEST_F(BaseOptTest, OkSubmitsThePackageShowsTheIdentifierAndCloses) {
  form->ed04->SetText("V1");
  form->btnOk->Click();
  ASSERT_EQ(form->OutcomeCode, 1);
  const QString jobId = VarToStr(form->OutcomeValue);
  EXPECT_EQ(jobId.size(), 8) << jobId.toStdString();
  EXPECT_EQ(Texts(), QStringList{"I;000004 " + jobId + " "});
  const Variant& package = form->JobPackage;
  EXPECT_EQ(package.Bound(1).High, 2) << "a one-off job has no period elements";
  EXPECT_EQ(VarToStr(package[0][1]), "EXGR05");
  EXPECT_EQ(package[0][2].ToInt(), 14) << "the report form's environment";
  EXPECT_EQ(package[0][10].ToInt(), 0) << "the work queue is chosen at creation";
  EXPECT_EQ(VarToStr(package[2][4]), "V1");
  // Waits up to five seconds for the form to be destroyed.
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.isNull(); }, 5000)) << "closes after OK";
}

TEST_F(BaseOptTest, StayModeSubmitsAgainAndCancelKeepsTheLastIdentifier) {
  // The menu item switches OK to stay mode. Each later OK submits a new job, and the button takes
  // btnOK01's glyph.
  form->miOKNoExit->Click();
  const QString first = VarToStr(form->OutcomeValue);
  form->btnOk->Click();
  const QString second = VarToStr(form->OutcomeValue);
  EXPECT_NE(first, second);
  EXPECT_FALSE(form->CloseAfterOk);
  EXPECT_EQ(form->btnOk->Glyph()->Image(), form->btnOK01->Glyph()->Image());
  // Pending events are run so that a queued close, had there been one, would already have
  // destroyed the form.
  QCoreApplication::processEvents();
  ASSERT_FALSE(form.isNull()) << "the form stays";
  // Cancel sets OutcomeCode 2 but leaves OutcomeValue at the last identifier, and then closes the
  // form.
  form->btnCancel->Click();
  EXPECT_EQ(form->OutcomeCode, 2);
  EXPECT_EQ(VarToStr(form->OutcomeValue), second);
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.isNull(); }, 5000));
}

// A Request answer of "error" in either case, or a raised exception, counts as a failed
// submission. The server's ErrorDescript text is shown as E;000013, OutcomeCode stays 0 and the
// form stays open. requests ending at 3 shows each row reached the server once.
TEST_F(BaseOptTest, AFailedSubmissionShowsTheServersReasonAndStaysOpen) {
  auto server = FakeServer();
  int requests = 0;
  const struct {
    const char* name;
    std::function<Variant()> answer;
  } rows[] = {{"error in lower case", [] { return Variant("error"); }},
              {"ERROR", [] { return Variant("ERROR"); }},
              {"a raising call", []() -> Variant { throw EOleException("connection lost"); }}};
  for (const auto& row : rows) {
    // row is captured by reference; the lambda runs only during this iteration's click, while row
    // still exists.
    server->On("Request", [&](VariantList&) {
      ++requests;
      return row.answer();
    });
    server->On("ErrorDescript", [](VariantList&) { return Variant("磁盘已满"); });
    dialogs->Clear();
    form->btnOk->Click();
    EXPECT_EQ(Texts(), QStringList{"E;000013 磁盘已满 "}) << row.name;
    EXPECT_EQ(form->OutcomeCode, 0) << row.name;
  }
  EXPECT_EQ(requests, 3);
  // When ErrorDescript itself raises, that exception's own text is shown as an error in place of
  // E;000013.
  server->On("ErrorDescript", [](VariantList&) -> Variant { throw EOleException("gone"); });
  dialogs->Clear();
  form->btnOk->Click();
  ASSERT_EQ(dialogs->Messages().size(), 1u);
  EXPECT_EQ(dialogs->Messages()[0].Text, "gone") << "the failing call's own error";
  EXPECT_EQ(dialogs->Messages()[0].Type, mtError);
  QCoreApplication::processEvents();
  EXPECT_FALSE(form.isNull());
}

// Element 10 is 1 for real time, 2 for a set time and 0 for the queue, and element 11 carries the
// moment. For real time it must lie within one minute of Now(), which is 1/24/60 of a day.
TEST_F(BaseOptTest, TheGenerationTimeGoesIntoElementsTenAndEleven) {
  form->rdoRealTime->SetChecked(true);
  EXPECT_EQ(Env(10).ToInt(), 1);
  EXPECT_NEAR(Env(11).ToDate(), Now(), 1.0 / 24 / 60) << "now";
  form->rdoExceptTime->SetChecked(true);
  // Choosing a set time enables the time panel and makes edDate required.
  EXPECT_TRUE(form->pnlTime->Enabled());
  EXPECT_EQ(form->RequiredControls(), "edDate") << "the set day is required";
  form->edDate->SetText("2025/03/04");
  form->edHour->SetText("8");
  form->edMin->SetText("5");
  EXPECT_EQ(Env(10).ToInt(), 2);
  EXPECT_EQ(Env(11).Type(), VarType::Date);
  // Date and time add up as a day number and a day fraction: 8:05 is 485/1440 of a day, about
  // 0.3368.
  EXPECT_DOUBLE_EQ(Env(11).ToDate(), EncodeDate(2025, 3, 4) + EncodeTime(8, 5, 0, 0));
  form->edMin->SetText("");
  // An empty minute makes the set time unreadable. The build fails with E;000005, and the host is
  // asked for I,000009 and I,000010 to fill in that message.
  EXPECT_FALSE(form->BuildJobPackage()) << "a set time that cannot be read";
  ASSERT_FALSE(dialogs->Messages().empty());
  EXPECT_TRUE(dialogs->Messages().back().Text.startsWith("E;000005"));
  for (const char* text : {"GetMessage(I,000009)", "GetMessage(I,000010)"})
    EXPECT_TRUE(host->Calls.contains(text)) << text << ": the message names date and time";
  // The queue disables the panel, drops edDate from the required list and sets element 10 to 0.
  form->rdoQueue->SetChecked(true);
  EXPECT_FALSE(form->pnlTime->Enabled());
  EXPECT_EQ(form->RequiredControls(), "");
  EXPECT_EQ(Env(10).ToInt(), 0);
}

// The required check runs before Request, so nothing is sent. E;000037 is shown and tsOption2, the
// page holding edDate, is brought to the front.
TEST_F(BaseOptTest, AnEmptySetDayIsRequiredBeforeAnythingIsSent) {
  auto server = FakeServer();
  int requests = 0;
  server->On("Request", [&](VariantList&) {
    ++requests;
    return Variant("00000009");
  });
  form->rdoExceptTime->SetChecked(true);
  form->btnOk->Click();
  EXPECT_EQ(requests, 0);
  EXPECT_EQ(Texts(), QStringList{"E;000037  "});
  EXPECT_EQ(form->pgOption->ActivePage(), form->tsOption2) << "the page of the empty control";
}

// Traced: "ed04;Y" plus the set day gives "edDate,ed04;Y", keeping the module entry's flag. A new
// module list "ed05" gives "ed05,edDate". The queue then drops edDate and leaves ",ed05", leading
// comma included.
TEST_F(BaseOptTest, TheModulesRequiredControlsAndTheFormsOwnAreKeptTogether) {
  form->SetRequiredControls("ed04;Y");
  form->rdoExceptTime->SetChecked(true);
  EXPECT_EQ(form->RequiredControls(), "edDate,ed04;Y") << "the module's entry kept with its flag";
  form->SetRequiredControls("ed05");
  EXPECT_EQ(form->RequiredControls(), "ed05,edDate") << "the form's own entry kept by name";
  form->rdoQueue->SetChecked(true);
  EXPECT_EQ(form->RequiredControls(), ",ed05");
  // The module's control stays coloured, while edDate, no longer required, gets its colour back.
  EXPECT_EQ(form->ed05->Color(), TColor(0xAFFFFF));
  EXPECT_NE(form->edDate->Color(), TColor(0xAFFFFF)) << "its colour given back";
}

// Generation 2 sends element 12 as XML naming the user, with '"' written as &quot; and '<' as
// &lt;. Unchecking sends an empty wide string, but NotifyRecipients keeps the last XML. The
// earlier generation sends an integer: 1 for neither box, 2 for alarm, 3 for pager and 4 for both.
TEST_F(BaseOptTest, NotificationIsElementTwelve) {
#if QM_FRAMEWORK_GENERATION >= 2
  EXPECT_FALSE(form->btnNotify->Enabled());
  form->UserID = "D\"S<";
  form->chkNotify->Click();  // as the user clicks it
  EXPECT_TRUE(form->btnNotify->Enabled());
  const QString expected =
      "<?xml version=\"1.0\" encoding=\"GB2312\"?><Root><R1 ID=\"D&quot;S&lt;\" Name=\"\" "
      "Type=\"5\" Msg=\"YNN\"/></Root>";
  EXPECT_EQ(VarToStr(Env(12)), expected) << "the user named, quoted as XML requires";
  form->chkNotify->Click();
  EXPECT_EQ(Env(12).Type(), VarType::WideString);
  EXPECT_EQ(VarToStr(Env(12)), "") << "unchecked, whoever was chosen";
  EXPECT_EQ(form->NotifyRecipients, expected);
#else
  const struct {
    bool alarm, pager;
    int element;
  } rows[] = {{false, false, 1}, {true, false, 2}, {false, true, 3}, {true, true, 4}};
  for (const auto& r : rows) {
    form->chkAlarm->SetChecked(r.alarm);
    form->chkDsPager->SetChecked(r.pager);
    EXPECT_EQ(Env(12).Type(), VarType::Integer);
    EXPECT_EQ(Env(12).ToInt(), r.element) << r.alarm << r.pager;
  }
#endif
}

// These are read during InitWithParams. SchemeProperties lists component.property names, each
// ended by ';', in the same form that ApplySavedValues reads.
TEST_F(BaseOptTest, RightsAndSchemePropertiesAreLoadedWithTheConnection) {
  EXPECT_EQ(form->RightsText, "ALL") << "from GetPower for the user DS";
  EXPECT_TRUE(form->LookupFlagA);
  EXPECT_EQ(form->SchemeProperties,
            "cbo01.itemindex;cbo02.itemindex;cbo03.itemindex;ed04.text;ed05.text;"
            "edNoteID.text;edNote1.text;edNote2.text;edNote3.text;chkNoteEPPrint.checked;"
            "edSignInID.text;edSignIn1.text;edSignIn2.text;edSignIn3.text;"
            "chkSignInEPPrint.checked;")
      << "the report form adds its footer and sign-off blocks";
  EXPECT_FALSE(form->pnlCondition->isHidden());
  EXPECT_EQ(form->DateControls(), "edDate,meStartDate,meEndDate,edPrintDate");
}

// The key 20250304 returned by ShowInputDay appears in edDate as "2025/03/04" under date kind 1,
// and exactly one request is expected.
TEST_F(BaseOptTest, F2InTheSetDayOpensTheDateWindow) {
  form->F2KeyAction(Qt::Key_F2, form->edDate);
  EXPECT_EQ(form->edDate->GetText(), "2025/03/04");
  ASSERT_EQ(dayRequests.size(), 1u);
  EXPECT_FALSE(dayRequests[0][0].ToBool()) << "no era calendar for date kind 1";
}

// btnSpd sits flush against the right edge of btnOk at the same height. The geometry and tab-order
// checks fix the option form's own system-page layout: print date first, generation time second,
// then the notify check box in generation 2.
TEST_F(BaseOptTest, TheSystemPageAndTheOkModeArrow) {
  form->Show();
  EXPECT_EQ(form->btnSpd->Left(), form->btnOk->Left() + form->btnOk->Width());
  EXPECT_EQ(form->btnSpd->Height(), form->btnOk->Height());
  EXPECT_TRUE(form->btnSpd->isVisibleTo(form));
  form->pgOption->SetActivePage(form->tsOption2);
  form->TfrmBaseOpt::BuildSystemPage();  // the option form's own layout, under the report form's
  EXPECT_EQ(form->grpGenTime->geometry(), QRect(8, 41, 220, 115));
  EXPECT_GE(form->Height(), 275);
  EXPECT_GE(form->Width(), 340);
  EXPECT_EQ(form->edPrintDate->TabOrder(), 0);
  EXPECT_EQ(form->grpGenTime->TabOrder(), 1);
  EXPECT_EQ(form->pnlTime->geometry(), QRect(15, 60, 200, 50));
#if QM_FRAMEWORK_GENERATION >= 2
  EXPECT_EQ(form->chkNotify->TabOrder(), 2);
  EXPECT_EQ(form->btnNotify->Left(), 108);
  EXPECT_FALSE(form->grpAlarm->isVisibleTo(form));
#else
  EXPECT_TRUE(form->grpAlarm->isVisibleTo(form));
  EXPECT_FALSE(form->chkNotify->isVisibleTo(form));
#endif
  EXPECT_FALSE(form->tsPeriodOption->TabVisible()) << "the period page waits for btnPeriod";
}

// The same fixture under UI code page 437, with no DBCodePage line.
class BaseOptEnglishTest : public BaseOptTest {
 protected:
  BaseOptEnglishTest() : BaseOptTest(QStringLiteral("[CodePage]\nUICodePage=437\n")) {}
};

// Under code page 437 the notify button sits at 160, where under 936 it sits at 108.
TEST_F(BaseOptEnglishTest, TheNotifyButtonLeavesRoomForTheEnglishCaption) {
#if QM_FRAMEWORK_GENERATION >= 2
  form->TfrmBaseOpt::BuildSystemPage();
  EXPECT_EQ(form->btnNotify->Left(), 160);
#endif
}

}  // namespace
}  // namespace qm
