/*
 * Keeps the application server's job queue, run history, web tickets, saved schemes, rights and
 * settings in one SQL database: a SQLite file in the platform folder unless a PostgreSQL
 * connection is configured. StorageOf picks the engine, AppServerStore wraps one connection to it,
 * and Acquire and Release keep a few idle SQLite stores for reuse, matched by commit key and file
 * identity. Jobs enter through a commit group that batches submissions per database into
 * WriteJobs. ClaimDueJob then claims a job under a time-limited lease, RenewClaim extends the
 * lease and FinishRun closes the run, but only while this owner still holds the claim. Writes that
 * must go together run in a SqlTransaction that is committed last, so an early return or a throw
 * leaves it uncommitted.
 */
#include "peers/appserver/AppServerStore.h"

#include "environment/CorvaneINI.h"
#include "environment/schedule/PeriodSchedule.h"
#include "peers/appserver/CommitGroup.h"
#include "peers/appserver/Notices.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QRandomGenerator>

#include <mutex>
#include <optional>

namespace qm::appserver {

namespace {

// Column list shared by Jobs and Job; the trailing space lets a WHERE or ORDER BY clause be
// appended directly, and ReadJob reads the columns by these positions.
constexpr char kJobColumns[] =
    "SELECT JOB_NO, PACKAGE, MODULE_CODE, COMPANY_ID, USER_ID, DB_NAME, PROGRAM_TYPE, "
    "GEN_MODE, RUN_AT, COMPUTER, STATE, REPORT, SUBMITTED, UPDATED, OUTCOME, PERIODIC, RUNS, "
    "NOTE, TRIES, RETRY_AT, CANCEL, ENDED FROM JOBS ";

// The states of jobs that have ended.
constexpr char kFinished[] = "STATE IN ('done', 'failed', 'handed')";

// Turns one row selected with kJobColumns into a JobRecord; any change to the column list must
// move these indexes with it.
JobRecord ReadJob(const SqlStatement& row) {
  JobRecord job;
  // The stored integer becomes the zero-padded text id that clients see, e.g. 42 becomes
  // "00000042".
  job.Id = JobIdText(row.Int(0));
  job.Package = row.Blob(1);
  job.ModuleCode = row.Text(2);
  job.CompanyId = row.Text(3);
  job.UserId = row.Text(4);
  job.DbName = row.Text(5);
  job.ProgramType = row.Text(6);
  job.GenerationMode = static_cast<int>(row.Int(7));
  job.RunAt = row.Double(8);
  // COMPUTER, RETRY_AT and ENDED may be NULL; in that case the optional fields stay empty instead
  // of holding an empty string or zero.
  if (!row.IsNull(9)) job.Computer = row.Text(9);
  job.State = row.Text(10);
  job.Report = row.Text(11);
  job.Submitted = row.Double(12);
  job.Updated = row.Double(13);
  job.Outcome = row.Text(14);
  job.Periodic = row.Int(15) != 0;
  job.Runs = static_cast<int>(row.Int(16));
  job.Note = row.Text(17);
  job.Tries = static_cast<int>(row.Int(18));
  if (!row.IsNull(19)) job.RetryAt = row.Double(19);
  job.CancelRequested = row.Int(20) != 0;
  if (!row.IsNull(21)) job.Ended = row.Double(21);
  return job;
}

// What tells one database from another, for the commit group of its submissions.
std::string CommitKey(const StorageSettings& storage) {
  // Two stores share a commit group only when their keys match: for SQLite this is the absolute
  // file path, so different relative spellings of one file still group together.
  if (storage.Kind == StorageSettings::Engine::Sqlite)
    return "sqlite:" + QFileInfo(storage.Path).absoluteFilePath().toStdString();
  // For PostgreSQL every keyword=value pair is joined with NUL separators, so pairs cannot run
  // into one another; the same settings in the same order give the same key.
  std::string key = "postgresql";
  for (const auto& [keyword, value] : storage.Connection)
    key += '\0' + keyword.toStdString() + '=' + value.toStdString();
  return key;
}

// A scheme key as given by a client: [name, user, program].
bool IsKey(const VariantList& key) { return key.size() == 3; }

}  // namespace

// The SQLite file always sits directly in the platform folder under a fixed name.
QString DatabasePath(const QString& platformFolder) {
  return QDir(platformFolder).filePath(QStringLiteral("qmx-appserver.db"));
}

// Chooses the storage in order of precedence: the QMX_APPSERVER_DATABASE environment variable,
// then the [Database] Connection entry of the server configuration, then the configuration's main
// database if it is PostgreSQL; otherwise the SQLite file.
StorageSettings StorageOf(const QString& platformFolder) {
  StorageSettings settings;
  settings.Path = DatabasePath(platformFolder);
  QByteArray connection = qgetenv("QMX_APPSERVER_DATABASE").trimmed();
  std::unique_ptr<TCorvaneIniS> server;
  try {
    // Building the configuration may throw or yield no file name; either way no configuration is
    // used, and only the SQLite path or the environment variable remain.
    server = std::make_unique<TCorvaneIniS>();
    if (server->IniFileName.isEmpty()) server.reset();
  } catch (const std::exception&) {
    server.reset();  // no configuration: the file of the platform folder
  }
  if (connection.isEmpty() && server)
    connection = TProfileFile(server->IniFileName)
                     .ReadString("Database", "Connection", QString())
                     .trimmed()
                     .toUtf8();
  if (!connection.isEmpty()) {
    settings.Kind = StorageSettings::Engine::Postgres;
    // The whole text goes in as dbname with ExpandDbName set, so libpq can read it as a complete
    // connection string rather than as a bare database name.
    settings.Connection = {{"dbname", connection}};
    settings.ExpandDbName = true;
    return settings;
  }
  // Only a configuration whose main database type is POSTGRESQL (case ignored) switches the
  // engine; any other type keeps the SQLite file.
  if (!server ||
      VarToStr(server->DBSettings.At(0, 3)).compare(QLatin1String("POSTGRESQL"),
                                                     Qt::CaseInsensitive) != 0)
    return settings;
  // The main database of the configuration: "MainServerName" as "host" or "host:port".
  settings.Kind = StorageSettings::Engine::Postgres;
  const QString address = VarToStr(server->DBSettings.At(0, 5)).trimmed();
  const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
  // A colon counts as a port separator only when no ']' follows it: "dbhost:5433" splits into host
  // and port, "[x:y]" stays whole as host, and "[x:y]:5433" gives host "[x:y]" and port "5433". A
  // colon at position 0 is never treated as a separator.
  const bool hasPort = colon > 0 && address.indexOf(QLatin1Char(']'), colon) < 0;
  // Empty values are left out so libpq falls back to its defaults; connect_timeout is never empty
  // because it is a formatted number, even when that number is 0.
  const auto add = [&settings](const char* key, const QString& value) {
    if (!value.isEmpty()) settings.Connection.emplace_back(key, value.toUtf8());
  };
  add("host", hasPort ? address.left(colon) : address);
  add("port", hasPort ? address.mid(colon + 1) : QString());
  add("dbname", VarToStr(server->DBSettings.At(0, 4)).trimmed());
  add("user", VarToStr(server->DBSettings.At(0, 1)).trimmed());
  add("password", VarToStr(server->DBSettings.At(0, 2)));
  add("connect_timeout", QString::number(server->DBSettings.At(0, 6).ToInt()));
  return settings;
}

// Seconds since the Unix epoch in UTC with millisecond resolution; leases are measured on this
// clock.
double ClaimClock() {
  return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Converts the same instant to a day count from the automation-date base, e.g. a ClaimClock of
// 86400 s gives 25569 + 1 = 25570.
double UtcNow() {
  constexpr double kUnixEpoch = 25569.0;  // 1970-01-01 as an automation date
  return kUnixEpoch + ClaimClock() / 86400.0;
}

// Used as the claim owner unless SetClaims names another; the fixed fallback applies when the host
// has no name.
QString DefaultInstanceName() {
  const QString host = QSysInfo::machineHostName();
  return host.isEmpty() ? QStringLiteral("qmx-appserver") : host;
}

// Pads to at least eight digits: 7 gives "00000007", while 123456789 keeps all nine digits.
QString JobIdText(std::int64_t number) {
  return QStringLiteral("%1").arg(number, 8, 10, QLatin1Char('0'));
}

// Accepts only the exact canonical text: "00000042" gives 42, while "42", "0", "-1" or non-numeric
// text give 0. Queries then bind 0 and match no job.
std::int64_t JobNumber(const QString& jobId) {
  bool ok = false;
  const qlonglong number = jobId.toLongLong(&ok);
  return ok && number > 0 && JobIdText(number) == jobId ? number : 0;
}

// The CONSAVE columns in the order GetSchemes returns them and InsertScheme expects its six
// fields.
const std::vector<QString>& SchemeFields() {
  static const std::vector<QString> fields = {
      QStringLiteral("NCONDITION"), QStringLiteral("CREATOR"),    QStringLiteral("PROGRAMME"),
      QStringLiteral("SCONDITION"), QStringLiteral("VCONDITION"), QStringLiteral("CREATE_DATE")};
  return fields;
}

AppServerStore::AppServerStore(const QString& platformFolder)
    : AppServerStore(StorageOf(platformFolder)) {}

// The constructor creates the schema, so a store is ready for any query once built; sqlitePath_
// stays empty for PostgreSQL, which keeps such stores out of the pool.
AppServerStore::AppServerStore(const StorageSettings& storage)
    : db_(storage), owner_(DefaultInstanceName()), commitKey_(CommitKey(storage)) {
  if (storage.Kind == StorageSettings::Engine::Sqlite)
    sqlitePath_ = QFileInfo(storage.Path).absoluteFilePath();
  CreateSchema();
}

namespace {

// The file a SQLite store has open: a file put in its place (or none) is another database.
struct FileIdentity {
  // Device and inode together identify a file even when another file later takes its path.
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// Returns nothing when stat fails, e.g. when the file has been deleted; callers then treat the
// database as gone.
std::optional<FileIdentity> IdentityOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

struct IdleStore {
  // The commit key of the store, the same text that CommitKey produces.
  std::string Database;  // its commit key
  FileIdentity File;
  std::unique_ptr<AppServerStore> Store;
};

// Stores given back, the oldest first: a few in all, so that the databases of folders that
// came and went (tests, a server's earlier configuration) do not keep files open. Never
// destroyed: the connections are the process's until it ends.
struct StorePool {
  // Upper bound on idle stores; Release drops the oldest when one more is added.
  static constexpr std::size_t kMostIdle = 8;
  std::mutex Mutex;
  std::vector<IdleStore> Idle;
};

StorePool& Pool() {
  static auto* pool = new StorePool;
  return *pool;
}

}  // namespace

// Reuses an idle SQLite store only when both its commit key and the identity of the file now at
// its path match; PostgreSQL stores are always built new.
std::unique_ptr<AppServerStore> AppServerStore::Acquire(const QString& platformFolder) {
  const StorageSettings storage = StorageOf(platformFolder);
  if (storage.Kind == StorageSettings::Engine::Sqlite) {
    const std::string database = CommitKey(storage);
    const std::optional<FileIdentity> file =
        IdentityOf(QFileInfo(storage.Path).absoluteFilePath());
    // Declared outside the locked block, so the stores dropped here are destroyed only after the
    // mutex has been released.
    std::vector<IdleStore> stale;  // closed outside the lock
    std::unique_ptr<AppServerStore> kept;
    {
      const std::lock_guard lock(Pool().Mutex);
      std::vector<IdleStore>& idle = Pool().Idle;
      // Walks from the newest entry back. Entries with the same key whose file was replaced or
      // removed are moved to stale and erased, and the walk stops at the first entry whose file
      // matches.
      for (auto it = idle.end(); !kept && it != idle.begin();) {
        --it;
        if (it->Database != database) continue;
        if (file && it->File == *file) kept = std::move(it->Store);
        else stale.push_back(std::move(*it));
        // erase returns the position after the removed entry, and the --it at the top of the loop
        // then steps back to the next older one.
        it = idle.erase(it);
      }
    }
    if (kept) return kept;
  }
  return std::make_unique<AppServerStore>(storage);
}

// Returns PostgreSQL stores and stores whose file no longer exists to the caller's scope, where
// they are destroyed; only live SQLite stores are kept for reuse.
void AppServerStore::Release(std::unique_ptr<AppServerStore> store) {
  if (!store || store->sqlitePath_.isEmpty()) return;
  const std::optional<FileIdentity> file = IdentityOf(store->sqlitePath_);
  if (!file) return;
  // Declared before the lock_guard, so an evicted store is destroyed after the mutex is unlocked.
  IdleStore oldest;  // closed outside the lock
  const std::lock_guard lock(Pool().Mutex);
  std::vector<IdleStore>& idle = Pool().Idle;
  idle.push_back({store->commitKey_, *file, std::move(store)});
  if (idle.size() > StorePool::kMostIdle) {
    oldest = std::move(idle.front());
    idle.erase(idle.begin());
  }
}

// An empty owner keeps the current one, and the lease is at least one second, e.g. 0 or -5 becomes
// 1.
void AppServerStore::SetClaims(const QString& owner, int leaseSeconds) {
  if (!owner.isEmpty()) owner_ = owner;
  leaseSeconds_ = std::max(leaseSeconds, 1);
}

// The commit group for this database decides when and with what batch WriteJobs runs; the number
// it returns is formatted as a job id.
QString AppServerStore::AddJob(const JobRecord& job) {
  return JobIdText(JobCommits::For(commitKey_).Submit(
      job, [this](const std::vector<JobCommits::Entry*>& batch) { WriteJobs(batch); }));
}

// Inserts a batch in one transaction and returns true only if that whole commit succeeded. On a
// failure each entry is tried again in its own transaction, so one bad job gets its own Error and
// does not sink the others.
bool AppServerStore::WriteJobs(const std::vector<JobCommits::Entry*>& batch) {
  const auto insertAll = [this](const std::vector<JobCommits::Entry*>& entries) {
    SqlTransaction transaction(db_);
    SqlStatement insert = db_.Prepare(
        "INSERT INTO JOBS(PACKAGE, MODULE_CODE, COMPANY_ID, USER_ID, DB_NAME, PROGRAM_TYPE, "
        "GEN_MODE, RUN_AT, COMPUTER, STATE, REPORT, SUBMITTED, UPDATED, PERIODIC, NOTE, ENDED) "
        "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) RETURNING JOB_NO");
    // Numbers are collected first and handed to the entries only after Commit, so a rolled-back
    // batch never reports a number.
    std::vector<std::int64_t> numbers;
    for (const JobCommits::Entry* entry : entries) {
      const JobRecord& job = *entry->Item;
      insert.BindBlob(1, job.Package).Bind(2, job.ModuleCode).Bind(3, job.CompanyId);
      insert.Bind(4, job.UserId).Bind(5, job.DbName).Bind(6, job.ProgramType);
      insert.Bind(7, std::int64_t{job.GenerationMode}).BindDouble(8, job.RunAt);
      insert.Bind(9, job.Computer ? Variant(*job.Computer) : Variant::Null());
      insert.Bind(10, job.State).Bind(11, job.Report);
      insert.BindDouble(12, job.Submitted).BindDouble(13, job.Updated);
      insert.Bind(14, std::int64_t{job.Periodic ? 1 : 0}).Bind(15, job.Note);
      // A job handed to its workstation has ended for the server.
      insert.Bind(16, job.State == kJobHanded ? Variant(job.Submitted) : Variant::Null());
      // RETURNING JOB_NO gives the new number as a result row; an empty result is treated as a
      // failed insert.
      if (!insert.Step()) throw ESqlError(QStringLiteral("The new job has no number"));
      numbers.push_back(insert.Int(0));
      insert.Run();
      insert.Reset();
    }
    transaction.Commit();
    // Numbers count only once their commit returned.
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i]->Result = numbers[i];
  };
  try {
    insertAll(batch);
    return true;
  } catch (...) {
    // A single entry has no smaller retry, so its error is recorded at once.
    if (batch.size() == 1) {
      batch.front()->Error = std::current_exception();
      return false;
    }
  }
  for (JobCommits::Entry* entry : batch) {
    try {
      insertAll({entry});
    } catch (...) {
      entry->Error = std::current_exception();
    }
  }
  return false;
}

// Changes only the progress report and time; an unknown or malformed id changes no row and throws,
// leaving the transaction uncommitted.
void AppServerStore::UpdateStatus(const QString& jobId, const QString& report, double when) {
  SqlTransaction transaction(db_);
  SqlStatement update = db_.Prepare("UPDATE JOBS SET REPORT=?, UPDATED=? WHERE JOB_NO=?");
  update.Bind(1, report).BindDouble(2, when).Bind(3, JobNumber(jobId));
  update.Run();
  if (db_.Changes() == 0) throw ESqlError(QStringLiteral("There is no job %1").arg(jobId));
  transaction.Commit();
}

// All jobs in number order, i.e. in order of submission.
std::vector<JobRecord> AppServerStore::Jobs() {
  std::vector<JobRecord> jobs;
  SqlStatement select = db_.Prepare((std::string(kJobColumns) + "ORDER BY JOB_NO").c_str());
  while (select.Step()) jobs.push_back(ReadJob(select));
  return jobs;
}

// Returns nothing for an unknown id and for a malformed one, which binds 0.
std::optional<JobRecord> AppServerStore::Job(const QString& jobId) {
  SqlStatement select = db_.Prepare((std::string(kJobColumns) + "WHERE JOB_NO=?").c_str());
  select.Bind(1, JobNumber(jobId));
  if (!select.Step()) return std::nullopt;
  return ReadJob(select);
}

namespace {

// A job that may be claimed, with the keys of the order in which jobs are claimed: jobs to run
// at once before the others, then the earliest due (a retry's time, a set run's time or the
// submission), then the job number.
struct ClaimCandidate {
  // The job number, the last tie-breaker.
  std::int64_t Number = 0;
  // True for GEN_MODE 1, which sorts ahead of every other job regardless of time.
  bool AtOnce = false;
  // The candidate's due time, compared before the number.
  double DueAt = 0;
  bool Lost = false;  // being run by a server whose claim ran out

  // E.g. an at-once job due at 100 sorts before a normal job due at 50; between two normal jobs
  // both due at 50, number 7 sorts before 9.
  bool operator<(const ClaimCandidate& other) const {
    if (AtOnce != other.AtOnce) return AtOnce;
    if (DueAt != other.DueAt) return DueAt < other.DueAt;
    return Number < other.Number;
  }
};

}  // namespace

// Picks at most one job in one transaction: the best of three candidates, each taken from its own
// single-row query, using ClaimCandidate's order. It then sets this owner and a lease on it and
// returns the job as it reads after the update.
std::optional<JobRecord> AppServerStore::ClaimDueJob(double now) {
  // Claims run on the server's own clock in UTC, whatever clock decides what is due: local
  // time steps back and forth with daylight saving, and servers may be in different zones.
  const double clock = ClaimClock();
  SqlTransaction transaction(db_);
  // The runner asks after every submission, and the queue may hold thousands of jobs set for
  // later: the first due job of each kind is found through an index of its own (JOBS_READY,
  // JOBS_TIMED, JOBS_LEASES), never by reading the queue, and the first of the three is claimed.
  std::optional<ClaimCandidate> first;
  const auto consider = [&](const char* sql, const QString& state, std::optional<double> time,
                            bool lost) {
    // Each query gets the row-locking suffix of the database, so the chosen row is held until the
    // transaction ends.
    SqlStatement select = db_.Prepare((std::string(sql) + db_.LockRows(true)).c_str());
    select.Bind(1, state);
    if (time) select.BindDouble(2, *time);
    if (!select.Step()) return;
    // The three queries all return number, mode and due time in the same column order, so one
    // reader serves them all.
    const ClaimCandidate candidate{select.Int(0), select.Int(1) == 1, select.Double(2), lost};
    if (!first || candidate < *first) first = candidate;
  };
  // Waiting jobs that are due from their submission on.
  consider("SELECT JOB_NO, GEN_MODE, SUBMITTED FROM JOBS "
           "WHERE STATE=?1 AND GEN_MODE<>2 AND RETRY_AT IS NULL "
           "ORDER BY GEN_MODE=1 DESC, SUBMITTED, JOB_NO LIMIT 1",
           kJobWaiting, std::nullopt, false);
  // Waiting jobs set for a time, or to be tried again, whose time has come.
  consider("SELECT JOB_NO, GEN_MODE, COALESCE(RETRY_AT, RUN_AT) FROM JOBS "
           "WHERE STATE=?1 AND (GEN_MODE=2 OR RETRY_AT IS NOT NULL) "
           "AND COALESCE(RETRY_AT, RUN_AT)<=?2 AND (GEN_MODE<>2 OR RUN_AT<=?2) "
           "ORDER BY GEN_MODE=1 DESC, COALESCE(RETRY_AT, RUN_AT), JOB_NO LIMIT 1",
           kJobWaiting, now, false);
  // Jobs being run under a claim that ran out, the longest over first.
  consider("SELECT JOB_NO, GEN_MODE, "
           "COALESCE(RETRY_AT, CASE GEN_MODE WHEN 2 THEN RUN_AT ELSE SUBMITTED END) FROM JOBS "
           "WHERE STATE=?1 AND LEASE_UNTIL<?2 ORDER BY LEASE_UNTIL, JOB_NO LIMIT 1",
           kJobRunning, clock, true);
  // No waiting, due or abandoned job: nothing is claimed and nothing is written.
  if (!first) return std::nullopt;
  const std::int64_t number = first->Number;
  // A job whose claim ran out was being run by a server that stopped: that attempt counts.
  const bool lost = first->Lost;
  // A lost job stays 'running' under the new owner with one more try counted; a fresh job moves
  // from waiting to running.
  SqlStatement update = db_.Prepare(
      lost ? "UPDATE JOBS SET OWNER=?, LEASE_UNTIL=?, UPDATED=?, TRIES=TRIES+1, "
             "OUTCOME='The server that ran it stopped; run again' WHERE JOB_NO=?"
           : "UPDATE JOBS SET OWNER=?, LEASE_UNTIL=?, UPDATED=?, STATE='running' WHERE JOB_NO=?");
  // The lease runs from ClaimClock, while UPDATED takes the caller's now, e.g. a clock of 1000
  // with a 30 s lease sets LEASE_UNTIL to 1030.
  update.Bind(1, owner_).BindDouble(2, clock + leaseSeconds_).BindDouble(3, now).Bind(4, number);
  update.Run();
  // Read inside the transaction so the returned record shows the claimed state.
  std::optional<JobRecord> job = Job(JobIdText(number));
  transaction.Commit();
  return job;
}

// Extends the lease from the current moment, but only for a job that is still running under this
// owner; false means the claim has passed to another server or the job is no longer running.
bool AppServerStore::RenewClaim(const QString& jobId) {
  SqlStatement update = db_.Prepare(
      "UPDATE JOBS SET LEASE_UNTIL=? WHERE JOB_NO=? AND STATE=? AND OWNER=?");
  update.BindDouble(1, ClaimClock() + leaseSeconds_).Bind(2, JobNumber(jobId)).Bind(3, kJobRunning);
  update.Bind(4, owner_);
  update.Run();
  return db_.Changes() > 0;
}

// The earliest time at which a timed or retried waiting job becomes due; nothing when there is
// none. Jobs due from submission are not counted here.
std::optional<double> AppServerStore::NextRunTime() {
  SqlStatement select = db_.Prepare(
      "SELECT MIN(COALESCE(RETRY_AT, RUN_AT)) FROM JOBS "
      "WHERE STATE=? AND (GEN_MODE=2 OR RETRY_AT IS NOT NULL)");
  select.Bind(1, kJobWaiting);
  if (!select.Step() || select.IsNull(0)) return std::nullopt;
  return select.Double(0);
}

namespace {

// Records one attempt of a run; RUN_NO and ATTEMPT come from the caller's record unchanged.
void InsertAttempt(SqlDatabase& db, std::int64_t job, const RunRecord& run) {
  SqlStatement insert = db.Prepare(
      "INSERT INTO JOB_RUNS(JOB_NO, RUN_NO, ATTEMPT, RUN_AT, RUN_DATE, OPTION_VALUES, STATE, "
      "OUTCOME, STARTED, FINISHED) VALUES (?,?,?,?,?,?,?,?,?,?)");
  insert.Bind(1, job).Bind(2, std::int64_t{run.Number}).Bind(3, std::int64_t{run.Attempt});
  insert.BindDouble(4, run.RunAt).Bind(5, run.RunDate).BindBlob(6, run.Values);
  insert.Bind(7, run.State).Bind(8, run.Outcome);
  insert.BindDouble(9, run.Started).BindDouble(10, run.Finished);
  insert.Run();
}

// The failed run waits to be tried again at `retryAt`.
SqlStatement RetryLater(SqlDatabase& db, std::int64_t job, const RunRecord& run, double retryAt,
                        const QString& owner) {
  // Puts the job back to waiting with a retry time, releases the claim and counts the try; the
  // WHERE clause makes it a no-op unless this owner still holds the running job.
  SqlStatement update = db.Prepare(
      "UPDATE JOBS SET STATE=?, RETRY_AT=?, TRIES=TRIES+1, OUTCOME=?, UPDATED=?, OWNER=NULL, "
      "LEASE_UNTIL=NULL WHERE JOB_NO=? AND STATE='running' AND OWNER=?");
  update.Bind(1, kJobWaiting).BindDouble(2, retryAt);
  // The run's outcome gets the retry time appended, so the job's outcome shows when it will run
  // again.
  update.Bind(3, run.Outcome + QStringLiteral("; tried again at ") + MomentText(retryAt));
  update.BindDouble(4, run.Finished).Bind(5, job).Bind(6, owner);
  return update;
}

// The run has ended for good: the job waits for its next run, or ends in the run's state.
SqlStatement EndRun(SqlDatabase& db, std::int64_t job, const RunRecord& run,
                    std::optional<double> next, const QString& owner) {
  // With a next time the job waits again at RUN_AT=next and without ENDED; without one it takes
  // the run's own state and ENDED is set to the finish time. Either way tries are reset and the
  // claim is released.
  SqlStatement update = db.Prepare(
      "UPDATE JOBS SET STATE=?, RUN_AT=COALESCE(?, RUN_AT), RETRY_AT=NULL, TRIES=0, RUNS=?, "
      "OUTCOME=?, UPDATED=?, ENDED=?, OWNER=NULL, LEASE_UNTIL=NULL "
      "WHERE JOB_NO=? AND STATE='running' AND OWNER=?");
  update.Bind(1, next ? kJobWaiting : run.State);
  update.Bind(2, next ? Variant(*next) : Variant::Null());
  update.Bind(3, std::int64_t{run.Number}).Bind(4, run.Outcome).BindDouble(5, run.Finished);
  update.Bind(6, next ? Variant::Null() : Variant(run.Finished)).Bind(7, job).Bind(8, owner);
  return update;
}

}  // namespace

// Records the attempt, then updates the job and its notices in one transaction. The attempt row
// and the notices are committed only if the job update touched a row.
void AppServerStore::FinishRun(const QString& jobId, const RunRecord& run, RunEnd end,
                               const std::vector<NoticeRecord>& notices) {
  const std::int64_t job = JobNumber(jobId);
  SqlTransaction transaction(db_);
  InsertAttempt(db_, job, run);
  // Clearing both RetryAt and Next forces EndRun with no next run, so the job ends in the run's
  // state.
  if (CancelRequested(jobId)) end = {};  // a cancelled job ends with this run
  SqlStatement update = end.RetryAt ? RetryLater(db_, job, run, *end.RetryAt, owner_)
                                    : EndRun(db_, job, run, end.Next, owner_);
  update.Run();
  // Another server took the job over once this one's claim ran out: its run counts, not this.
  if (db_.Changes() == 0)
    throw ESqlError(QStringLiteral("Job %1 is no longer this server's to finish").arg(jobId));
  // Notices are written only after the ownership check has passed, in the same transaction as the
  // job update.
  NoticeStore(db_).Insert(notices);
  transaction.Commit();
}

// Every recorded attempt of a job, grouped by run and in attempt order; the braces fill RunRecord
// in the order of the selected columns.
std::vector<RunRecord> AppServerStore::Runs(const QString& jobId) {
  SqlStatement select = db_.Prepare(
      "SELECT RUN_NO, ATTEMPT, RUN_AT, RUN_DATE, OPTION_VALUES, STATE, OUTCOME, STARTED, "
      "FINISHED FROM JOB_RUNS WHERE JOB_NO=? ORDER BY RUN_NO, ATTEMPT");
  select.Bind(1, JobNumber(jobId));
  std::vector<RunRecord> runs;
  while (select.Step())
    runs.push_back({static_cast<int>(select.Int(0)), static_cast<int>(select.Int(1)),
                    select.Double(2), select.Text(3), select.Blob(4), select.Text(5),
                    select.Text(6), select.Double(7), select.Double(8)});
  return runs;
}

// Locks the job row before reading it, so its state cannot change between the check and the
// update. Unknown and ended jobs return without writing anything.
AppServerStore::CancelAnswer AppServerStore::CancelJob(const QString& jobId, double now) {
  SqlTransaction transaction(db_);
  {
    SqlStatement lock =
        db_.Prepare((std::string("SELECT 1 FROM JOBS WHERE JOB_NO=?") + db_.LockRows()).c_str());
    lock.Bind(1, JobNumber(jobId));
    lock.Run();
  }
  const std::optional<JobRecord> job = Job(jobId);
  if (!job) return CancelAnswer::NoSuchJob;
  if (job->State != kJobWaiting && job->State != kJobRunning) return CancelAnswer::Ended;
  // A waiting job fails at once with outcome "cancelled"; a running job only gets the CANCEL flag,
  // which FinishRun picks up when its run ends.
  const bool waiting = job->State == kJobWaiting;
  SqlStatement update = db_.Prepare(
      waiting ? "UPDATE JOBS SET CANCEL=1, STATE=?, OUTCOME=?, RETRY_AT=NULL, UPDATED=?3, "
                "ENDED=?3 WHERE JOB_NO=?4"
              : "UPDATE JOBS SET CANCEL=1 WHERE JOB_NO=?");
  if (waiting)
    update.Bind(1, kJobFailed).Bind(2, QStringLiteral("cancelled")).BindDouble(3, now)
        .Bind(4, JobNumber(jobId));
  else
    update.Bind(1, JobNumber(jobId));
  update.Run();
  transaction.Commit();
  return waiting ? CancelAnswer::Cancelled : CancelAnswer::Asked;
}

// A malformed or unknown id reads no row and gives false.
bool AppServerStore::CancelRequested(const QString& jobId) {
  SqlStatement select = db_.Prepare("SELECT CANCEL FROM JOBS WHERE JOB_NO=?");
  select.Bind(1, JobNumber(jobId));
  return select.Step() && select.Int(0) != 0;
}

// Deletes every job that ended before the given time, together with the rows tied to it, and
// returns their ids and module codes as they stood before the deletion.
std::vector<std::pair<QString, QString>> AppServerStore::PurgeFinishedJobs(double before) {
  const std::string ended = std::string("SELECT JOB_NO FROM JOBS WHERE ") + kFinished +
                            " AND ENDED<?";
  // The job's own rows go last, once nothing points to them any more.
  const std::string removals[] = {
      "DELETE FROM NOTICE_ATTEMPTS WHERE NOTICE_NO IN "
      "(SELECT NOTICE_NO FROM NOTICES WHERE JOB_NO IN (" + ended + "))",
      "DELETE FROM NOTICES WHERE JOB_NO IN (" + ended + ")",
      "DELETE FROM JOB_RUNS WHERE JOB_NO IN (" + ended + ")",
      "DELETE FROM WEB_TICKETS WHERE JOB_NO IN (" + ended + ")",
      "DELETE FROM JOBS WHERE JOB_NO IN (" + ended + ")"};
  // The list is read in the same transaction as the deletions, so it names exactly the jobs that
  // are removed.
  SqlTransaction transaction(db_);
  std::vector<std::pair<QString, QString>> purged;
  SqlStatement select = db_.Prepare(
      (std::string("SELECT JOB_NO, MODULE_CODE FROM JOBS WHERE ") + kFinished +
       " AND ENDED<? ORDER BY JOB_NO").c_str());
  select.BindDouble(1, before);
  while (select.Step()) purged.emplace_back(JobIdText(select.Int(0)), select.Text(1));
  // Each statement has a single parameter, the ENDED limit inside its subquery.
  for (const std::string& sql : removals) {
    SqlStatement remove = db_.Prepare(sql.c_str());
    remove.BindDouble(1, before);
    remove.Run();
  }
  transaction.Commit();
  return purged;
}

// Fails running jobs left by this owner or by no owner and releases their claims; jobs held by
// other owners keep running. Returns how many were failed.
int AppServerStore::FailInterruptedJobs() {
  SqlTransaction transaction(db_);
  SqlStatement update =
      db_.Prepare("UPDATE JOBS SET STATE=?, OUTCOME=?, RETRY_AT=NULL, UPDATED=?3, ENDED=?3, "
                  "OWNER=NULL, LEASE_UNTIL=NULL WHERE STATE=?4 AND (OWNER=?5 OR OWNER IS NULL)");
  update.Bind(1, kJobFailed)
      .Bind(2, QStringLiteral("The application server stopped while the job ran"))
      .BindDouble(3, Now())
      .Bind(4, kJobRunning)
      .Bind(5, owner_);
  update.Run();
  const int count = db_.Changes();
  transaction.Commit();
  return count;
}

// A ticket is 16 random bytes from the system generator written as 32 hex characters. Tickets
// already expired by UTC time are pruned first, in the same transaction as the insert.
QString AppServerStore::IssueTicket(const QString& jobId, const QString& user, double expires) {
  QByteArray random(16, '\0');
  QRandomGenerator::system()->generate(random.begin(), random.end());
  const QString ticket = QString::fromLatin1(random.toHex());
  SqlTransaction transaction(db_);
  SqlStatement prune = db_.Prepare("DELETE FROM WEB_TICKETS WHERE EXPIRES<?");
  prune.BindDouble(1, UtcNow());
  prune.Run();
  SqlStatement insert =
      db_.Prepare("INSERT INTO WEB_TICKETS(TICKET, JOB_NO, USER_ID, EXPIRES) VALUES (?,?,?,?)");
  insert.Bind(1, ticket).Bind(2, JobNumber(jobId)).Bind(3, user).BindDouble(4, expires);
  insert.Run();
  transaction.Commit();
  return ticket;
}

// A ticket counts until and including its expiry; it returns the job id and the user it was issued
// for.
std::optional<std::pair<QString, QString>> AppServerStore::TicketOwner(const QString& ticket,
                                                                       double now) {
  SqlStatement select =
      db_.Prepare("SELECT JOB_NO, USER_ID FROM WEB_TICKETS WHERE TICKET=? AND EXPIRES>=?");
  select.Bind(1, ticket).BindDouble(2, now);
  if (!select.Step()) return std::nullopt;
  return std::make_pair(JobIdText(select.Int(0)), select.Text(1));
}

// Rows hold the six SchemeFields in order, values passed through BindKept and ColumnKept as the
// client gave them.
std::vector<VariantList> AppServerStore::GetSchemes(const Variant& creator,
                                                    const Variant& programme) {
  SqlStatement select = db_.Prepare(
      "SELECT NCONDITION, CREATOR, PROGRAMME, SCONDITION, VCONDITION, CREATE_DATE FROM CONSAVE "
      "WHERE CREATOR=? AND PROGRAMME=? ORDER BY NCONDITION, CREATOR, PROGRAMME");
  select.BindKept(1, creator).BindKept(2, programme);
  std::vector<VariantList> rows;
  while (select.Step()) {
    VariantList row;
    for (int i = 0; i < 6; ++i) row.push_back(select.ColumnKept(i));
    rows.push_back(std::move(row));
  }
  return rows;
}

bool AppServerStore::SchemeExists(const Variant& name, const Variant& creator,
                                  const Variant& programme) {
  SqlStatement select = db_.Prepare(
      "SELECT 1 FROM CONSAVE WHERE NCONDITION=? AND CREATOR=? AND PROGRAMME=?");
  select.BindKept(1, name).BindKept(2, creator).BindKept(3, programme);
  return select.Step();
}

// fields must hold the six SchemeFields values; the first three are the key. Without replace an
// existing key returns a message naming it; with replace the upsert overwrites the other three
// columns. An empty string means success.
QString AppServerStore::InsertScheme(const VariantList& fields, bool replace) {
  SqlTransaction transaction(db_);
  if (!replace && SchemeExists(fields[0], fields[1], fields[2]))
    return QStringLiteral("方案 %1 已经存在").arg(VarToStr(fields[0]));
  SqlStatement insert = db_.Prepare(
      "INSERT INTO CONSAVE(NCONDITION, CREATOR, PROGRAMME, SCONDITION, VCONDITION, "
      "CREATE_DATE) VALUES (?,?,?,?,?,?) ON CONFLICT(NCONDITION, CREATOR, PROGRAMME) DO UPDATE "
      "SET SCONDITION=excluded.SCONDITION, VCONDITION=excluded.VCONDITION, "
      "CREATE_DATE=excluded.CREATE_DATE");
  for (int i = 0; i < 6; ++i) insert.BindKept(i + 1, fields[static_cast<std::size_t>(i)]);
  insert.Run();
  transaction.Commit();
  return {};
}

// A key that matches no row returns a message naming the scheme and commits nothing.
QString AppServerStore::DeleteScheme(const Variant& name, const Variant& creator,
                                     const Variant& programme) {
  SqlTransaction transaction(db_);
  SqlStatement remove = db_.Prepare(
      "DELETE FROM CONSAVE WHERE NCONDITION=? AND CREATOR=? AND PROGRAMME=?");
  remove.BindKept(1, name).BindKept(2, creator).BindKept(3, programme);
  remove.Run();
  if (db_.Changes() == 0) return QStringLiteral("方案 %1 不存在").arg(VarToStr(name));
  transaction.Commit();
  return {};
}

// Keys must have three parts; a missing old key or a taken new key returns a message naming it,
// before anything is written.
QString AppServerStore::RenameScheme(const VariantList& oldKey, const VariantList& newKey) {
  if (!IsKey(oldKey) || !IsKey(newKey))
    return QStringLiteral("方案的键必须是 [名称, 用户, 程序]");
  SqlTransaction transaction(db_);
  if (!SchemeExists(oldKey[0], oldKey[1], oldKey[2]))
    return QStringLiteral("方案 %1 不存在").arg(VarToStr(oldKey[0]));
  if (SchemeExists(newKey[0], newKey[1], newKey[2]))
    return QStringLiteral("方案 %1 已经存在").arg(VarToStr(newKey[0]));
  SqlStatement update = db_.Prepare(
      "UPDATE CONSAVE SET NCONDITION=?, CREATOR=?, PROGRAMME=? "
      "WHERE NCONDITION=? AND CREATOR=? AND PROGRAMME=?");
  // Parameters 1 to 3 take the new key and 4 to 6 the old one, matching the SET and WHERE clauses.
  for (int i = 0; i < 3; ++i) {
    update.BindKept(i + 1, newKey[static_cast<std::size_t>(i)]);
    update.BindKept(i + 4, oldKey[static_cast<std::size_t>(i)]);
  }
  update.Run();
  transaction.Commit();
  return {};
}

// Nothing when the user has no row for that database and programme; otherwise the three text
// fields plus the limit items in SEQ order.
std::optional<RightsRecord> AppServerStore::Rights(const QString& dbName, const QString& userId,
                                                   const QString& programme) {
  SqlStatement select = db_.Prepare(
      "SELECT FLAGS, POWER_TEXT, LIMIT_TEXT FROM QMXPOWER "
      "WHERE DBNAME=? AND USERID=? AND PROGRAMME=?");
  select.Bind(1, dbName).Bind(2, userId).Bind(3, programme);
  if (!select.Step()) return std::nullopt;
  RightsRecord rights{select.Text(0), select.Text(1), select.Text(2), {}};
  SqlStatement items = db_.Prepare(
      "SELECT ITEM FROM QMXPOWERLIMIT WHERE DBNAME=? AND USERID=? AND PROGRAMME=? ORDER BY SEQ");
  items.Bind(1, dbName).Bind(2, userId).Bind(3, programme);
  while (items.Step()) rights.LimitItems.push_back(items.Text(0));
  return rights;
}

// Writes or overwrites the rights row for this database, user and programme, and clears the
// QMXPOWERLIMIT rows under the same key, in one transaction.
void AppServerStore::SetRights(const QString& dbName, const QString& userId,
                               const QString& programme, const RightsRecord& rights) {
  SqlTransaction transaction(db_);
  SqlStatement upsert = db_.Prepare(
      "INSERT INTO QMXPOWER(DBNAME, USERID, PROGRAMME, FLAGS, POWER_TEXT, LIMIT_TEXT) "
      "VALUES (?,?,?,?,?,?) ON CONFLICT(DBNAME, USERID, PROGRAMME) DO UPDATE SET "
      "FLAGS=excluded.FLAGS, POWER_TEXT=excluded.POWER_TEXT, LIMIT_TEXT=excluded.LIMIT_TEXT");
  upsert.Bind(1, dbName).Bind(2, userId).Bind(3, programme).Bind(4, rights.Flags);
  upsert.Bind(5, rights.PowerText).Bind(6, rights.LimitText);
  upsert.Run();
  SqlStatement items =
      db_.Prepare("DELETE FROM QMXPOWERLIMIT WHERE DBNAME=? AND USERID=? AND PROGRAMME=?");
  items.Bind(1, dbName).Bind(2, userId).Bind(3, programme);
  items.Run();
  transaction.Commit();
}

// Each row lists database, programme, flags and power text for the user, sorted by database then
// programme.
std::vector<QStringList> AppServerStore::RightsOf(const QString& userId) {
  SqlStatement select = db_.Prepare(
      "SELECT DBNAME, PROGRAMME, FLAGS, POWER_TEXT FROM QMXPOWER WHERE USERID=? "
      "ORDER BY DBNAME, PROGRAMME");
  select.Bind(1, userId);
  std::vector<QStringList> rows;
  while (select.Step())
    rows.push_back({select.Text(0), select.Text(1), select.Text(2), select.Text(3)});
  return rows;
}

// A company id selects the per-company QMXSYS table; without one only the three named server
// settings are accepted, and any other name throws before a transaction starts.
void AppServerStore::SetSetting(const QString& companyId, const QString& name,
                                const QString& value) {
  const char* sql = nullptr;
  if (!companyId.isEmpty())
    sql = "INSERT INTO QMXSYS(COMPANYID, SETNAME, SETVALUE) VALUES (?,?,?) "
          "ON CONFLICT(COMPANYID, SETNAME) DO UPDATE SET SETVALUE=excluded.SETVALUE";
  else if (name == QLatin1String("WebReportSiteUrl"))
    sql = "INSERT INTO CMSMA(MA001, MA002) VALUES (?,?) "
          "ON CONFLICT(MA001) DO UPDATE SET MA002=excluded.MA002";
  else if (name == QLatin1String("StartupPortal") || name == QLatin1String("Portal WS"))
    sql = "INSERT INTO QMXINTMA(MA001, MA002, MA003) VALUES (?,'',?) "
          "ON CONFLICT(MA001) DO UPDATE SET MA003=excluded.MA003";
  else
    throw ESqlError(QStringLiteral("%1 is not a setting of the server (WebReportSiteUrl, "
                                   "StartupPortal, Portal WS); a company's setting needs its "
                                   "company")
                        .arg(name));
  SqlTransaction transaction(db_);
  SqlStatement statement = db_.Prepare(sql);
  // Parameter positions shift with the company: with one, the statement binds company, name, value
  // as 1, 2, 3; without one, name and value go to 1 and 2.
  int index = 0;
  if (!companyId.isEmpty()) statement.Bind(++index, companyId);
  statement.Bind(index + 1, name);
  statement.Bind(index + 2, value);
  statement.Run();
  transaction.Commit();
}

// Copies a SQLite store into a new file through a ".partial" file that is renamed into place only
// after a complete copy, so the target name never holds a half-written backup.
void AppServerStore::Backup(const QString& file) {
  if (db_.IsPostgres())
    throw ESqlError(QStringLiteral("The server's data is in PostgreSQL: back it up with pg_dump"));
  if (QFileInfo::exists(file))
    throw ESqlError(QStringLiteral("%1 exists; a backup goes into a new file").arg(file));
  const QString partial = file + QStringLiteral(".partial");
  QFile::remove(partial);
  sqlite3* target = nullptr;
  int rc = sqlite3_open_v2(partial.toUtf8().constData(), &target,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  QString why;
  if (rc == SQLITE_OK) {
    // One step for the whole file: it is copied inside one read transaction, so the copy
    // shows one moment even while the server commits new jobs.
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", db_.Handle(), "main");
    // Stepping with -1 copies every page in one call; SQLITE_DONE means the copy is complete.
    rc = backup ? sqlite3_backup_step(backup, -1) : sqlite3_errcode(target);
    if (backup) sqlite3_backup_finish(backup);
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  // The error text is read before the handle is closed, while the target handle still holds it; a
  // null handle means the open could not even allocate one.
  if (rc != SQLITE_OK) why = QString::fromUtf8(target ? sqlite3_errmsg(target) : "out of memory");
  sqlite3_close(target);
  if (rc == SQLITE_OK) {
    // The copy is readable and writable by its owner only before it takes the final name.
    QFile::setPermissions(partial, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!QFile::rename(partial, file)) why = QStringLiteral("cannot rename %1").arg(partial);
  }
  // On any failure the partial file is removed and the target name stays free.
  if (!why.isEmpty()) {
    QFile::remove(partial);
    throw ESqlError(QStringLiteral("The backup into %1 failed: %2").arg(file, why));
  }
}

}  // namespace qm::appserver
