// The host shell as a workstation runs it, offscreen: exgr-host loads the module, creates the
// job form connected to an in-process application server (the client configuration names
// 127.0.0.1), or to qmx-appserver after logging its user in, and prints what happened; nobody
// is there to answer a dialog.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QRegularExpression>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "tests/peers/PeerTestSupport.h"
#include "tests/support/TestSupport.h"

namespace qm {
namespace {

using peertest::BinPath;
using peertest::kWaitMs;

class HostShellTest : public testing::Test {
 protected:
  // Builds a fresh layout for each test: a client folder with its configuration, a server folder
  // holding the module's server library and the demo database, and a registry file that names both
  // folders and the libraries of the prog ids. Host passes the registry file's path and the server
  // folder to every program it runs.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // Both folders end in '/', so the plain concatenations below (client + file name, server_ +
    // "S_PKG") form valid paths.
    const QString client = dir_.filePath(QStringLiteral("client/"));
    server_ = dir_.filePath(QStringLiteral("server/"));
    QDir().mkpath(client);
    QDir().mkpath(server_);
    // UI and database code pages are both 936, the same value Host gives QMX_ANSI_CODEPAGE, so
    // narrow texts are read the same way on each side.
    test::WriteFile(client + "CorvaneC.ini",
                    "[CodePage]\nUICodePage=936\nDBCodePage=936\n"
                    "[Server Information]\nComputerName=127.0.0.1\nServerPort=211\n");
    // REGEDIT4 text; %1 and %2 become the client and server folders, each with its trailing '/'.
    QString registry = QStringLiteral(
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\QMX\\Corvane]\n"
        "\"ClientPath\"=\"%1\"\n\"ServerPath\"=\"%2\"\n")
                           .arg(client, server_);
    // Both prog ids resolve to the same library and the same factory name, so either name the host
    // asks for loads ReportCounterS.so from the build's bin folder.
    for (const char* progId : {"ReportCounterS.dmReportCounter", "ReportCounterS.dmHostServices"})
      registry += QStringLiteral("\n[HKEY_CLASSES_ROOT\\%1]\n\"Library\"=\"%2\"\n"
                                 "\"Factory\"=\"CreateReportCounterS\"\n")
                      .arg(QLatin1String(progId), BinPath(QStringLiteral("ReportCounterS.so")));
    // The queue manager's class, loaded from the build; the report-design test shows its report
    // through this object.
    registry += QStringLiteral("\n[HKEY_CLASSES_ROOT\\QueueManagerC.Class1]\n\"Library\"=\"%1\"\n"
                               "\"Factory\"=\"CreateQueueManagerC\"\n")
                    .arg(BinPath(QStringLiteral("QueueManagerC.so")));
    QDir().mkpath(server_ + "S_PKG");
    // A symbolic link rather than a copy, so the server folder always loads the library file the
    // build just produced.
    QFile::link(BinPath(QStringLiteral("EXGR05S.so")), server_ + "S_PKG/EXGR05S.so");
    registryFile_ = test::WriteFile(dir_.filePath(QStringLiteral("registry.reg")),
                                    registry.toUtf8());
    // Seeded last, once the server folder exists.
    test::SeedDemoDatabase(server_);
  }

  // Runs exgr-host (or another program of the build) to its end; the lines it printed.
  QStringList Host(const QStringList& args,
                   const QString& program = QStringLiteral("exgr-host")) {
    // Each call starts a new process, so state such as an unread notice is seen as a fresh start
    // of the host would see it.
    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QMX_REGISTRY"), registryFile_);
    environment.insert(QStringLiteral("QMX_SERVER_PLATFORM"), server_);
    environment.insert(QStringLiteral("QMX_ANSI_CODEPAGE"), QStringLiteral("936"));
    // No display is needed; dialogs are drawn offscreen and their text reaches standard output.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    host.setProcessEnvironment(environment);
    host.start(BinPath(program), args);
    // The limit is three times kWaitMs, 60000 ms. If it is reached, the test fails here but still
    // reads whatever output was printed.
    EXPECT_TRUE(host.waitForFinished(3 * kWaitMs)) << "the host did not end by itself";
    // A crash or kill gives -1, so tests that expect 0 or 1 fail. exitCode_ holds only the last
    // call's code and must be read straight after the call it belongs to.
    exitCode_ = host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1;
    // Output that ends in '\n' leaves an empty last element. Callers use contains and filter, so
    // it does no harm here.
    return QString::fromUtf8(host.readAllStandardOutput()).split(QLatin1Char('\n'));
  }
  // Runs a qmx-appserver subcommand on the server folder. Empty lines are dropped, so size()
  // counts printed lines: a single "run-due" line gives a size of 1.
  QStringList Server(QStringList args) {
    args << QStringLiteral("--platform") << server_;
    QStringList lines = Host(args, QStringLiteral("qmx-appserver"));
    lines.removeAll(QString());
    return lines;
  }

  QTemporaryDir dir_;
  QString server_;
  QString registryFile_;
  int exitCode_ = -1;
};

TEST_F(HostShellTest, ShowsTheFormConnectedWithProgramAndCompanyInItsCaption) {
  const QStringList out = Host({});
  EXPECT_EQ(exitCode_, 0) << out.join('\n').toStdString();
  EXPECT_TRUE(out.contains("CreateForm=0"));
  EXPECT_TRUE(out.contains("FormInfo=DS,DEMO,EXGR05,资料抛转作业")) << "program from ADMMB";
  EXPECT_TRUE(out.contains("Caption=资料抛转作业[示范科技股份有限公司]"))
      << out.join('\n').toStdString();
  // The whole list is compared, so a missing, extra or reordered notification fails the test; the
  // four codes are checked as exact strings.
  const QStringList notifications = out.filter(QStringLiteral("notify "));
  EXPECT_EQ(notifications, QStringList({"notify 0x100", "notify 0x110", "notify 0x120",
                                        "notify 0x130"}));
  EXPECT_TRUE(out.contains("ResultCode=0"));
  EXPECT_TRUE(out.filter(QStringLiteral("Message=")).isEmpty()) << "no message on the way";
}

// With --short-params the form is not created: the exit code is 1 and CreateForm reports -1.
// Exactly three messages must appear, and the first two must be identical.
TEST_F(HostShellTest, FourCreationParametersAreRefusedWithItsMessagesAnswered) {
  const QStringList out = Host({QStringLiteral("--short-params")});
  EXPECT_EQ(exitCode_, 1);
  EXPECT_TRUE(out.contains("CreateForm=-1"));
  const QStringList messages = out.filter(QStringLiteral("Message="));
  ASSERT_EQ(messages.size(), 3) << out.join('\n').toStdString();
  EXPECT_EQ(messages[0], messages[1]) << "the code is shown again by the connection";
  EXPECT_TRUE(out.contains("notify 0x130")) << "the form closed itself";
}

TEST_F(HostShellTest, NamedOptionValuesArePassedOrRefused) {
  // Valid values for a combo and an edit give PassParams=0.
  EXPECT_TRUE(Host({"--set", "cbo01=2", "--set", "ed04=7.1"}).contains("PassParams=0"));
  // An out-of-range combo item still returns RunWithParams=0, but it produces exactly one message;
  // a name that is not a control also produces exactly one.
  const QStringList refused = Host({"--set", "cbo01=9", "--run"});
  EXPECT_TRUE(refused.contains("RunWithParams=0")) << refused.join('\n').toStdString();
  EXPECT_EQ(refused.filter(QStringLiteral("Message=")).size(), 1) << "W;000014 for item 9";
  EXPECT_EQ(Host({"--set", "lblNone=1"}).filter(QStringLiteral("Message=")).size(), 1)
      << "a name that is no control of the form";
}

TEST_F(HostShellTest, RunSubmitsTheJobAndCancelCancels) {
  const QStringList out = Host({"--set", "ed04=V1", "--set", "ed05=V2", "--run"});
  ASSERT_TRUE(out.contains("ResultCode=1")) << out.join('\n').toStdString();
  const QStringList values = out.filter(QStringLiteral("ResultValue="));
  ASSERT_EQ(values.size(), 1);
  // section('=', 1) keeps the text after the first '='; the identifier must be 8 characters long.
  const QString jobId = values[0].section(QLatin1Char('='), 1);
  EXPECT_EQ(jobId.size(), 8) << "the server's job identifier";
  EXPECT_TRUE(out.filter(QStringLiteral("Message=")).isEmpty())
      << "a job run by the host is reported to it, not shown";
  // Run directly instead of through Server(), because the whole listing is searched for the
  // identifier followed by its tab-separated state and count.
  QProcess jobs;
  jobs.start(BinPath(QStringLiteral("qmx-appserver")),
             {QStringLiteral("jobs"), QStringLiteral("--platform"), server_});
  ASSERT_TRUE(jobs.waitForFinished(kWaitMs));
  const QString listed = QString::fromUtf8(jobs.readAllStandardOutput());
  EXPECT_TRUE(listed.contains(jobId + QStringLiteral("\twaiting\t0\t"))) << listed.toStdString();

  // A cancel gives ResultCode=2, and the exact line "ResultValue=" shows that no identifier is
  // returned.
  const QStringList cancelled = Host({"--set", "ed04=V1", "--cancel"});
  EXPECT_TRUE(cancelled.contains("ResultCode=2")) << cancelled.join('\n').toStdString();
  EXPECT_TRUE(cancelled.contains("ResultValue="));
}

TEST_F(HostShellTest, TheNoticeOfAFinishedJobIsShownOnceWhenTheHostStarts) {
  const QStringList out =
      Host({"--press", "chkNotify", "--set", "ed04=V1", "--set", "ed05=V2", "--run"});
  ASSERT_TRUE(out.contains("ResultCode=1")) << out.join('\n').toStdString();
  const QString id = out.filter(QStringLiteral("ResultValue=")).value(0).section('=', 1);
  // The host submitted the job with chkNotify pressed. One "run-due" runs it, and its single line
  // must begin with the identifier followed by "done".
  const QStringList ran = Server({"run-due"});
  ASSERT_EQ(ran.size(), 1);
  EXPECT_TRUE(ran[0].startsWith(id + "\tdone\t")) << ran[0].toStdString();

#if QM_FRAMEWORK_GENERATION < 2
  // The earlier form has no recipients: its element 12 is an alarm number, which names nobody.
  EXPECT_TRUE(peertest::ExportedJob(server_, id)["notices"].toArray().isEmpty());
  // Under the earlier generation the test stops here: no notices were recorded and nothing is
  // shown.
  EXPECT_TRUE(Host({}).filter(QStringLiteral("Message=")).isEmpty());
  return;
#endif
  // A fresh host with no arguments shows the finished job's notice exactly once. The next start
  // shows nothing, and the user's inbox then lists the message as read.
  const QStringList first = Host({}).filter(QStringLiteral("Message="));
  ASSERT_EQ(first.size(), 1) << "the submitting user is told by default";
  EXPECT_TRUE(first[0].contains(QStringLiteral("作业 %1（EXGR05 资料抛转作业）已于 ").arg(id)))
      << first[0].toStdString();
  EXPECT_TRUE(Host({}).filter(QStringLiteral("Message=")).isEmpty()) << "a message is new once";
  const QStringList inbox = Server({"inbox", "DS"});
  ASSERT_EQ(inbox.size(), 1);
  EXPECT_TRUE(inbox[0].contains(QStringLiteral("\tread\t"))) << inbox[0].toStdString();
}

#if QM_FRAMEWORK_GENERATION >= 2
// Two recipients chosen for the notice: each is told, in the way chosen for them.
TEST_F(HostShellTest, EachChosenRecipientIsToldWhenTheJobEnds) {
  // Two recipients, the submitting user DS and user 0002; each receives one message in the inbox,
  // and two notices are stored in the state "sent".
  const QString recipients = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"GB2312\"?><Root>"
      "<R1 ID=\"DS\" Name=\"\" Type=\"1\" Msg=\"YNN\"/>"
      "<R2 ID=\"0002\" Name=\"李四\" Type=\"1\" Msg=\"YNN\"/></Root>");
  const QStringList out = Host({"--press", "chkNotify", "--recipients", recipients, "--set",
                                "ed04=V1", "--set", "ed05=V2", "--run"});
  ASSERT_TRUE(out.contains("ResultCode=1")) << out.join('\n').toStdString();
  const QString id = out.filter(QStringLiteral("ResultValue=")).value(0).section('=', 1);
  // One due run ends the job, and that is what sends the notices to both recipients.
  ASSERT_EQ(Server({"run-due"}).size(), 1);
  for (const char* user : {"DS", "0002"}) {
    const QStringList inbox = Server({"inbox", user});
    ASSERT_EQ(inbox.size(), 1) << user;
    EXPECT_TRUE(inbox[0].contains(id)) << inbox[0].toStdString();
  }
  const QJsonArray notices = peertest::ExportedJob(server_, id)["notices"].toArray();
  ASSERT_EQ(notices.size(), 2);
  for (const QJsonValue& notice : notices)
    EXPECT_EQ(notice.toObject()["state"].toString(), "sent") << notice.toObject()["recipient"].toString().toStdString();
}
#endif

TEST_F(HostShellTest, ReportDesignShowsTheReportInTheQueueManagersViewer) {
  const QString picture = dir_.filePath(QStringLiteral("report.png"));
  // --design together with --report-picture saves the displayed report as an image at that path.
  const QStringList out = Host({"--set", "ed04=V1", "--set", "ed05=V2", "--design",
                                "--report-picture", picture});
  EXPECT_TRUE(out.contains("ReportPicture=saved")) << out.join('\n').toStdString();
  EXPECT_TRUE(out.contains("ResultCode=1"));
  EXPECT_TRUE(out.filter(QStringLiteral("Message=")).isEmpty()) << out.join('\n').toStdString();
  const QImage image(picture);
  ASSERT_FALSE(image.isNull());
  // The image must load and be wider than 300 pixels, so an empty or tiny picture fails.
  EXPECT_GT(image.width(), 300);
}

TEST_F(HostShellTest, AMonthlyJobOnTheLastFridayRunsThreeTimesAndEnds) {
  // Presses the period button and sets a monthly rule on its controls, with a range that ends
  // after 3 runs; both the preview and the submitted job use the same arguments.
  const QStringList period = {"--press", "btnPeriod", "--set", "rdoEveryMonth=1", "--set",
                              "rdomonth_2=1", "--set", "cbo1Month_M2=最后", "--set",
                              "cbo2Month_M2=星期五", "--set", "rbCycleRang_2=1", "--set",
                              "meCycleRang_2=3", "--set", "ed04=V1", "--set", "ed05=V2"};
  // "--preview 5" asks for up to five planned runs. The regular expression keeps only lines that
  // begin with a digit and a tab; the range ending after 3 leaves exactly three.
  QStringList previewed = Host(period + QStringList{"--preview", "5"}).filter(QRegularExpression("^\\d\t"));
  ASSERT_EQ(previewed.size(), 3) << "three runs, then the range ends";
  for (const QString& line : previewed)
    EXPECT_EQ(QDate::fromString(line.section('\t', 1, 1).left(10), Qt::ISODate).dayOfWeek(),
              Qt::Friday) << line.toStdString();

  const QStringList out = Host(period + QStringList{"--run"});
  ASSERT_TRUE(out.contains("ResultCode=1")) << out.join('\n').toStdString();
  const QString id = out.filter(QStringLiteral("ResultValue=")).value(0).section('=', 1);
  // The server's preview for the job must match the form's lines exactly; both lists are free of
  // empty lines.
  EXPECT_EQ(Server({"preview", id}), previewed) << "the server plans what the form showed";
  QStringList reports;
  for (const QString& line : previewed) {
    // Each planned time is passed as "--now", so every call runs exactly one occurrence of the
    // job; the report path is the text after "report ".
    const QStringList ran = Server({"run-due", "--now", line.section('\t', 1, 1)});
    ASSERT_EQ(ran.size(), 1) << line.toStdString();
    EXPECT_TRUE(ran[0].startsWith(id + "\tdone\t")) << ran[0].toStdString();
    reports << ran[0].section(QStringLiteral("report "), 1);
  }
  EXPECT_EQ(reports.size(), 3);
  // removeDuplicates returns how many it removed, so 0 means the three report paths are distinct.
  EXPECT_EQ(reports.removeDuplicates(), 0) << "each run has its own report";
  // After the third run the range is over, so even the furthest date finds nothing due.
  EXPECT_TRUE(Server({"run-due", "--now", "9999-12-31 00:00:00"}).isEmpty());
}

// Against a server over the network the host logs its user in before it creates the form, and
// the form's connection presents the session's ticket.
TEST_F(HostShellTest, LogsInAtTheServerBeforeTheFormAndSubmitsInTheSession) {
  // InitDemo sets DS's password. The server runs with --no-runner, and the client configuration is
  // rewritten to point at the port this server picked.
  peertest::InitDemo(server_);
  peertest::ServerProcess server(server_, {"--no-runner"});
  ASSERT_GT(server.Port(), 0);
  test::WriteSocketClientIni(dir_.filePath(QStringLiteral("client/")), server.Port());
  const QString wrong = test::WriteFile(dir_.filePath(QStringLiteral("wrong")), "Pa55word\n");

  // A wrong password ends the host with exit code 1 before any form exists, so no CreateForm line
  // is printed.
  const QStringList refused = Host({"--password-file", wrong, "--set", "ed04=V1", "--run"});
  EXPECT_EQ(exitCode_, 1);
  EXPECT_TRUE(refused.contains("Login=failed Wrong user or password"))
      << refused.join('\n').toStdString();
  EXPECT_TRUE(refused.filter(QStringLiteral("CreateForm=")).isEmpty()) << "no form without login";

  // With the correct password file the login succeeds, and the submitted job is recorded under the
  // user DS. Stop must then return 0, a clean exit on SIGTERM.
  const QStringList out = Host({"--password-file", peertest::TestPasswordFile(dir_.path()),
                                "--set", "ed04=V1", "--set", "ed05=V2", "--run"});
  EXPECT_TRUE(out.contains("Login=ok")) << out.join('\n').toStdString();
  ASSERT_TRUE(out.contains("ResultCode=1")) << out.join('\n').toStdString();
  const QString id = out.filter(QStringLiteral("ResultValue=")).value(0).section('=', 1);
  EXPECT_EQ(peertest::ExportedJob(server_, id)["user"].toString(), QStringLiteral("DS"));
  EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
}  // namespace qm
