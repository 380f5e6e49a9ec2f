// The report queue manager: the transfer form's report design runs the job here, the queue
// manager waits for its report on the application server and shows it in the viewer; a job of
// another user, a failed job and a report that never comes are answered non-zero.
#include "framework/BaseRpt.h"
#include "module/EXGR05CF.h"
#include "platform/Automation.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/StdCtrls.h"
#include "tests/module/TransferFormSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>

namespace qm {
namespace {

QWidget* Viewer() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("frmReportViewer") && w->isVisible()) return w;
  return nullptr;
}

class QueueManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    platform.AddClass("QueueManagerC.Class1", "QueueManagerC.so", "CreateQueueManagerC");
    // The module's server library where the platform installs it, for the local run.
    QDir().mkpath(platform.ServerFolder() + "S_PKG");
    QFile::link(QCoreApplication::applicationDirPath() + "/../bin/EXGR05S.so",
                platform.ServerFolder() + "S_PKG/EXGR05S.so");
    form = test::OpenTransferForm(host);
    ASSERT_NE(form, nullptr);
    dialogs->Clear();
  }
  void TearDown() override {
    if (form) form->Free();
    if (QWidget* viewer = Viewer()) delete viewer;
  }
  // A job the workstation runs itself, recorded on the server.
  QString LocalJob() {
    form->ed04->SetText("V1");
    EXPECT_TRUE(form->BuildJobPackage());
    return VarToStr(OleCall(form->AppServer, "Request1", {form->JobPackage, "WS-07"}));
  }
  int Open(const QString& id, const QString& user, int timeoutMs) {
    const Variant manager(CreateOleObject("QueueManagerC.Class1"));
    OlePut(manager, "TimeoutMs", timeoutMs);
    return OleCall(manager, "OpenReport",
                   {VarArrayOf({VarArrayOf({id, TfrmBaseRpt::ReportKey(id), user, 3}), user,
                                true})})
        .ToInt();
  }

  test::PlatformFixture platform;
  ScopedScriptedDialogs dialogs;
  std::shared_ptr<test::TestHost> host = std::make_shared<test::TestHost>();
  QPointer<TfrmExgr05> form;
};

TEST_F(QueueManagerTest, ReportDesignShowsTheRunsReportInTheViewer) {
  form->ed04->SetText("V1");
  form->ed05->SetText("V2");
  form->btnDesign->Click();
  EXPECT_EQ(form->OutcomeCode, 1) << test::MessageTexts(*dialogs).join('|').toStdString();
  EXPECT_TRUE(test::MessageTexts(*dialogs).isEmpty())
      << test::MessageTexts(*dialogs).join('|').toStdString();
  EXPECT_EQ(form->RunningWindow(), nullptr) << "closed once the report is shown";
  QWidget* viewer = Viewer();
  ASSERT_NE(viewer, nullptr) << "the report is shown";
  const QString page = viewer->findChild<QPlainTextEdit*>()->toPlainText();
  EXPECT_TRUE(page.contains("V1")) << page.toStdString();
  EXPECT_TRUE(page.contains("V2")) << page.toStdString();

  // Its export writes the pages as a PDF document.
  QTemporaryDir dir;
  const QString pdf = dir.filePath("report.pdf");
  bool written = false;
  ASSERT_TRUE(QMetaObject::invokeMethod(viewer, "ExportPdf", Q_RETURN_ARG(bool, written),
                                        Q_ARG(QString, pdf)));
  EXPECT_TRUE(written);
  QFile file(pdf);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.read(5) == "%PDF-");
}

TEST_F(QueueManagerTest, AnotherUsersJobAFailedJobAndAReportThatNeverComes) {
  const QString id = LocalJob();
  ASSERT_EQ(id.size(), 8) << id.toStdString();
  EXPECT_EQ(Open(id, "DS", 300), 2) << "no local run wrote its report";
  EXPECT_EQ(Open(id, "0002", 300), 1) << "not the job of this user";
  EXPECT_EQ(Open("99999999", "DS", 300), 1) << "no such job";
  EXPECT_EQ(Viewer(), nullptr);
}

}  // namespace
}  // namespace qm
