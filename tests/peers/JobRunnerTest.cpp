// The application server's job runner end to end: jobs submitted over loopback, run by
// "qmx-appserver run-due" or by a serving server, through the module's server library.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "platform/RemoteChannel.h"
#include "tests/peers/PeerTestSupport.h"

namespace qm {
namespace {

using namespace peertest;

class JobRunnerTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    InitDemo(dir_.path());
    Start({"--no-runner"});
  }
  void TearDown() override { EXPECT_EQ(server_->Stop(), 0); }

  void Start(const QStringList& extra) {
    if (server_) server_->Stop();
    server_ = std::make_unique<ServerProcess>(dir_.path(), extra);
    ASSERT_GT(server_->Port(), 0);
    if (ticket_.isEmpty()) ticket_ = LoginTicket(server_->Port(), "DS");
    connection_ = OpenAs(server_->Port(), "DS", ticket_);
  }

  QString Submit(const JobOrder& order, const char* method = "Request") {
    VariantList args{TransferPackage(order)};
    if (QLatin1String(method) == QLatin1String("Request1")) args.push_back("WS-07");
    const QString id =
        OleCall(Variant(connection_->AppServer()), QLatin1String(method), args).ToString();
    EXPECT_EQ(id.size(), 8) << id.toStdString();
    return id;
  }

  // "run-due"'s lines: job id -> [state, outcome].
  QList<QStringList> RunDue() {
    int exitCode = -1;
    const QByteArray out = ServerCommand({"run-due", "--platform", dir_.path()}, &exitCode);
    EXPECT_EQ(exitCode, 0);
    QList<QStringList> lines;
    for (const QByteArray& line : out.split('\n'))
      if (!line.isEmpty()) lines << QString::fromUtf8(line).split(QLatin1Char('\t'));
    return lines;
  }

  QTemporaryDir dir_;
  std::unique_ptr<ServerProcess> server_;
  std::unique_ptr<RemoteConnection> connection_;
  QString ticket_;  // valid across restarts of the server
};

TEST_F(JobRunnerTest, QueuedJobRunsThroughTheServerLibraryAndKeepsItsReport) {
  const QString id = Submit({});
  const QList<QStringList> ran = RunDue();
  ASSERT_EQ(ran.size(), 1);
  EXPECT_EQ(ran[0].value(0), id);
  EXPECT_EQ(ran[0].value(1), QStringLiteral("done"));

  const QJsonObject job = ExportedJob(dir_.path(), id);
  EXPECT_EQ(job["state"].toString(), QStringLiteral("done"));
  const QString report = dir_.filePath(QStringLiteral("Reports/EXGR05_%1.txt").arg(id + "0001"));
  EXPECT_EQ(job["outcome"].toString(),
            QStringLiteral("report ") + QFileInfo(report).absoluteFilePath());
  QFile file(report);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
  EXPECT_TRUE(lines.contains(QStringLiteral("JobID=") + id));
  EXPECT_TRUE(lines.contains(QStringLiteral("Mode=0")));  // run by the server
  EXPECT_TRUE(lines.contains(QStringLiteral("Option3=1;1.订单 ")));
  EXPECT_TRUE(lines.contains(
      QStringLiteral("Result1=订单;KX-ERP 5.0 -> Tavix 6.0, Tavix 5.0 -> KX-ERP 6.0;done")));
  EXPECT_TRUE(RunDue().isEmpty()) << "a job runs once";
}

TEST_F(JobRunnerTest, RunsWhatIsDueAndSaysWhyAJobFailed) {
  const double day = 1.0;
  const struct {
    const char* name;
    JobOrder order;
    const char* method;
    const char* state;
    const char* mentions;  // in the outcome
  } rows[] = {
      {"work queue", {}, "Request", "done", "report "},
      {"real time", {.mode = 1}, "Request", "done", "report "},
      {"set time passed", {.mode = 2, .runAt = Now() - day}, "Request", "done", "report "},
      {"set time to come", {.mode = 2, .runAt = Now() + day}, "Request", "waiting", ""},
      {"periodic, once for now", {.programType = "r"}, "Request", "done", "report "},
      {"run by a workstation", {}, "Request1", "local", ""},
      {"version number missing", {.to = ""}, "Request", "failed", "目的版号不可空白; report "},
      {"no server library", {.module = "EXGR99"}, "Request", "failed", "EXGR99S"},
      {"module code that is no name", {.module = "../EXGR05"}, "Request", "failed",
       "cannot name a server library"},
  };
  // DS may run the programs that have no server library, so that their jobs reach the runner.
  for (const char* program : {"EXGR99", "../EXGR05"})
    ServerCommand({"rights", "DS", program, "YYYYYYYY", "--db", "DEMODB", "--platform",
                   dir_.path()});
  QStringList ids;
  for (const auto& row : rows) ids << Submit(row.order, row.method);
  const QList<QStringList> ran = RunDue();
  ASSERT_FALSE(ran.isEmpty());
  EXPECT_EQ(ran[0].value(0), ids[1]) << "real-time jobs go first";
  for (int i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    const QJsonObject job = ExportedJob(dir_.path(), ids[i]);
    EXPECT_EQ(job["state"].toString(), QLatin1String(rows[i].state));
    const QString outcome = job["outcome"].toString();
    EXPECT_TRUE(outcome.contains(QString::fromUtf8(rows[i].mentions))) << outcome.toStdString();
  }
  const QJsonObject missing = ExportedJob(dir_.path(), ids[7]);
  EXPECT_TRUE(missing["outcome"].toString().contains(QLatin1String("not found")));
}

TEST_F(JobRunnerTest, ServingServerRunsARealTimeJobAtOnce) {
  Start({});
  const QString id = Submit({.mode = 1});
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return ExportedJob(dir_.path(), id)["state"].toString() == QLatin1String("done"); },
      kWaitMs));
}

}  // namespace
}  // namespace qm
