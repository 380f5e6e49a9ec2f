// The application server's database: the job queue, the saved condition schemes, the rights,
// the company tables the host's services read and the user accounts with their sessions. One
// SQLite file in the server's platform folder, or a PostgreSQL database that several servers
// share (StorageOf); its schema is created (or brought up to date) on every open, empty: the
// demo company goes in only when asked for (SeedDemo).
//
// Tables (column kinds as SQLite stores them; see SqlDb.h for how Variants map to them):
//   JOBS      JOB_NO (key; the job identifier is its 8-digit text), PACKAGE (BLOB: the
//             package's msgpack, as received), MODULE_CODE, COMPANY_ID, USER_ID, DB_NAME,
//             PROGRAM_TYPE, GEN_MODE (0 work queue, 1 real time, 2 at a set time), RUN_AT
//             (automation date), COMPUTER (Request1's computer name, else NULL), STATE
//             ("waiting" until the job runner takes it, then "running", "done" or "failed";
//             "handed" for a job that a workstation runs itself, submitted by Request1),
//             REPORT (the message texts of the last status update), SUBMITTED, UPDATED
//             (automation dates), OUTCOME (what the job runner reported of the last run),
//             PERIODIC (1 for a periodic job: RUN_AT is then its next run, and it waits again
//             after each run until its schedule ends), RUNS (runs done), NOTE (what the
//             schedule does that its settings do not say outright), TRIES (failed attempts of
//             the run under way), RETRY_AT (while a failed run waits to be tried again: when;
//             else NULL), CANCEL (1 once a cancel was asked for), ENDED (when the job reached
//             its final state, by the server's clock; NULL before), OWNER (the instance name
//             of the server running it; NULL when none is), LEASE_UNTIL (until when that
//             server's claim holds, in seconds since 1970 UTC by its clock (ClaimClock): the
//             job is due again for any server after)
//   JOB_RUNS  one row per attempt of a run: JOB_NO, RUN_NO (from 1), ATTEMPT (from 1; a
//             failed run that is tried again has several), RUN_AT (the moment it was due),
//             RUN_DATE ("yyyymmdd" of that moment), OPTION_VALUES (msgpack of the option
//             values it received, its date conditions moved to its date), STATE ("done" or
//             "failed"), OUTCOME, STARTED, FINISHED
//   WEB_TICKETS  the tickets of web report pages: TICKET (random, hexadecimal), JOB_NO,
//             USER_ID, EXPIRES (automation date in UTC: UtcNow)
//   CONSAVE   the saved condition schemes: NCONDITION, CREATOR, PROGRAMME (the key),
//             SCONDITION, VCONDITION, CREATE_DATE, every value kept in the kind it came in
//   QMXPOWER  rights of a user on a program in a company database: DBNAME, USERID,
//             PROGRAMME (the key, without regard to case), FLAGS (one character per right;
//             the 7th and 8th allow the two lookup kinds), POWER_TEXT, LIMIT_TEXT
//   QMXPOWERLIMIT  the restriction entries of a rights row: DBNAME, USERID, PROGRAMME, SEQ,
//             ITEM
//   QMXSYS    system settings per company: COMPANYID, SETNAME, SETVALUE
//   ADMMB     programs: MB001 code, MB002 name, MB003 program type, MB004 system, MB005 "Y"
//             when the direct query is barred, MB006 "Y" when runs are logged (WantLog),
//             MB007 version, MB008 server class, MB009 English name
//   CMSMT     a program's default footer and sign-off: MT001 program, MT002 footer code,
//             MT003 footer editable, MT004 footer name, MT005-MT007 footer lines, MT008
//             sign-off code, MT009 sign-off editable, MT010 sign-off name, MT011-MT013 lines
//   CMSMS     footer ("1") and sign-off ("2") codes: MS001 kind, MS002 code, MS003 name,
//             MS004-MS006 lines
//   CMSMA     company site settings: MA001 name, MA002 value ("WebReportSiteUrl")
//   QMXMA     users: MA001 code, MA002 name, MA003 mobile, MA004 mail
//   QMXINTMA  integration settings: MA001 name, MA002 description, MA003 value
//   QMXPHRASE phrases a user picks for a text: USERID (empty: everybody's), SEQ, PHRASE
//   PORTAL_USERS  the portal's users of a company (PortalService.h): COMPANY_ID, USER_ID, NAME
//   NOTICES, NOTICE_ATTEMPTS, INBOX  completion notices and the users' messages (Notices.h)
//   APP_USERS, SESSIONS  user accounts and their sessions (Sessions.h)
//   SERVER_INFO  facts of the installation: NAME, VALUE ("Installation" = "demo" once the demo
//             company was put in)
#pragma once

#include "peers/appserver/CommitGroup.h"
#include "peers/appserver/SqlDb.h"
#include "platform/Variant.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace qm::appserver {

struct NoticeRecord;

// The file name of the database inside the platform folder.
QString DatabasePath(const QString& platformFolder);

// Where the data of a server on the platform folder lives: a PostgreSQL database when the
// environment variable QMX_APPSERVER_DATABASE or "[Database] Connection" of the server
// configuration holds a libpq connection string, or when the configuration's main database
// ("[DBE Setting]" MainDBType) is POSTGRESQL (MainServerName "host[:port]", MainDBName,
// MainUserName and its password); else the SQLite file DatabasePath.
StorageSettings StorageOf(const QString& platformFolder);

// The name a server claims jobs under unless it is given one: the computer's host name.
QString DefaultInstanceName();
// The clock of claims on running jobs: seconds since 1970, UTC. The servers of a group keep
// their clocks in step (NTP).
double ClaimClock();
// Now as an automation date in UTC: the clock of the moments that servers of a group store for
// each other to compare, whatever their time zones (when sessions and web report tickets end).
double UtcNow();

// A job as stored.
struct JobRecord {
  QString Id;
  std::string Package;  // msgpack bytes of the package Variant
  QString ModuleCode, CompanyId, UserId, DbName, ProgramType;
  int GenerationMode = 0;
  double RunAt = 0;
  std::optional<QString> Computer;
  QString State;
  QString Report;
  double Submitted = 0;
  double Updated = 0;
  QString Outcome;
  bool Periodic = false;
  int Runs = 0;  // runs done
  QString Note;
  int Tries = 0;                  // failed attempts of the run under way
  std::optional<double> RetryAt;  // when a failed run is tried again
  bool CancelRequested = false;
  std::optional<double> Ended;  // when it reached its final state
};

// One attempt of a run of a job.
struct RunRecord {
  int Number = 0;
  int Attempt = 1;  // from 1; a failed run that is tried again has several
  double RunAt = 0;
  QString RunDate;
  std::string Values;  // msgpack bytes of the option values
  QString State;
  QString Outcome;
  double Started = 0;
  double Finished = 0;
};

// Job states. "done", "failed" and "handed" are final: the job runner never takes such a job
// again. A job submitted by Request1 is handed to the workstation that submitted it, which
// runs it itself; the server keeps it as a record and never learns how that run ended (the
// workstation's status update, when it sends one, is kept as the job's report).
inline const QString kJobWaiting = QStringLiteral("waiting");
inline const QString kJobHanded = QStringLiteral("handed");
inline const QString kJobRunning = QStringLiteral("running");
inline const QString kJobDone = QStringLiteral("done");
inline const QString kJobFailed = QStringLiteral("failed");

// The fields of a rights answer, before they are laid out for the client.
struct RightsRecord {
  QString Flags;
  QString PowerText;
  QString LimitText;
  std::vector<QString> LimitItems;
};

// Column names of the scheme rows, in the order GetSchemes returns them.
const std::vector<QString>& SchemeFields();

class AppServerStore {
 public:
  // Opens the database of the platform folder, creating or updating its schema. Raises
  // ESqlError.
  explicit AppServerStore(const QString& platformFolder);
  explicit AppServerStore(const StorageSettings& storage);

  // A store of the platform folder's database for an object that comes and goes with its
  // connection or form: opening a SQLite database reads its whole schema and closing it frees
  // its cache, so a store given back with Release is kept open for the next one. A kept store
  // whose file was replaced or removed meanwhile is closed, and a new one opened. Raises
  // ESqlError.
  static std::unique_ptr<AppServerStore> Acquire(const QString& platformFolder);
  static void Release(std::unique_ptr<AppServerStore> store);

  // The name this server claims jobs under and how long a claim holds unless renewed (by
  // default the host name and 60 seconds). Servers sharing a database need different names.
  void SetClaims(const QString& owner, int leaseSeconds);

  // Puts the demo company into the database: its settings, programs, users (DS with every
  // right, 0001 and 0002; accounts without passwords), phrases and portal users. Nothing
  // happens in a demo database; a database that holds any data otherwise is refused with
  // ESqlError, so that no production database ever gets the demo's users.
  void SeedDemo();
  bool IsDemo();
  // Whether any jobs, users, settings, rights or schemes are stored.
  bool HoldsData();

  // Stores a new job and answers its identifier once its commit returned. Jobs that several
  // stores of the process add at the same moment to one database share a commit
  // (CommitGroup.h).
  QString AddJob(const JobRecord& job);
  // What AddJob's commit group runs: writes a batch of new jobs in one transaction and sets
  // each one's number, or, when that fails, writes them one transaction each and sets each
  // one's number or error. Answers whether the batch went in as one transaction.
  using JobCommits = CommitGroup<JobRecord, std::int64_t>;
  bool WriteJobs(const std::vector<JobCommits::Entry*>& batch);
  // Stores the report text of a job; raises ESqlError when there is no such job.
  void UpdateStatus(const QString& jobId, const QString& report, double when);
  std::vector<JobRecord> Jobs();
  std::optional<JobRecord> Job(const QString& jobId);

  // The job runner's side. A waiting job is due when it is generated at once or through the
  // work queue (modes 1 and 0), or when its run time has come (mode 2), and a failed run that
  // waits to be tried again once its retry time has come; real-time jobs go first, then the
  // others by their run time (a queued job's is the moment it was submitted, a retried one's
  // its retry time), then in the order they came. Run times are the submitting workstation's
  // local time, compared with the server's own local time.
  // Takes the next due job: it is "running" from then on, claimed by this server, so no other
  // runner takes it while the claim holds. A running job whose claim ran out (its server
  // stopped) is due again, its lost attempt counted in TRIES. Rows another server is claiming
  // at the same moment are passed over.
  std::optional<JobRecord> ClaimDueJob(double now);
  // Keeps this server's claim on a running job for another lease; false when the job is no
  // longer this server's (another one took it over, or it ended).
  bool RenewClaim(const QString& jobId);
  // The earliest moment a waiting job becomes due (mode 2, or a retry), none when there is none.
  std::optional<double> NextRunTime();
  // How a run ended and what becomes of its job. With a retry time the failed run waits to be
  // tried again; else with a next run the job waits again for that moment; else it ends in the
  // run's state. A job whose cancel was asked for neither waits again nor is retried.
  struct RunEnd {
    std::optional<double> Next;
    std::optional<double> RetryAt;
  };
  // Stores an attempt of a run, with the notices it makes (Notices.h), in one transaction: a
  // periodic job is rescheduled and its notices queued once. Raises ESqlError when the job is
  // not running under this server's claim (another server took it over).
  void FinishRun(const QString& jobId, const RunRecord& run, RunEnd end,
                 const std::vector<NoticeRecord>& notices);
  // The attempts of a job's runs, in order.
  std::vector<RunRecord> Runs(const QString& jobId);

  // What a cancel did.
  enum class CancelAnswer {
    NoSuchJob,
    Cancelled,  // the job was waiting: it failed with "cancelled" and will not run
    Asked,      // the job is running: the runner stops it
    Ended,      // the job had ended (or was handed to its workstation): nothing to stop
  };
  CancelAnswer CancelJob(const QString& jobId, double now);
  // Whether a cancel was asked for the job.
  bool CancelRequested(const QString& jobId);
  // Deletes the jobs that ended before `before` (done, failed or handed), with their runs,
  // notices and tickets; answers them (id and module code).
  std::vector<std::pair<QString, QString>> PurgeFinishedJobs(double before);

  // A new ticket for the web report page of a job and user, valid until `expires`.
  QString IssueTicket(const QString& jobId, const QString& user, double expires);
  // The job and user of a ticket still valid at `now`.
  std::optional<std::pair<QString, QString>> TicketOwner(const QString& ticket, double now);
  // Jobs left "running" by this server (its instance name) when it stopped, or by a server
  // before claims were kept, become "failed"; answers how many.
  int FailInterruptedJobs();

  // Saved condition schemes. The answers are empty on success, else the reason.
  std::vector<VariantList> GetSchemes(const Variant& creator, const Variant& programme);
  QString InsertScheme(const VariantList& fields, bool replace);  // fields in SchemeFields order
  QString DeleteScheme(const Variant& name, const Variant& creator, const Variant& programme);
  QString RenameScheme(const VariantList& oldKey, const VariantList& newKey);

  // The rights of a user on a program; none when there is no rights row.
  std::optional<RightsRecord> Rights(const QString& dbName, const QString& userId,
                                     const QString& programme);
  // Sets (replacing) the rights row of a user on a program, without restriction entries.
  void SetRights(const QString& dbName, const QString& userId, const QString& programme,
                 const RightsRecord& rights);
  // The rights rows of a user: [database, program, flags, rights text] each.
  std::vector<QStringList> RightsOf(const QString& userId);

  // A system setting of a company (QMXSYS), or with an empty company one of the server's own
  // settings: "WebReportSiteUrl" (CMSMA) and the integration settings "StartupPortal" and
  // "Portal WS" (QMXINTMA). Raises ESqlError for another name without a company.
  void SetSetting(const QString& companyId, const QString& name, const QString& value);

  // Copies the whole database into a new file with SQLite's online backup: a consistent copy
  // of one moment, taken while others go on writing. Raises ESqlError; leaves no file behind
  // when it fails, and refuses a file that exists.
  void Backup(const QString& file);

  SqlDatabase& Database() { return db_; }

 private:
  void CreateSchema();
  bool SchemeExists(const Variant& name, const Variant& creator, const Variant& programme);

  SqlDatabase db_;
  QString owner_;
  int leaseSeconds_ = 60;
  std::string commitKey_;  // the database, for the commit group of its new jobs
  QString sqlitePath_;     // the SQLite file, empty for PostgreSQL
};

// Formats a job number as its identifier and back; the identifier of an unknown shape gives 0.
QString JobIdText(std::int64_t number);
std::int64_t JobNumber(const QString& jobId);

}  // namespace qm::appserver
