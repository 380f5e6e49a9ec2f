// Several qmx-appserver processes on one PostgreSQL database (a throw-away cluster of the
// test's own): every job submitted through any of them runs exactly once, a session opened on
// one is valid on the others, and the job a killed server was running is finished by another
// once its claim ran out.
#include <signal.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include "peers/appserver/AppServerStore.h"
#include "peers/appserver/SqlDb.h"
#include "platform/RemoteChannel.h"
#include "tests/peers/PeerTestSupport.h"
#include "tests/support/PgCluster.h"
#include "tests/support/TestSupport.h"

namespace qm {
namespace {

using namespace peertest;

constexpr int kLeaseSeconds = 2;

class ServerGroupTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (test::PgCluster::BinFolder().isEmpty()) return;
    cluster_ = new test::PgCluster();
  }
  static void TearDownTestSuite() {
    delete cluster_;
    cluster_ = nullptr;
  }

  void SetUp() override {
    if (!cluster_) GTEST_SKIP() << "PostgreSQL is not installed (initdb and pg_ctl)";
    ASSERT_TRUE(cluster_->Running()) << cluster_->Error().toStdString();
    connection_ = cluster_->NewDatabase();
    ASSERT_FALSE(connection_.isEmpty()) << cluster_->Error().toStdString();
    database_ = std::make_unique<test::ScopedEnv>("QMX_APPSERVER_DATABASE",
                                                  QString::fromUtf8(connection_));
    for (QTemporaryDir& dir : dirs_) ASSERT_TRUE(dir.isValid());
    InitDemo(dirs_[0].path());
    ServerCommand({"rights", "DS", "TESTJOB", "YYYYYYYY", "--db", "DEMODB", "--platform",
                   dirs_[0].path()});
  }

  // Server `i` (0 to 2) on its own platform folder, claiming jobs as "server<i>".
  void Start(int i) {
    servers_[i] = std::make_unique<ServerProcess>(
        dirs_[i].path(), QStringList{"--instance", QStringLiteral("server%1").arg(i),
                                     "--lease-seconds", QString::number(kLeaseSeconds)});
    ASSERT_GT(servers_[i]->Port(), 0);
  }

  // Lets the "gate" jobs of server i's folder end.
  void OpenGate(int i) {
    test::WriteFile(QDir(dirs_[i].path()).filePath(QStringLiteral("TESTJOB_gate")), "open");
  }

  QString Submit(RemoteConnection& connection, const char* behaviour) {
    const JobOrder order{.module = "TESTJOB", .from = behaviour};
    return OleCall(Variant(connection.AppServer()), QStringLiteral("Request"),
                   {TransferPackage(order)})
        .ToString();
  }

  // One number a statement answers, from the shared database.
  std::int64_t Number(const char* sql, const Variant& value = Variant()) {
    appserver::StorageSettings settings;
    settings.Kind = appserver::StorageSettings::Engine::Postgres;
    settings.Connection = {{"dbname", connection_}};
    settings.ExpandDbName = true;
    appserver::SqlDatabase db(settings);
    appserver::SqlStatement select = db.Prepare(sql);
    if (!value.IsEmpty()) select.Bind(1, value);
    return select.Step() ? select.Int(0) : -1;
  }

  // Waits until no job is waiting or running any more.
  bool AllEnded(int waitMs) {
    return QTest::qWaitFor(
        [&] { return Number("SELECT COUNT(*) FROM JOBS WHERE STATE IN ('waiting', 'running')") == 0; },
        waitMs);
  }

  // Every job done, with exactly one done run and no other.
  void ExpectEachRanOnce(std::int64_t jobs) {
    EXPECT_EQ(Number("SELECT COUNT(*) FROM JOBS WHERE STATE='done'"), jobs);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM JOB_RUNS WHERE STATE='done'"), jobs);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM JOB_RUNS"), jobs);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM (SELECT JOB_NO FROM JOB_RUNS GROUP BY JOB_NO "
                     "HAVING COUNT(*) > 1) AS TWICE"),
              0);
  }

  static test::PgCluster* cluster_;
  QByteArray connection_;
  std::unique_ptr<test::ScopedEnv> database_;
  const test::ScopedEnv noOverride_{"QMX_SERVER_PLATFORM", QString()};
  QTemporaryDir dirs_[3];
  std::unique_ptr<ServerProcess> servers_[3];
};

test::PgCluster* ServerGroupTest::cluster_ = nullptr;

TEST_F(ServerGroupTest, AThousandJobsSubmittedThroughThreeServersRunOnceEach) {
  for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(Start(i));
  // One login serves all three: the session is the database's.
  const QString ticket = LoginTicket(servers_[0]->Port(), "DS");
  std::vector<std::unique_ptr<RemoteConnection>> connections;
  for (int i = 0; i < 3; ++i) connections.push_back(OpenAs(servers_[i]->Port(), "DS", ticket));
  constexpr int kJobs = 1000;
  QSet<QString> ids;
  for (int n = 0; n < kJobs; ++n) ids << Submit(*connections[n % 3], "count");
  EXPECT_EQ(ids.size(), kJobs) << "every job has an identifier of its own";
  ASSERT_TRUE(AllEnded(600000));
  ExpectEachRanOnce(kJobs);
  // The library ran once for each job, on one server or another, and each server ran some.
  QMap<QString, int> runs;
  for (int i = 0; i < 3; ++i) {
    const QDir folder(dirs_[i].path());
    const QStringList files = folder.entryList({QStringLiteral("TESTJOB_*.runs")}, QDir::Files);
    EXPECT_FALSE(files.isEmpty()) << "server " << i << " ran no job";
    for (const QString& file : files) {
      QFile lines(folder.filePath(file));
      ASSERT_TRUE(lines.open(QIODevice::ReadOnly));
      runs[file.mid(8, 8)] += static_cast<int>(lines.readAll().count('\n'));
    }
  }
  EXPECT_EQ(runs.size(), kJobs);
  for (auto run = runs.cbegin(); run != runs.cend(); ++run)
    EXPECT_EQ(run.value(), 1) << "job " << run.key().toStdString();
}

TEST_F(ServerGroupTest, JobOfAKilledServerIsFinishedByAnotherOnceItsClaimRanOut) {
  ASSERT_NO_FATAL_FAILURE(Start(0));
  const QString ticket = LoginTicket(servers_[0]->Port(), "DS");
  auto first = OpenAs(servers_[0]->Port(), "DS", ticket);
  // Server 0's gate stays shut: the job it takes runs until it is killed.
  const QString stuck = Submit(*first, "gate");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return Number("SELECT COUNT(*) FROM JOBS WHERE STATE='running' AND OWNER='server0'") ==
               1;
      },
      kWaitMs));
  // A claim renewed to end after this was renewed once the first one had run out.
  const double renewedPastFirstLease = appserver::ClaimClock() + 2 * kLeaseSeconds;
  for (int i = 1; i < 3; ++i) {
    OpenGate(i);
    ASSERT_NO_FATAL_FAILURE(Start(i));
  }
  auto second = OpenAs(servers_[1]->Port(), "DS", ticket);
  for (int n = 0; n < 10; ++n) Submit(n % 2 ? *second : *first, "gate");
  // The others run the rest, and leave server 0's job alone while it renews its claim, past
  // the end of its first lease.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return Number("SELECT COUNT(*) FROM JOBS WHERE STATE='done'") == 10; }, 120000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return Number("SELECT COUNT(*) FROM JOBS WHERE OWNER='server0' AND LEASE_UNTIL>?",
                      Variant(renewedPastFirstLease)) == 1;
      },
      kWaitMs));
  EXPECT_EQ(Number("SELECT COUNT(*) FROM JOBS WHERE STATE='running' AND OWNER='server0'"), 1);
  EXPECT_EQ(Number("SELECT COUNT(*) FROM JOB_RUNS WHERE JOB_NO=?", Variant(stuck)), 0);
  servers_[0]->Kill();
  ASSERT_TRUE(AllEnded(120000));
  ExpectEachRanOnce(11);
  EXPECT_EQ(Number("SELECT ATTEMPT FROM JOB_RUNS WHERE JOB_NO=?", Variant(stuck)), 2)
      << "the attempt the killed server lost is counted";
}

}  // namespace
}  // namespace qm
