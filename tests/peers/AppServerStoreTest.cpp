// The application server's store on its own: claims on running jobs between two servers on one
// database, new jobs that many stores add at once and that share commits, the schema steps that
// bring an older SQLite file or PostgreSQL database up to date, and the bytes in which
// PostgreSQL keeps values of any kind. With QMX_TEST_STORAGE=postgresql it runs on a PostgreSQL database
// (tests/support/PgCluster.h).
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <future>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "peers/appserver/AppServerStore.h"
#include "peers/appserver/CommitGroup.h"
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

  // Adds a job through a store, then takes its database back to an older schema with `rewind`;
  // answers the job.
  QString JobInOlderSchema(std::initializer_list<const char*> rewind) {
    AppServerStore store(dir_.path());
    const QString id = store.AddJob(QueuedJob());
    for (const char* sql : rewind) store.Database().Exec(sql);
    return id;
  }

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
  // The file as the version before claims left it.
  const QString id = JobInOlderSchema(
      {"DROP INDEX JOBS_READY", "DROP INDEX JOBS_TIMED", "DROP INDEX JOBS_LEASES",
       "ALTER TABLE JOBS DROP COLUMN OWNER", "ALTER TABLE JOBS DROP COLUMN LEASE_UNTIL",
       "PRAGMA user_version=7"});
  AppServerStore store(dir_.path());
  SqlStatement version = store.Database().Prepare("PRAGMA user_version");
  ASSERT_TRUE(version.Step());
  EXPECT_EQ(version.Int(0), 9);
  const std::optional<JobRecord> claimed = store.ClaimDueJob(Now());
  ASSERT_TRUE(claimed);
  EXPECT_EQ(claimed->Id, id);
  SqlStatement owner = store.Database().Prepare("SELECT OWNER FROM JOBS WHERE JOB_NO=?");
  owner.Bind(1, JobNumber(id));
  ASSERT_TRUE(owner.Step());
  EXPECT_EQ(owner.Text(0), DefaultInstanceName());
}

TEST_F(AppServerStoreTest, AnOlderPostgresDatabaseGetsTheLaterStepsWithItsJobs) {
  if (!qEnvironmentVariableIsSet("QMX_APPSERVER_DATABASE"))
    GTEST_SKIP() << "the PostgreSQL database's own schema steps";
  // The database as the first PostgreSQL version left it.
  const QString id = JobInOlderSchema(
      {"DROP INDEX JOBS_READY", "DROP INDEX JOBS_TIMED", "UPDATE SCHEMA_VERSION SET VERSION=8"});
  AppServerStore store(dir_.path());
  SqlStatement version = store.Database().Prepare("SELECT MAX(VERSION) FROM SCHEMA_VERSION");
  ASSERT_TRUE(version.Step());
  EXPECT_EQ(version.Int(0), 9);
  SqlStatement indexes = store.Database().Prepare(
      "SELECT COUNT(*) FROM pg_indexes WHERE indexname IN ('jobs_ready', 'jobs_timed')");
  ASSERT_TRUE(indexes.Step());
  EXPECT_EQ(indexes.Int(0), 2);
  const std::optional<JobRecord> claimed = store.ClaimDueJob(Now());
  ASSERT_TRUE(claimed);
  EXPECT_EQ(claimed->Id, id);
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

TEST_F(AppServerStoreTest, JobsAddedAtOnceThroughManyStoresAreEachStoredOnce) {
  constexpr int kStores = 8, kJobsEach = 25;
  std::vector<std::vector<std::pair<QString, QString>>> added(kStores);  // id, report
  std::vector<std::thread> threads;
  for (int t = 0; t < kStores; ++t)
    threads.emplace_back([&, t] {
      AppServerStore store(dir_.path());
      for (int i = 0; i < kJobsEach; ++i) {
        JobRecord job = QueuedJob();
        job.Report = QStringLiteral("%1/%2").arg(t).arg(i);
        added[t].emplace_back(store.AddJob(job), job.Report);
      }
    });
  for (std::thread& thread : threads) thread.join();

  std::map<QString, QString> reportOf;
  for (const JobRecord& job : AppServerStore(dir_.path()).Jobs()) reportOf[job.Id] = job.Report;
  EXPECT_EQ(reportOf.size(), std::size_t{kStores * kJobsEach});
  for (const auto& jobs : added)
    for (const auto& [id, report] : jobs) EXPECT_EQ(reportOf[id], report) << id.toStdString();
}

TEST_F(AppServerStoreTest, ABatchOfJobsGoesInAsOneTransactionAndABadJobFailsAlone) {
  AppServerStore store(dir_.path());
  const auto write = [&store](std::vector<JobRecord>& jobs) {
    std::vector<AppServerStore::JobCommits::Entry> entries(jobs.size());
    std::vector<AppServerStore::JobCommits::Entry*> batch;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      entries[i].Item = &jobs[i];
      batch.push_back(&entries[i]);
    }
    const bool whole = store.WriteJobs(batch);
    return std::make_pair(whole, entries);
  };
  std::vector<JobRecord> good(3, QueuedJob());
  const auto [whole, written] = write(good);
  EXPECT_TRUE(whole);
  for (const auto& entry : written) EXPECT_FALSE(entry.Error);

  std::vector<JobRecord> mixed(3, QueuedJob());
  mixed[1].GenerationMode = 7;  // outside what the table allows
  mixed[2].Report = QStringLiteral("after the bad one");
  const auto [mixedWhole, entries] = write(mixed);
  EXPECT_FALSE(mixedWhole);
  EXPECT_FALSE(entries[0].Error);
  EXPECT_FALSE(entries[2].Error);
  ASSERT_TRUE(entries[1].Error);
  EXPECT_THROW(std::rethrow_exception(entries[1].Error), ESqlError);

  std::vector<QString> stored, expected;
  for (const JobRecord& job : store.Jobs()) stored.push_back(job.Id + ' ' + job.Report);
  for (const auto& entry : written) expected.push_back(JobIdText(entry.Result) + ' ');
  expected.push_back(JobIdText(entries[0].Result) + ' ');
  expected.push_back(JobIdText(entries[2].Result) + QStringLiteral(" after the bad one"));
  EXPECT_EQ(stored, expected);
}

// Submissions that come while a batch is written wait, and the next writer takes them all in
// one batch; each caller gets its own result or its own error.
// Statements are kept prepared for the next use of the same text: one in use is not handed out
// a second time, and one that comes back, even in the middle of its rows, starts afresh with
// no values bound.
TEST_F(AppServerStoreTest, TwoStatementsOfOneTextRunAtOnceAndAStatementUsedAgainStartsAfresh) {
  AppServerStore store(dir_.path());
  std::vector<std::int64_t> numbers;
  for (int i = 0; i < 3; ++i) numbers.push_back(store.AddJob(QueuedJob()).toLongLong());
  SqlDatabase& db = store.Database();
  const char* sql = "SELECT JOB_NO FROM JOBS WHERE JOB_NO>=? ORDER BY JOB_NO";
  for (int round = 0; round < 2; ++round) {
    SqlStatement outer = db.Prepare(sql);
    outer.Bind(1, numbers[1]);
    ASSERT_TRUE(outer.Step());
    EXPECT_EQ(outer.Int(0), numbers[1]);
    SqlStatement inner = db.Prepare(sql);
    inner.Bind(1, numbers[0]);
    ASSERT_TRUE(inner.Step());
    EXPECT_EQ(inner.Int(0), numbers[0]);
    ASSERT_TRUE(outer.Step());
    EXPECT_EQ(outer.Int(0), numbers[2]);
  }  // both end in the middle of their rows
  // A value left unbound is NULL, which no number is at least (PostgreSQL wants every value).
  SqlStatement again = db.Prepare(sql);
  if (db.IsPostgres()) again.Bind(1, Variant::Null());
  EXPECT_FALSE(again.Step());
}

// The objects of connections and forms take their store from those given back: the same open
// database, one to each at a time, and never one whose file was removed meanwhile.
TEST_F(AppServerStoreTest, AStoreGivenBackServesTheNextUntilItsFileIsReplaced) {
  std::unique_ptr<AppServerStore> first = AppServerStore::Acquire(dir_.path());
  if (first->Database().IsPostgres()) GTEST_SKIP() << "PostgreSQL connections are not kept";
  const QString id = first->AddJob(QueuedJob());
  const AppServerStore* kept = first.get();
  AppServerStore::Release(std::move(first));
  std::unique_ptr<AppServerStore> second = AppServerStore::Acquire(dir_.path());
  EXPECT_EQ(second.get(), kept);
  std::unique_ptr<AppServerStore> third = AppServerStore::Acquire(dir_.path());
  EXPECT_NE(third.get(), second.get());
  EXPECT_TRUE(third->Job(id).has_value());
  AppServerStore::Release(std::move(second));
  AppServerStore::Release(std::move(third));
  for (const char* suffix : {"", "-wal", "-shm"})
    QFile::remove(DatabasePath(dir_.path()) + QLatin1String(suffix));
  // A kept store would still read the removed file, job and all.
  EXPECT_FALSE(AppServerStore::Acquire(dir_.path())->Job(id).has_value());
}

// Stores are kept for a few databases in all: folders that come and go (one for each form of
// a test, a configuration changed) leave no files open behind them.
TEST_F(AppServerStoreTest, StoresOfFoldersThatWentKeepNoMoreFilesOpen) {
  if (AppServerStore(dir_.path()).Database().IsPostgres())
    GTEST_SKIP() << "PostgreSQL connections are not kept";
  const auto openFiles = [] {
    const std::filesystem::directory_iterator files("/proc/self/fd");
    return std::distance(begin(files), end(files));
  };
  const auto storesOfPassingFolders = [] {
    for (int i = 0; i < 20; ++i) {
      const QTemporaryDir folder;
      AppServerStore::Release(AppServerStore::Acquire(folder.path()));
    }
  };
  storesOfPassingFolders();
  const auto before = openFiles();
  storesOfPassingFolders();
  EXPECT_LE(openFiles(), before + 1);
}

TEST(CommitGroup, SubmissionsWaitingWhileABatchIsWrittenShareTheNext) {
  using Group = CommitGroup<int, int>;
  Group& group = Group::For("grouping test");
  std::mutex mutex;
  std::vector<std::size_t> batchSizes;
  std::promise<void> firstBatchEntered, releaseFirstBatch;
  std::shared_future<void> released = releaseFirstBatch.get_future().share();
  const Group::Writer write = [&](const std::vector<Group::Entry*>& batch) {
    bool first = false;
    {
      const std::lock_guard lock(mutex);
      first = batchSizes.empty();
      batchSizes.push_back(batch.size());
    }
    if (first) {
      firstBatchEntered.set_value();
      released.wait();
    }
    for (Group::Entry* entry : batch) {
      if (*entry->Item == 7)
        entry->Error = std::make_exception_ptr(std::runtime_error("seven"));
      else
        entry->Result = *entry->Item * 2;
    }
  };

  constexpr int kLater = 10;
  std::vector<std::future<int>> results;
  results.push_back(std::async(std::launch::async, [&] { return group.Submit(0, write); }));
  firstBatchEntered.get_future().wait();
  for (int i = 1; i <= kLater; ++i)
    results.push_back(std::async(std::launch::async, [&, i] { return group.Submit(i, write); }));
  while (group.Waiting() < kLater) std::this_thread::yield();
  releaseFirstBatch.set_value();

  for (int i = 0; i <= kLater; ++i) {
    if (i == 7)
      EXPECT_THROW(results[i].get(), std::runtime_error);
    else
      EXPECT_EQ(results[i].get(), i * 2);
  }
  EXPECT_EQ(batchSizes, (std::vector<std::size_t>{1, kLater}));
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
