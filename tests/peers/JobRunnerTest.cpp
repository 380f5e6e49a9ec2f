// The application server's job runner end to end: jobs submitted over loopback, run by
// "qmx-appserver run-due" or by a serving server, through the module's server library, each
// run in a child process. The library TESTJOBS (tests/fixtures/jobs) crashes, hangs or fails
// once as the job's option 4 asks.
#include <signal.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "peers/appserver/AppServerStore.h"
#include "platform/CodePages.h"
#include "platform/RemoteChannel.h"
#include "tests/peers/PeerTestSupport.h"
#include "tests/support/TestSupport.h"

namespace qm {
namespace {

using namespace peertest;

// Each test gets its own platform folder holding the demo company. DS is given rights to TESTJOB,
// and a server is started with its runner off, with a connection opened as DS. Jobs then wait
// until RunDue runs them, or until a test restarts the server with its runner on.
class JobRunnerTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    InitDemo(dir_.path());
    // DS may run the test library's program.
    ServerCommand({"rights", "DS", "TESTJOB", "YYYYYYYY", "--db", "DEMODB", "--platform",
                   dir_.path()});
    // Without the runner, submitted jobs stay waiting, so each test decides when and in what order
    // they run.
    Start({"--no-runner"});
  }
  // Stop must return 0, a clean exit. Any helper pid still alive, and not a zombie, is then
  // killed.
  void TearDown() override {
    EXPECT_EQ(server_->Stop(), 0);
    for (const qint64 helper : helpers_)  // a failed test leaves nothing running
      if (Running(helper)) ::kill(static_cast<pid_t>(helper), SIGKILL);
  }

  // Stops the previous server, if there is one, before starting the next on a new port. The ticket
  // is obtained only once, and the connection is reopened to the new port with that ticket.
  void Start(const QStringList& extra) {
    if (server_) server_->Stop();
    server_ = std::make_unique<ServerProcess>(dir_.path(), extra);
    ASSERT_GT(server_->Port(), 0);
    if (ticket_.isEmpty()) ticket_ = LoginTicket(server_->Port(), "DS");
    connection_ = OpenAs(server_->Port(), "DS", ticket_);
  }

  // Request1 takes a second argument, which the code-page test shows is the workstation's name.
  // Both methods must answer with an 8-character job identifier.
  QString Submit(const JobOrder& order, const char* method = "Request") {
    VariantList args{TransferPackage(order)};
    if (QLatin1String(method) == QLatin1String("Request1")) args.push_back("WS-07");
    const QString id =
        OleCall(Variant(connection_->AppServer()), QLatin1String(method), args).ToString();
    EXPECT_EQ(id.size(), 8) << id.toStdString();
    return id;
  }

  // Sends a package built by hand and returns the answer as text, without checking its length.
  QString SubmitPackage(const Variant& package) {
    return OleCall(Variant(connection_->AppServer()), QStringLiteral("Request"), {package})
        .ToString();
  }

  // "run-due"'s lines: job id -> [state, outcome]; at `now` when given.
  QList<QStringList> RunDue(const QString& now = {}) {
    int exitCode = -1;
    QStringList args{"run-due", "--platform", dir_.path()};
    if (!now.isEmpty()) args << "--now" << now;
    const QByteArray out = ServerCommand(args, &exitCode);
    EXPECT_EQ(exitCode, 0);
    QList<QStringList> lines;
    for (const QByteArray& line : out.split('\n'))
      if (!line.isEmpty()) lines << QString::fromUtf8(line).split(QLatin1Char('\t'));
    return lines;
  }

  // The job once it has ended.
  QJsonObject Ended(const QString& id, int waitMs = kWaitMs) {
    QJsonObject job;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          job = ExportedJob(dir_.path(), id);
          const QString state = job["state"].toString();
          return state != QLatin1String("waiting") && state != QLatin1String("running");
        },
        waitMs))
        << id.toStdString();
    return job;
  }

  // The lines a command prints, and its exit code.
  QStringList Lines(const QStringList& args, int* exitCode = nullptr) {
    return QString::fromUtf8(ServerCommand(args + QStringList{"--platform", dir_.path()},
                                           exitCode))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

  // The helper process a hanging run of TESTJOBS started, once it wrote its pid.
  qint64 HelperOf(const QString& id) {
    const QString path = dir_.filePath(QStringLiteral("TESTJOB_%1.pid").arg(id));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo(path).size() > 0; }, kWaitMs));
    QFile file(path);
    helpers_ << (file.open(QIODevice::ReadOnly) ? file.readAll().toLongLong() : 0);
    return helpers_.back();
  }

  // Whether a process still runs (a zombie does not).
  static bool Running(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = stat.readAll();
    return !text.mid(text.lastIndexOf(')') + 1).trimmed().startsWith('Z');
  }

  // A moment `seconds` from now as the commands take it.
  static QString Moment(qint64 seconds) {
    return QDateTime::currentDateTime().addSecs(seconds).toString("yyyy-MM-dd hh:mm:ss");
  }

  // Points the registry at a server configuration in the platform folder.
  void Configure(const QString& ini) {
    test::WriteFile(dir_.filePath(QStringLiteral("CorvaneS.ini")), ini.toUtf8());
    registry_ = std::make_unique<test::ScopedRegistry>(
        QStringLiteral("REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\QMX\\Corvane]\n"
                       "\"ServerPath\"=\"%1\"\n")
            .arg(dir_.path()));
  }

  QTemporaryDir dir_;
  // Keeps QMX_SERVER_PLATFORM empty for the fixture's lifetime; the host tests use this same
  // variable to name the server folder.
  const test::ScopedEnv noOverride_{"QMX_SERVER_PLATFORM", QString()};
  std::unique_ptr<test::ScopedRegistry> registry_;
  std::unique_ptr<ServerProcess> server_;
  std::unique_ptr<RemoteConnection> connection_;
  QString ticket_;  // valid across restarts of the server
  QList<qint64> helpers_;
};

// What TESTJOBS does is the job's option 4.
JobOrder TestJob(const char* behaviour) { return {.module = "TESTJOB", .from = behaviour}; }

// A job with default options is submitted, and one "run-due" runs it to "done".
TEST_F(JobRunnerTest, QueuedJobRunsThroughTheServerLibraryAndKeepsItsReport) {
  const QString id = Submit({});
  const QList<QStringList> ran = RunDue();
  ASSERT_EQ(ran.size(), 1);
  EXPECT_EQ(ran[0].value(0), id);
  EXPECT_EQ(ran[0].value(1), QStringLiteral("done"));

  const QJsonObject job = ExportedJob(dir_.path(), id);
  EXPECT_EQ(job["state"].toString(), QStringLiteral("done"));
  // The report's file name ends with the job identifier followed by "0001", the same identifier
  // the report file's own JobID line must carry.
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
  // A second "run-due" finds nothing.
  EXPECT_TRUE(RunDue().isEmpty()) << "a job runs once";
}

TEST_F(JobRunnerTest, RunsWhatIsDueAndSaysWhyAJobFailed) {
  // Dates are counted in days, as Now() returns them, so 1.0 is one day.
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
      {"run by a workstation", {}, "Request1", "handed", ""},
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
  // The real-time job is submitted second but must run first.
  EXPECT_EQ(ran[0].value(0), ids[1]) << "real-time jobs go first";
  for (int i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    const QJsonObject job = ExportedJob(dir_.path(), ids[i]);
    EXPECT_EQ(job["state"].toString(), QLatin1String(rows[i].state));
    const QString outcome = job["outcome"].toString();
    EXPECT_TRUE(outcome.contains(QString::fromUtf8(rows[i].mentions))) << outcome.toStdString();
  }
  // Row 7, the module with no server library, must also say "not found" in its outcome.
  const QJsonObject missing = ExportedJob(dir_.path(), ids[7]);
  EXPECT_TRUE(missing["outcome"].toString().contains(QLatin1String("not found")));
}

TEST_F(JobRunnerTest, ServingServerRunsARealTimeJobAtOnce) {
  // Restarted without --no-runner, the serving server runs a real-time job without any "run-due"
  // command.
  Start({});
  const QString id = Submit({.mode = 1});
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return ExportedJob(dir_.path(), id)["state"].toString() == QLatin1String("done"); },
      kWaitMs));
}

TEST_F(JobRunnerTest, CrashAndHangFailTheirOwnRunAndTheServerGoesOn) {
  // Under AddressSanitizer the crash must still reach the server as the signal it is, not as
  // the sanitizer's report and exit.
  const QString asan = qEnvironmentVariable("ASAN_OPTIONS");
  // The option is appended only when ASAN_OPTIONS is already set. It is set before Start, so the
  // server and its child runs inherit it.
  const test::ScopedEnv signals("ASAN_OPTIONS", asan.isEmpty() ? asan : asan + ":handle_segv=0");
  // A one-second limit per run lets the hanging job fail quickly.
  Start({"--job-time-limit", "1"});
  const QString crash = Submit(TestJob("crash"));
  const QString hang = Submit(TestJob("hang"));
  const QString after = Submit(JobOrder{});

  const QJsonObject crashed = Ended(crash);
  EXPECT_EQ(crashed["state"].toString(), QStringLiteral("failed"));
  EXPECT_TRUE(crashed["outcome"].toString().contains(QLatin1String("signal 11")))
      << crashed["outcome"].toString().toStdString();
  // The helper's pid is read before the hanging job ends, so it can still be checked afterwards.
  const qint64 helper = HelperOf(hang);
  const QJsonObject hung = Ended(hang);
  EXPECT_EQ(hung["state"].toString(), QStringLiteral("failed"));
  EXPECT_EQ(hung["outcome"].toString(), QStringLiteral("ran longer than 1 s"));
  // The job submitted after the crash and the hang still completes, as does a later one.
  EXPECT_FALSE(Running(helper)) << "the run's whole process group is killed";
  EXPECT_EQ(Ended(after)["state"].toString(), QStringLiteral("done"));

  const QString later = Submit(JobOrder{});  // the server still answers and runs jobs
  EXPECT_EQ(Ended(later)["state"].toString(), QStringLiteral("done"));
}

TEST_F(JobRunnerTest, CancelStopsARunningJobAndAWaitingOne) {
  // With a 120-second limit, only the cancel can end the hanging run within the 10000 ms given to
  // Ended.
  Start({"--job-time-limit", "120"});
  const QString running = Submit(TestJob("hang"));
  // The waiting job runs one day ahead, so only "cancel" ends it.
  const QString waiting = Submit(JobOrder{.mode = 2, .runAt = Now() + 1});
  const qint64 helper = HelperOf(running);

  // A running job answers "stopping", because it ends later; a waiting job answers "cancelled" at
  // once.
  EXPECT_EQ(Lines({"cancel", running}), QStringList{running + "\tstopping"});
  const QJsonObject stopped = Ended(running, 10000);  // far sooner than the time limit
  EXPECT_EQ(stopped["state"].toString(), QStringLiteral("failed"));
  EXPECT_EQ(stopped["outcome"].toString(), QStringLiteral("cancelled"));
  const QJsonArray runs = stopped["runs"].toArray();
  ASSERT_EQ(runs.size(), 1);
  EXPECT_EQ(runs[0]["outcome"].toString(), QStringLiteral("cancelled"));
  EXPECT_FALSE(Running(helper));

  EXPECT_EQ(Lines({"cancel", waiting}), QStringList{waiting + "\tcancelled"});
  EXPECT_EQ(ExportedJob(dir_.path(), waiting)["outcome"].toString(), QStringLiteral("cancelled"));
  // Even two days later, past its run time, the cancelled job is not run.
  EXPECT_TRUE(RunDue(Moment(2 * 86400)).isEmpty()) << "a cancelled job does not run";
  int exitCode = 0;
  // Cancelling an ended job prints nothing and exits with 1.
  EXPECT_TRUE(Lines({"cancel", waiting}, &exitCode).isEmpty());
  EXPECT_EQ(exitCode, 1) << "an ended job has nothing to cancel";
}

TEST_F(JobRunnerTest, FailedRunIsTriedAgainOnceItsDelayHasPassed) {
  // One retry, 600 seconds after a failure.
  Configure(QStringLiteral("[Jobs]\nRetryCount=1\nRetryDelay=600\n"));
  const QString flaky = Submit(TestJob("flaky"));
  const QString broken = Submit(JobOrder{.to = ""});  // fails every time

  // At +60 s both jobs fail, the flaky one first as it was submitted first, and the flaky job
  // returns to waiting. At +360 s the 600-second delay has not passed since +60, so nothing runs.
  // At +661 s both are tried again.
  const QList<QStringList> first = RunDue(Moment(60));
  ASSERT_EQ(first.size(), 2);
  EXPECT_EQ(first[0].value(1), QStringLiteral("failed"));
  EXPECT_EQ(ExportedJob(dir_.path(), flaky)["state"].toString(), QStringLiteral("waiting"));
  EXPECT_TRUE(RunDue(Moment(60 + 300)).isEmpty()) << "not before the delay";

  const QList<QStringList> second = RunDue(Moment(60 + 601));
  ASSERT_EQ(second.size(), 2);
  const QJsonObject done = ExportedJob(dir_.path(), flaky);
  EXPECT_EQ(done["state"].toString(), QStringLiteral("done"));
  const QJsonArray attempts = done["runs"].toArray();
  // Both attempts belong to run 1 and are numbered 1 and 2; only the first failed.
  ASSERT_EQ(attempts.size(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(attempts[i]["run"].toInt(), 1);
    EXPECT_EQ(attempts[i]["attempt"].toInt(), i + 1);
  }
  EXPECT_EQ(attempts[0]["state"].toString(), QStringLiteral("failed"));
  const QJsonObject failed = ExportedJob(dir_.path(), broken);
  // The always-failing job ends as failed after its two attempts, and nothing is left to run three
  // hours later.
  EXPECT_EQ(failed["state"].toString(), QStringLiteral("failed")) << "one retry, then it ends";
  EXPECT_EQ(failed["runs"].toArray().size(), 2);
  EXPECT_TRUE(RunDue(Moment(3 * 3600)).isEmpty());
}

TEST_F(JobRunnerTest, TimedJobsRunInTheOrderOfTheirRunTimesQueuedOnesAsSubmitted) {
  const double hour = 1.0 / 24;
  const QString queued = Submit(JobOrder{});
  const QString behindClock = Submit(JobOrder{.runAt = Now() - 24 * hour});
  const QString later = Submit(JobOrder{.mode = 2, .runAt = Now() - 2 * hour});
  const QString earlier = Submit(JobOrder{.mode = 2, .runAt = Now() - 3 * hour});
  const QString realTime = Submit(JobOrder{.mode = 1});
  QStringList order;
  for (const QStringList& line : RunDue()) order << line.value(0);
  // The real-time job runs first. Timed jobs follow in the order of their run times, at -3 h and
  // then -2 h. Queued jobs go last, in the order the server received them, so a workstation time
  // 24 hours back does not move a job forward.
  EXPECT_EQ(order, QStringList({realTime, earlier, later, queued, behindClock}))
      << "a queued job's time is when the server received it, not the workstation's clock";
}

TEST_F(JobRunnerTest, PurgeDeletesEndedJobsAndTheirReportsAfterTheDaysKept) {
  const QString done = Submit(JobOrder{});
  // Handed to a workstation, not run by the server; it counts as ended, like the done job.
  const QString handed = Submit(JobOrder{}, "Request1");
  const QString waiting = Submit(JobOrder{.mode = 2, .runAt = Now() + 1000});
  ASSERT_EQ(RunDue().size(), 1);
  const QString report = dir_.filePath(QStringLiteral("Reports/EXGR05_%1.txt").arg(done + "0001"));
  ASSERT_TRUE(QFileInfo::exists(report));

  // A status update carries the workstation's clock, which says nothing of the job's age.
  OleCall(Variant(connection_->AppServer()), QStringLiteral("UpdateStatus1"),
          {Variant(handed), Variant(""), Variant::FromDate(Now() - 365)});
  // KeepDays=0 keeps jobs even 3650 days later. Without the configuration the default of 90 days
  // applies: nothing goes at 89 days, while at 91 days the two ended jobs are purged, the done
  // job's report is deleted, and the waiting job remains.
  Configure(QStringLiteral("[Jobs]\nKeepDays=0\n"));
  EXPECT_TRUE(Lines({"purge", "--now", Moment(3650LL * 86400)}).isEmpty()) << "0 keeps for ever";
  registry_.reset();
  EXPECT_TRUE(Lines({"purge", "--now", Moment(89 * 86400)}).isEmpty()) << "90 days by default";
  EXPECT_EQ(Lines({"purge", "--now", Moment(91 * 86400)}), QStringList({done, handed}));
  EXPECT_FALSE(QFileInfo::exists(report));
  EXPECT_EQ(JobIds(dir_.path()), QStringList{waiting});
  EXPECT_TRUE(ExportedJob(dir_.path(), done).isEmpty());
}

TEST_F(JobRunnerTest, ServingServerPurgesOldJobsWhenItStarts) {
  const QString old = Submit(JobOrder{}, "Request1");
  const QString recent = Submit(JobOrder{}, "Request1");
  {
    // The store exists only inside this block, which ages the old job before the server starts.
    appserver::AppServerStore store(dir_.path());
    appserver::SqlStatement age =
        store.Database().Prepare("UPDATE JOBS SET ENDED=? WHERE JOB_NO=?");
    // The end time is set 91 days back, one past the default 90 days, so only this job qualifies
    // for the purge.
    age.BindDouble(1, Now() - 91).Bind(2, appserver::JobNumber(old));
    age.Run();
  }
  // Started with its runner on, the serving server purges at startup, leaving only the recent job.
  Start({});
  EXPECT_TRUE(QTest::qWaitFor([&] { return JobIds(dir_.path()) == QStringList{recent}; },
                              kWaitMs));
}

TEST_F(JobRunnerTest, NarrowTextsOfAJobReadInTheServersCodePage) {
  const struct {
    const char* name;
    // A null ini means no configuration file is written, so the server falls back to the default
    // shown in the first row.
    const char* ini;  // none: no server configuration
    int codePage;
    QString computer;
  } rows[] = {
      {"no configuration: GB2312", nullptr, 936, QStringLiteral("财务部一号机")},
      {"BIG5 database", "[CodePage]\nDBCodePage=950\n", 950, QStringLiteral("財務部一號機")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The previous row's configuration is removed, and the server is restarted so it reads the
    // current one.
    registry_.reset();
    if (row.ini) Configure(QString::fromUtf8(row.ini));
    Start({"--no-runner"});
    // The workstation's name comes narrow, as the job form sends it with a direct run.
    const QString id = OleCall(Variant(connection_->AppServer()), QStringLiteral("Request1"),
                               {TransferPackage({}),
                                Variant::Narrow(WideToCodePage(row.computer, row.codePage))})
                           .ToString();
    ASSERT_EQ(id.size(), 8) << id.toStdString();
    // The name was encoded in the expected code page, so it reads back as the same text only if
    // the server decodes it with that page.
    EXPECT_EQ(ExportedJob(dir_.path(), id)["computer"].toString(), row.computer);
  }
}

}  // namespace
}  // namespace qm
