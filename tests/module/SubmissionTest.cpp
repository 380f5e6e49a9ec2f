// A job submitted from the transfer form over a real socket to a running qmx-appserver; an
// outside reader (Python with its own msgpack and SQLite) takes the stored package apart and
// compares it with what the form showed.
#include "controls/DBLabel.h"
#include "controls/BtChkBox.h"
#include "controls/QmRadioButton.h"
#include "framework/BaseOpt.h"
#include "module/EXGR05CF.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/Mask.h"
#include "platform/widgets/Menus.h"
#include "platform/widgets/Spin.h"
#include "platform/widgets/StdCtrls.h"
#include "tests/peers/PeerTestSupport.h"
#include "tests/module/TransferFormSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace qm {
namespace {

// The stored package records a combo box as its one-based position as text, then its shown text;
// with ItemIndex 1 and text "X" this gives ["2", "X"].
QJsonValue Shown(TComboBox* combo) {
  return QJsonArray{QString::number(combo->ItemIndex() + 1), combo->GetText()};
}

// Starts a real server on the demo data, logs DS in for a ticket and submits from the form. It
// then writes the package the form should have produced to a JSON file, and has a Python reader
// compare that file with the job stored in the server's SQLite database.
TEST(Submission, TheStoredPackageHoldsWhatTheFormShowed) {
  test::PlatformFixture platform;
  peertest::InitDemo(platform.ServerFolder());
  peertest::ServerProcess server(platform.ServerFolder());
  ASSERT_GT(server.Port(), 0);
  // The client configuration points the form at this port, which is why the form below is expected
  // to leave LocalMode off and go over the socket.
  test::WriteSocketClientIni(platform.ClientFolder(), server.Port());
  // The dialogs are scripted so that no message box blocks the test; on a failed submission the
  // last message shown is printed with the assertion.
  ScopedScriptedDialogs dialogs;
  auto host = std::make_shared<test::TestHost>();
  host->SessionTicket = peertest::LoginTicket(server.Port(), "DS");
  QPointer<TfrmExgr05> form = test::OpenTransferForm(host);
  ASSERT_FALSE(form.isNull());
  ASSERT_FALSE(form->LocalMode) << "a socket connection";

  // The values set from here on reappear below in the expected package: the print date 2025/03/04
  // as "20250304", and the run time 2025/03/16 8:05 as runAt.
  form->cbo02->SetItemIndex(1);
  form->cbo03->SetItemIndex(9);
  form->ed04->SetText("V1");
  form->ed05->SetText("版本二");
  form->edPrintDate->SetText("2025/03/04");
  form->rdoExceptTime->SetChecked(true);
  form->edDate->SetText("2025/03/16");
  form->edHour->SetText("8");
  form->edMin->SetText("5");
  // The test takes OutcomeCode 1 as an accepted submission and OutcomeValue as the job id that it
  // hands to the reader.
  form->miOKNoExit->Click();
  ASSERT_EQ(form->OutcomeCode, 1) << dialogs->Messages().back().Text.toStdString();
  const QString jobId = VarToStr(form->OutcomeValue);

  QJsonArray captions;
  // Each caption entry is a label's caption paired with the name of the control it describes; the
  // two group boxes stand for both roles.
  const std::pair<TControl*, TControl*> options[] = {{form->lbl01, form->cbo01},
                                                     {form->lbl02, form->cbo02},
                                                     {form->lbl03, form->cbo03},
                                                     {form->lbl04, form->ed04},
                                                     {form->lbl05, form->ed05},
                                                     {form->grpSignIn, form->grpSignIn},
                                                     {form->grpNote, form->grpNote},
                                                     {form->lblDateType, form->cboDateType},
                                                     {form->lblToday, form->edPrintDate}};
  for (const auto& [label, control] : options)
    captions.append(QJsonArray{label->Caption(), control->Name()});
  // Each print-page group is expected as its check box's caption, then false and four empty texts.
  const auto block = [](TCheckBox* eachPage) {
    return QJsonArray{eachPage->Caption(), false, "", "", "", ""};
  };
  const QJsonArray values{Shown(form->cbo01),
                          Shown(form->cbo02),
                          QJsonArray{"A", "A.全部"},
                          form->ed04->GetText(),
                          form->ed05->GetText(),
                          block(form->chkSignInEPPrint),
                          block(form->chkNoteEPPrint),
                          QJsonArray{1, "公历 YYYYMMDD"},
                          "20250304"};
  // Date and time add as day serials: 8:05 is 8/24 + 5/1440 of a day, about 0.3368, on top of the
  // serial for 2025-03-16.
  const double runAt = EncodeDate(2025, 3, 16) + EncodeTime(8, 5, 0, 0);
  // Environment elements are keyed by their one-based position as text; element 7 carries no fixed
  // date, while element 11 must equal runAt.
  const QJsonObject environment{
      {"1", "EXGR05"}, {"2", 14}, {"3", 9}, {"4", "DEMO"}, {"5", "DS"}, {"6", "DEMODB"},
      {"7", QJsonObject{{"date", "any"}}}, {"8", "EXGR05S.Class1"}, {"9", "R"}, {"10", 2},
      {"11", QJsonObject{{"date", runAt}}},
#if QM_FRAMEWORK_GENERATION >= 2
      {"12", ""},  // nobody to notify
#else
      {"12", 1},  // the earlier generation's notification kinds: none chosen
#endif
      {"13", 1}, {"14", ""}};  // a report file, no extension name
  const QString expected = test::WriteFile(
      platform.ServerFolder() + "expected.json",
      QJsonDocument(QJsonObject{{"environment", environment},
                                {"captions", captions},
                                {"values", values}})
          .toJson());
  // The reader script sits beside this source file; it exits with 0 and prints only "ok" when the
  // stored job matches the expected file.
  QProcess python;
  python.start("/usr/bin/python3",
               {QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath("read_stored_package.py"),
                "--database", platform.ServerFolder() + "qmx-appserver.db", "--job", jobId,
                "--expected", expected});
  ASSERT_TRUE(python.waitForFinished(peertest::kWaitMs));
  // Standard error is appended so that a failure message from Python shows in the assertion
  // output.
  const QString out = QString::fromUtf8(python.readAllStandardOutput() + python.readAllStandardError());
  EXPECT_EQ(python.exitCode(), 0) << out.toStdString();
  EXPECT_EQ(out.trimmed(), "ok");
  form->Free();
}

}  // namespace
}  // namespace qm
