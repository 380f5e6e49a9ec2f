// The application server's store on its own: claims on running jobs between two servers on one
// database, the schema step that brings an older SQLite file up to date, and the bytes in
// which PostgreSQL keeps values of any kind. With QMX_TEST_STORAGE=postgresql it runs on a
// PostgreSQL database (tests/support/PgCluster.h).
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <vector>

#include "peers/appserver/AppServerStore.h"
#include "peers/appserver/Notices.h"
#include "tests/support/TestSupport.h"

namespace qm::appserver {
namespace {

JobRecord QueuedJob() {
  JobRecord job;
  job.Package = "package";
  job.ModuleCode = QStringLiteral("EXGR05");
  job.CompanyId = QStringLiteral("DEMO");
  job.UserId = QStringLiteral("DS");
  job.DbName = QStringLiteral("DEMODB");
  job.ProgramType = QStringLiteral("R");
  job.RunAt = job.Submitted = job.Updated = Now();
  job.State = kJobWaiting;
  return job;
}

RunRecord DoneRun(const JobRecord& job) {
  RunRecord run;
  run.Number = job.Runs + 1;
  run.Attempt = job.Tries + 1;
  run.RunAt = job.RunAt;
  run.RunDate = QStringLiteral("20250315");
  run.Values = "values";
  run.State = kJobDone;
  run.Outcome = QStringLiteral("done");
  run.Started = run.Finished = Now();
  return run;
}

class AppServerStoreTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QTemporaryDir dir_;
};

TEST_F(AppServerStoreTest, AClaimHoldsWhileRenewedAndPassesToAnotherServerOnceItRanOut) {
  AppServerStore first(dir_.path()), second(dir_.path());
  first.SetClaims(QStringLiteral("first"), 60);
  second.SetClaims(QStringLiteral("second"), 60);
  const QString id = first.AddJob(QueuedJob());

  const std::optional<JobRecord> claimed = first.ClaimDueJob(Now());
  ASSERT_TRUE(claimed);
  EXPECT_EQ(claimed->Id, id);
  EXPECT_EQ(claimed->State, kJobRunning);
  EXPECT_FALSE(second.ClaimDueJob(Now())) << "the claim holds";
  EXPECT_FALSE(second.RenewClaim(id)) << "a claim is renewed by its own server alone";

  // The first server renews its claim for a second and then stops: once the claim ran out
  // the job is the second's.
  first.SetClaims(QStringLiteral("first"), 1);
  EXPECT_TRUE(first.RenewClaim(id));
  std::optional<JobRecord> taken;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (taken = second.ClaimDueJob(Now())).has_value(); },
                              10000));
  EXPECT_EQ(taken->Id, id);
  EXPECT_EQ(taken->Tries, 1) << "the lost attempt counts";
  EXPECT_FALSE(first.RenewClaim(id));
  EXPECT_THROW(first.FinishRun(id, DoneRun(*claimed), {}, {}), ESqlError)
      << "the first server's outcome is no longer its to store";
  second.FinishRun(id, DoneRun(*taken), {}, {});
  const std::vector<RunRecord> runs = second.Runs(id);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].Attempt, 2);
  EXPECT_EQ(second.Job(id)->State, kJobDone);
  EXPECT_THROW(second.FinishRun(id, DoneRun(*taken), {}, {}), ESqlError)
      << "a run ends once";
}

TEST_F(AppServerStoreTest, AServerStartingAgainFailsOnlyTheJobsItsOwnNameLeftRunning) {
  AppServerStore first(dir_.path()), second(dir_.path());
  first.SetClaims(QStringLiteral("first"), 60);
  second.SetClaims(QStringLiteral("second"), 60);
  const QString mine = first.AddJob(QueuedJob());
  const QString theirs = first.AddJob(QueuedJob());
  ASSERT_TRUE(first.ClaimDueJob(Now()));
  ASSERT_TRUE(second.ClaimDueJob(Now()));
  EXPECT_EQ(first.FailInterruptedJobs(), 1);
  EXPECT_EQ(first.Job(mine)->State, kJobFailed);
  EXPECT_EQ(first.Job(theirs)->State, kJobRunning);
}

TEST_F(AppServerStoreTest, AnOlderSqliteFileIsBroughtUpToDateWithItsJobs) {
  if (qEnvironmentVariableIsSet("QMX_APPSERVER_DATABASE"))
    GTEST_SKIP() << "the SQLite file's own schema steps";
  QString id;
  {
    AppServerStore store(dir_.path());
    id = store.AddJob(QueuedJob());
    // The file as the version before claims left it.
    SqlDatabase& db = store.Database();
    db.Exec("DROP INDEX JOBS_LEASES");
    db.Exec("ALTER TABLE JOBS DROP COLUMN OWNER");
    db.Exec("ALTER TABLE JOBS DROP COLUMN LEASE_UNTIL");
    db.Exec("PRAGMA user_version=7");
  }
  AppServerStore store(dir_.path());
  SqlStatement version = store.Database().Prepare("PRAGMA user_version");
  ASSERT_TRUE(version.Step());
  EXPECT_EQ(version.Int(0), 8);
  const std::optional<JobRecord> claimed = store.ClaimDueJob(Now());
  ASSERT_TRUE(claimed);
  EXPECT_EQ(claimed->Id, id);
  SqlStatement owner = store.Database().Prepare("SELECT OWNER FROM JOBS WHERE JOB_NO=?");
  owner.Bind(1, JobNumber(id));
  ASSERT_TRUE(owner.Step());
  EXPECT_EQ(owner.Text(0), DefaultInstanceName());
}

TEST_F(AppServerStoreTest, TheServerConfigurationOrTheEnvironmentNamesThePostgresDatabase) {
  struct Case {
    const char* ini;          // CorvaneS.ini
    const char* environment;  // QMX_APPSERVER_DATABASE
    bool postgres;
    std::vector<std::pair<QByteArray, QByteArray>> connection;
  };
  const Case cases[] = {
      {"", "", false, {}},
      {"[DBE Setting]\nMainDBType=MSSQL\nMainServerName=db1\n", "", false, {}},
      {"[Database]\nConnection= host=db1 dbname=qmx \n", "", true,
       {{"dbname", "host=db1 dbname=qmx"}}},
      {"[Database]\nConnection=host=db1 dbname=qmx\n", "host=db2 dbname=other", true,
       {{"dbname", "host=db2 dbname=other"}}},
      {"[DBE Setting]\nMainDBType=PostgreSQL\nMainServerName=db1:5433\nMainDBName=qmx\n"
       "MainUserName=qmxuser\nMainConnectionTimeOut=20\n",
       "", true,
       {{"host", "db1"}, {"port", "5433"}, {"dbname", "qmx"}, {"user", "qmxuser"},
        {"connect_timeout", "20"}}},
  };
  for (const Case& c : cases) {
    test::WriteFile(dir_.filePath(QStringLiteral("CorvaneS.ini")), c.ini);
    const test::ScopedRegistry registry(
        QStringLiteral("REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\QMX\\Corvane]\n"
                       "\"ServerPath\"=\"%1\"\n")
            .arg(dir_.path()));
    const test::ScopedEnv environment("QMX_APPSERVER_DATABASE",
                                      QString::fromUtf8(c.environment));
    const StorageSettings storage = StorageOf(dir_.path());
    EXPECT_EQ(storage.Kind == StorageSettings::Engine::Postgres, c.postgres) << c.ini;
    if (!c.postgres) {
      EXPECT_EQ(storage.Path, DatabasePath(dir_.path())) << c.ini;
      continue;
    }
    EXPECT_EQ(storage.Connection, c.connection) << c.ini;
    EXPECT_EQ(storage.ExpandDbName, c.connection.front().first == "dbname") << c.ini;
  }
}

TEST(KeptBytes, GiveBackEachKindAndOrderAsSqliteDoes) {
  // In SQLite's order: numbers, then texts, then bytes.
  const std::vector<Variant> ordered = {
      Variant(-5.5), Variant(-2), Variant(0), Variant(7),  Variant(2.25),
      Variant(QStringLiteral("A")), Variant(QStringLiteral("方案")), Variant::Narrow("\xb7\xbd")};
  for (const Variant& value : ordered) {
    const Variant back = FromKeptBytes(KeptBytes(value));
    EXPECT_TRUE(back.SameAs(value)) << KeptBytes(value).size();
    EXPECT_EQ(back.Type(), value.Type());
  }
  // Within a kind the bytes order as the values do (whole numbers among themselves, real
  // numbers among themselves).
  const auto before = [](const Variant& a, const Variant& b) {
    return KeptBytes(a) < KeptBytes(b);
  };
  EXPECT_TRUE(before(Variant(-2), Variant(0)));
  EXPECT_TRUE(before(Variant(0), Variant(7)));
  EXPECT_TRUE(before(Variant(-5.5), Variant(-0.5)));
  EXPECT_TRUE(before(Variant(-0.5), Variant(2.25)));
  EXPECT_TRUE(before(Variant(7), Variant(QStringLiteral("A"))));
  EXPECT_TRUE(before(Variant(QStringLiteral("方案")), Variant::Narrow("\xb7\xbd")));
  EXPECT_THROW(KeptBytes(VarArrayOf({Variant(1)})), ESqlError);
}

}  // namespace
}  // namespace qm::appserver
