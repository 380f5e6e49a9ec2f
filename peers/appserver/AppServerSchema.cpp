// The schema of the application server's database, and the demo company that
// "qmx-appserver init --demo" puts into a new one.
#include "peers/appserver/AppServerStore.h"

#include <initializer_list>

namespace qm::appserver {

namespace {

// Version of the schema, kept in the database's user_version: 1 the tables below, 2 the job
// runner's outcome and the phrase table, 3 periodic jobs and their runs, 4 web report tickets,
// 5 portal users, completion notices and the users' inboxes, 6 user accounts, sessions and the
// installation's own facts, 7 retries and cancels of runs, jobs handed to their workstation and
// the purge of finished jobs, 8 the leases of claimed jobs (several servers on one database),
// 9 the indexes through which the job runner finds the next due job.
// SQLite keeps the version in the database's user_version, PostgreSQL in SCHEMA_VERSION.
constexpr int kSchemaVersion = 9;

constexpr char kSchema[] = R"sql(
CREATE TABLE JOBS(
  JOB_NO INTEGER PRIMARY KEY AUTOINCREMENT,
  PACKAGE BLOB NOT NULL,
  MODULE_CODE TEXT NOT NULL, COMPANY_ID TEXT NOT NULL, USER_ID TEXT NOT NULL,
  DB_NAME TEXT NOT NULL, PROGRAM_TYPE TEXT NOT NULL,
  GEN_MODE INTEGER NOT NULL CHECK (GEN_MODE BETWEEN 0 AND 2),
  RUN_AT REAL NOT NULL,
  COMPUTER TEXT,
  STATE TEXT NOT NULL,
  REPORT TEXT NOT NULL DEFAULT '',
  SUBMITTED REAL NOT NULL, UPDATED REAL NOT NULL);
CREATE INDEX JOBS_DUE ON JOBS(STATE, RUN_AT);
CREATE TABLE CONSAVE(
  NCONDITION NOT NULL, CREATOR NOT NULL, PROGRAMME NOT NULL,
  SCONDITION, VCONDITION, CREATE_DATE,
  PRIMARY KEY (NCONDITION, CREATOR, PROGRAMME));
CREATE TABLE QMXPOWER(
  DBNAME TEXT NOT NULL COLLATE NOCASE, USERID TEXT NOT NULL COLLATE NOCASE,
  PROGRAMME TEXT NOT NULL COLLATE NOCASE,
  FLAGS TEXT NOT NULL, POWER_TEXT TEXT NOT NULL DEFAULT '', LIMIT_TEXT TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (DBNAME, USERID, PROGRAMME));
CREATE TABLE QMXPOWERLIMIT(
  DBNAME TEXT NOT NULL COLLATE NOCASE, USERID TEXT NOT NULL COLLATE NOCASE,
  PROGRAMME TEXT NOT NULL COLLATE NOCASE, SEQ INTEGER NOT NULL, ITEM TEXT NOT NULL,
  PRIMARY KEY (DBNAME, USERID, PROGRAMME, SEQ));
CREATE TABLE QMXSYS(
  COMPANYID TEXT NOT NULL COLLATE NOCASE, SETNAME TEXT NOT NULL COLLATE NOCASE, SETVALUE TEXT,
  PRIMARY KEY (COMPANYID, SETNAME));
CREATE TABLE ADMMB(
  MB001 TEXT PRIMARY KEY COLLATE NOCASE, MB002 TEXT, MB003 TEXT, MB004 TEXT, MB005 TEXT,
  MB006 TEXT, MB007 TEXT, MB008 TEXT, MB009 TEXT);
CREATE TABLE CMSMT(
  MT001 TEXT PRIMARY KEY COLLATE NOCASE, MT002 TEXT, MT003 TEXT, MT004 TEXT, MT005 TEXT,
  MT006 TEXT, MT007 TEXT, MT008 TEXT, MT009 TEXT, MT010 TEXT, MT011 TEXT, MT012 TEXT,
  MT013 TEXT);
CREATE TABLE CMSMS(
  MS001 TEXT NOT NULL, MS002 TEXT NOT NULL, MS003 TEXT, MS004 TEXT, MS005 TEXT, MS006 TEXT,
  PRIMARY KEY (MS001, MS002));
CREATE TABLE CMSMA(MA001 TEXT PRIMARY KEY, MA002 TEXT);
CREATE TABLE QMXMA(MA001 TEXT PRIMARY KEY, MA002 TEXT, MA003 TEXT, MA004 TEXT);
CREATE TABLE QMXINTMA(MA001 TEXT PRIMARY KEY, MA002 TEXT, MA003 TEXT);
)sql";

constexpr char kSchemaVersion2[] = R"sql(
ALTER TABLE JOBS ADD COLUMN OUTCOME TEXT NOT NULL DEFAULT '';
CREATE TABLE QMXPHRASE(
  USERID TEXT NOT NULL COLLATE NOCASE, SEQ INTEGER NOT NULL, PHRASE TEXT NOT NULL,
  PRIMARY KEY (USERID, SEQ));
)sql";

constexpr char kSchemaVersion3[] = R"sql(
ALTER TABLE JOBS ADD COLUMN PERIODIC INTEGER NOT NULL DEFAULT 0;
ALTER TABLE JOBS ADD COLUMN RUNS INTEGER NOT NULL DEFAULT 0;
ALTER TABLE JOBS ADD COLUMN NOTE TEXT NOT NULL DEFAULT '';
CREATE TABLE JOB_RUNS(
  JOB_NO INTEGER NOT NULL REFERENCES JOBS(JOB_NO), RUN_NO INTEGER NOT NULL,
  RUN_AT REAL NOT NULL, RUN_DATE TEXT NOT NULL, OPTION_VALUES BLOB NOT NULL,
  STATE TEXT NOT NULL, OUTCOME TEXT NOT NULL, STARTED REAL NOT NULL, FINISHED REAL NOT NULL,
  PRIMARY KEY (JOB_NO, RUN_NO));
)sql";

constexpr char kSchemaVersion4[] = R"sql(
CREATE TABLE WEB_TICKETS(
  TICKET TEXT PRIMARY KEY, JOB_NO INTEGER NOT NULL, USER_ID TEXT NOT NULL, EXPIRES REAL NOT NULL);
)sql";

constexpr char kSchemaVersion5[] = R"sql(
CREATE TABLE PORTAL_USERS(
  COMPANY_ID TEXT NOT NULL COLLATE NOCASE, USER_ID TEXT NOT NULL, NAME TEXT NOT NULL,
  PRIMARY KEY (COMPANY_ID, USER_ID));
CREATE TABLE NOTICES(
  NOTICE_NO INTEGER PRIMARY KEY AUTOINCREMENT,
  JOB_NO INTEGER NOT NULL, RUN_NO INTEGER NOT NULL, WAY TEXT NOT NULL,
  RECIPIENT TEXT NOT NULL, RECIPIENT_NAME TEXT NOT NULL, ADDRESS TEXT NOT NULL,
  SUBJECT TEXT NOT NULL, BODY TEXT NOT NULL, STATE TEXT NOT NULL,
  ATTEMPTS INTEGER NOT NULL DEFAULT 0, NEXT_AT REAL NOT NULL, REASON TEXT NOT NULL DEFAULT '',
  CREATED REAL NOT NULL, UPDATED REAL NOT NULL);
CREATE INDEX NOTICES_DUE ON NOTICES(STATE, NEXT_AT);
CREATE INDEX NOTICES_JOB ON NOTICES(JOB_NO);
CREATE TABLE NOTICE_ATTEMPTS(
  NOTICE_NO INTEGER NOT NULL, ATTEMPT_NO INTEGER NOT NULL, AT REAL NOT NULL,
  OK INTEGER NOT NULL, REASON TEXT NOT NULL, PRIMARY KEY (NOTICE_NO, ATTEMPT_NO));
CREATE TABLE INBOX(
  MESSAGE_NO INTEGER PRIMARY KEY AUTOINCREMENT, USER_ID TEXT NOT NULL COLLATE NOCASE,
  BODY TEXT NOT NULL, JOB_NO INTEGER, NOTICE_NO INTEGER UNIQUE, CREATED REAL NOT NULL,
  READ_AT REAL);
CREATE INDEX INBOX_USER ON INBOX(USER_ID, READ_AT);
)sql";

constexpr char kSchemaVersion6[] = R"sql(
CREATE TABLE APP_USERS(
  USER_ID TEXT PRIMARY KEY COLLATE NOCASE, COMPANY_ID TEXT NOT NULL COLLATE NOCASE,
  PASSWORD_HASH TEXT, DISABLED INTEGER NOT NULL DEFAULT 0, CHANGED REAL NOT NULL);
CREATE INDEX APP_USERS_COMPANY ON APP_USERS(COMPANY_ID);
CREATE TABLE SESSIONS(
  TICKET_HASH TEXT PRIMARY KEY, USER_ID TEXT NOT NULL COLLATE NOCASE,
  COMPANY_ID TEXT NOT NULL, CREATED REAL NOT NULL, EXPIRES REAL NOT NULL);
CREATE INDEX SESSIONS_USER ON SESSIONS(USER_ID);
CREATE TABLE SERVER_INFO(NAME TEXT PRIMARY KEY, VALUE TEXT NOT NULL);
)sql";

// A run may be tried again, so a run has attempts; a job runs by its retry time while one
// waits, and can be asked to stop. Jobs a workstation runs itself were "local" for ever and
// are "handed" now, a final state. When a job ended is kept in the server's own time (a status
// update writes UPDATED with the workstation's), for the purge of old jobs.
constexpr char kSchemaVersion7[] = R"sql(
ALTER TABLE JOBS ADD COLUMN TRIES INTEGER NOT NULL DEFAULT 0;
ALTER TABLE JOBS ADD COLUMN RETRY_AT REAL;
ALTER TABLE JOBS ADD COLUMN CANCEL INTEGER NOT NULL DEFAULT 0;
ALTER TABLE JOBS ADD COLUMN ENDED REAL;
UPDATE JOBS SET STATE='handed' WHERE STATE='local';
UPDATE JOBS SET ENDED=UPDATED WHERE STATE IN ('done', 'failed', 'handed');
CREATE INDEX JOBS_ENDED ON JOBS(STATE, ENDED);
CREATE TABLE JOB_ATTEMPTS(
  JOB_NO INTEGER NOT NULL REFERENCES JOBS(JOB_NO), RUN_NO INTEGER NOT NULL,
  ATTEMPT INTEGER NOT NULL, RUN_AT REAL NOT NULL, RUN_DATE TEXT NOT NULL,
  OPTION_VALUES BLOB NOT NULL, STATE TEXT NOT NULL, OUTCOME TEXT NOT NULL,
  STARTED REAL NOT NULL, FINISHED REAL NOT NULL,
  PRIMARY KEY (JOB_NO, RUN_NO, ATTEMPT));
INSERT INTO JOB_ATTEMPTS
  SELECT JOB_NO, RUN_NO, 1, RUN_AT, RUN_DATE, OPTION_VALUES, STATE, OUTCOME, STARTED, FINISHED
  FROM JOB_RUNS;
DROP TABLE JOB_RUNS;
ALTER TABLE JOB_ATTEMPTS RENAME TO JOB_RUNS;
)sql";

// A job being run is claimed by one server (OWNER, its instance name) until LEASE_UNTIL (the
// server's clock); the claim is renewed while the run goes on, and a claim that ran out makes
// the job due again for any server.
constexpr char kSchemaVersion8[] = R"sql(
ALTER TABLE JOBS ADD COLUMN OWNER TEXT;
ALTER TABLE JOBS ADD COLUMN LEASE_UNTIL REAL;
CREATE INDEX JOBS_LEASES ON JOBS(STATE, LEASE_UNTIL);
)sql";

// The first due job of each kind, in the order of claiming: jobs due from their submission
// on, and jobs set for a time or waiting to be tried again (by that time, which also tells the
// runner when to wake). Both dialects take these statements as they stand.
constexpr char kSchemaVersion9[] = R"sql(
CREATE INDEX JOBS_READY ON JOBS(STATE, (GEN_MODE=1) DESC, SUBMITTED, JOB_NO)
  WHERE GEN_MODE<>2 AND RETRY_AT IS NULL;
CREATE INDEX JOBS_TIMED ON JOBS(STATE, (COALESCE(RETRY_AT, RUN_AT)))
  WHERE GEN_MODE=2 OR RETRY_AT IS NOT NULL;
)sql";

// The same tables in PostgreSQL, as they stood at version 8 (the steps after it are the same
// statements as in SQLite). Whole numbers are BIGINT, real numbers DOUBLE PRECISION, bytes
// BYTEA; the saved condition schemes keep each value's kind in
// its bytes (SqlStatement::BindKept). Texts compared without regard to case use the collation
// NOCASE, which the statements name as they do in SQLite.
constexpr char kPostgresSchema[] = R"sql(
CREATE COLLATION IF NOT EXISTS NOCASE (provider = icu, locale = 'und-u-ks-level2',
                                       deterministic = false);
CREATE TABLE JOBS(
  JOB_NO BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  PACKAGE BYTEA NOT NULL,
  MODULE_CODE TEXT NOT NULL, COMPANY_ID TEXT NOT NULL, USER_ID TEXT NOT NULL,
  DB_NAME TEXT NOT NULL, PROGRAM_TYPE TEXT NOT NULL,
  GEN_MODE BIGINT NOT NULL CHECK (GEN_MODE BETWEEN 0 AND 2),
  RUN_AT DOUBLE PRECISION NOT NULL,
  COMPUTER TEXT,
  STATE TEXT NOT NULL,
  REPORT TEXT NOT NULL DEFAULT '',
  SUBMITTED DOUBLE PRECISION NOT NULL, UPDATED DOUBLE PRECISION NOT NULL,
  OUTCOME TEXT NOT NULL DEFAULT '',
  PERIODIC BIGINT NOT NULL DEFAULT 0, RUNS BIGINT NOT NULL DEFAULT 0,
  NOTE TEXT NOT NULL DEFAULT '',
  TRIES BIGINT NOT NULL DEFAULT 0, RETRY_AT DOUBLE PRECISION,
  CANCEL BIGINT NOT NULL DEFAULT 0, ENDED DOUBLE PRECISION,
  OWNER TEXT, LEASE_UNTIL DOUBLE PRECISION);
CREATE INDEX JOBS_DUE ON JOBS(STATE, RUN_AT);
CREATE INDEX JOBS_ENDED ON JOBS(STATE, ENDED);
CREATE INDEX JOBS_LEASES ON JOBS(STATE, LEASE_UNTIL);
CREATE TABLE JOB_RUNS(
  JOB_NO BIGINT NOT NULL REFERENCES JOBS(JOB_NO), RUN_NO BIGINT NOT NULL,
  ATTEMPT BIGINT NOT NULL, RUN_AT DOUBLE PRECISION NOT NULL, RUN_DATE TEXT NOT NULL,
  OPTION_VALUES BYTEA NOT NULL, STATE TEXT NOT NULL, OUTCOME TEXT NOT NULL,
  STARTED DOUBLE PRECISION NOT NULL, FINISHED DOUBLE PRECISION NOT NULL,
  PRIMARY KEY (JOB_NO, RUN_NO, ATTEMPT));
CREATE TABLE CONSAVE(
  NCONDITION BYTEA NOT NULL, CREATOR BYTEA NOT NULL, PROGRAMME BYTEA NOT NULL,
  SCONDITION BYTEA, VCONDITION BYTEA, CREATE_DATE BYTEA,
  PRIMARY KEY (NCONDITION, CREATOR, PROGRAMME));
CREATE TABLE QMXPOWER(
  DBNAME TEXT COLLATE NOCASE NOT NULL, USERID TEXT COLLATE NOCASE NOT NULL,
  PROGRAMME TEXT COLLATE NOCASE NOT NULL,
  FLAGS TEXT NOT NULL, POWER_TEXT TEXT NOT NULL DEFAULT '', LIMIT_TEXT TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (DBNAME, USERID, PROGRAMME));
CREATE TABLE QMXPOWERLIMIT(
  DBNAME TEXT COLLATE NOCASE NOT NULL, USERID TEXT COLLATE NOCASE NOT NULL,
  PROGRAMME TEXT COLLATE NOCASE NOT NULL, SEQ BIGINT NOT NULL, ITEM TEXT NOT NULL,
  PRIMARY KEY (DBNAME, USERID, PROGRAMME, SEQ));
CREATE TABLE QMXSYS(
  COMPANYID TEXT COLLATE NOCASE NOT NULL, SETNAME TEXT COLLATE NOCASE NOT NULL, SETVALUE TEXT,
  PRIMARY KEY (COMPANYID, SETNAME));
CREATE TABLE ADMMB(
  MB001 TEXT COLLATE NOCASE PRIMARY KEY, MB002 TEXT, MB003 TEXT, MB004 TEXT, MB005 TEXT,
  MB006 TEXT, MB007 TEXT, MB008 TEXT, MB009 TEXT);
CREATE TABLE CMSMT(
  MT001 TEXT COLLATE NOCASE PRIMARY KEY, MT002 TEXT, MT003 TEXT, MT004 TEXT, MT005 TEXT,
  MT006 TEXT, MT007 TEXT, MT008 TEXT, MT009 TEXT, MT010 TEXT, MT011 TEXT, MT012 TEXT,
  MT013 TEXT);
CREATE TABLE CMSMS(
  MS001 TEXT NOT NULL, MS002 TEXT NOT NULL, MS003 TEXT, MS004 TEXT, MS005 TEXT, MS006 TEXT,
  PRIMARY KEY (MS001, MS002));
CREATE TABLE CMSMA(MA001 TEXT PRIMARY KEY, MA002 TEXT);
CREATE TABLE QMXMA(MA001 TEXT PRIMARY KEY, MA002 TEXT, MA003 TEXT, MA004 TEXT);
CREATE TABLE QMXINTMA(MA001 TEXT PRIMARY KEY, MA002 TEXT, MA003 TEXT);
CREATE TABLE QMXPHRASE(
  USERID TEXT COLLATE NOCASE NOT NULL, SEQ BIGINT NOT NULL, PHRASE TEXT NOT NULL,
  PRIMARY KEY (USERID, SEQ));
CREATE TABLE WEB_TICKETS(
  TICKET TEXT PRIMARY KEY, JOB_NO BIGINT NOT NULL, USER_ID TEXT NOT NULL,
  EXPIRES DOUBLE PRECISION NOT NULL);
CREATE TABLE PORTAL_USERS(
  COMPANY_ID TEXT COLLATE NOCASE NOT NULL, USER_ID TEXT NOT NULL, NAME TEXT NOT NULL,
  PRIMARY KEY (COMPANY_ID, USER_ID));
CREATE TABLE NOTICES(
  NOTICE_NO BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  JOB_NO BIGINT NOT NULL, RUN_NO BIGINT NOT NULL, WAY TEXT NOT NULL,
  RECIPIENT TEXT NOT NULL, RECIPIENT_NAME TEXT NOT NULL, ADDRESS TEXT NOT NULL,
  SUBJECT TEXT NOT NULL, BODY TEXT NOT NULL, STATE TEXT NOT NULL,
  ATTEMPTS BIGINT NOT NULL DEFAULT 0, NEXT_AT DOUBLE PRECISION NOT NULL,
  REASON TEXT NOT NULL DEFAULT '',
  CREATED DOUBLE PRECISION NOT NULL, UPDATED DOUBLE PRECISION NOT NULL);
CREATE INDEX NOTICES_DUE ON NOTICES(STATE, NEXT_AT);
CREATE INDEX NOTICES_JOB ON NOTICES(JOB_NO);
CREATE TABLE NOTICE_ATTEMPTS(
  NOTICE_NO BIGINT NOT NULL, ATTEMPT_NO BIGINT NOT NULL, AT DOUBLE PRECISION NOT NULL,
  OK BIGINT NOT NULL, REASON TEXT NOT NULL, PRIMARY KEY (NOTICE_NO, ATTEMPT_NO));
CREATE TABLE INBOX(
  MESSAGE_NO BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  USER_ID TEXT COLLATE NOCASE NOT NULL,
  BODY TEXT NOT NULL, JOB_NO BIGINT, NOTICE_NO BIGINT UNIQUE, CREATED DOUBLE PRECISION NOT NULL,
  READ_AT DOUBLE PRECISION);
CREATE INDEX INBOX_USER ON INBOX(USER_ID, READ_AT);
CREATE TABLE APP_USERS(
  USER_ID TEXT COLLATE NOCASE PRIMARY KEY, COMPANY_ID TEXT COLLATE NOCASE NOT NULL,
  PASSWORD_HASH TEXT, DISABLED BIGINT NOT NULL DEFAULT 0, CHANGED DOUBLE PRECISION NOT NULL);
CREATE INDEX APP_USERS_COMPANY ON APP_USERS(COMPANY_ID);
CREATE TABLE SESSIONS(
  TICKET_HASH TEXT PRIMARY KEY, USER_ID TEXT COLLATE NOCASE NOT NULL,
  COMPANY_ID TEXT NOT NULL, CREATED DOUBLE PRECISION NOT NULL, EXPIRES DOUBLE PRECISION NOT NULL);
CREATE INDEX SESSIONS_USER ON SESSIONS(USER_ID);
CREATE TABLE SERVER_INFO(NAME TEXT PRIMARY KEY, VALUE TEXT NOT NULL);
)sql";

// Any number, the same for every server on the database: the lock under which one of them
// creates or updates the schema while the others wait.
constexpr std::int64_t kSchemaLock = 0x716d7873636865;

using Row = std::initializer_list<QString>;

// Inserts rows of texts through one prepared statement.
void Seed(SqlDatabase& db, const char* sql, std::initializer_list<Row> rows) {
  SqlStatement insert = db.Prepare(sql);
  for (const Row& row : rows) {
    int index = 0;
    for (const QString& value : row) insert.Bind(++index, value);
    insert.Run();
    insert.Reset();
  }
}

void SeedCompany(SqlDatabase& db) {
  Seed(db, "INSERT INTO QMXSYS VALUES (?,?,?)",
       {{"DEMO", "QMX002", "示范科技股份有限公司"}, {"DEMO", "Sys001", "1"},
        {"DEMO", "Sys002", "/"}, {"DEMO", "SYS026", "1"}, {"DEMO", "SYS181", "Y"}});
  Seed(db, "INSERT INTO ADMMB VALUES (?,?,?,?,?,?,?,?,?)",
       {{"EXGR05", "资料抛转作业", "R", "EXG", "N", "Y", "1.0", "EXGR05S.Class1",
         "Data Transfer Job"}});
  Seed(db, "INSERT INTO CMSMT VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)",
       {{"EXGR05", "001", "Y", "标准页脚", "示范科技股份有限公司", "资料抛转报表", "", "001", "Y",
         "标准签核", "制表:", "审核:", "核准:"}});
  Seed(db, "INSERT INTO CMSMS VALUES (?,?,?,?,?,?)",
       {{"1", "001", "标准页脚", "示范科技股份有限公司", "资料抛转报表", ""},
        {"1", "002", "机密页脚", "示范科技股份有限公司", "内部资料，请勿外传", ""},
        {"2", "001", "标准签核", "制表:", "审核:", "核准:"},
        {"2", "002", "简易签核", "经办:", "主管:", ""}});
  Seed(db, "INSERT INTO CMSMA VALUES (?,?)",
       {{"WebReportSiteUrl", "http://127.0.0.1:8080/WebReport"}});
  Seed(db, "INSERT INTO QMXMA VALUES (?,?,?,?)",
       {{"DS", "系统管理员", "", "ds@example.com"},
        {"0001", "王小明", "13800000001", "wang@example.com"},
        {"0002", "李美华", "13800000002", "li@example.com"}});
  Seed(db, "INSERT INTO QMXINTMA VALUES (?,?,?)",
       {{"StartupPortal", "启用入口网站", "N"}, {"Portal WS", "入口网站服务地址", ""}});
}

// Rights are kept per database: the demo company's is "DEMODB".
void SeedRights(SqlDatabase& db) {
  Seed(db, "INSERT INTO QMXPOWER VALUES (?,?,?,?,?,?)",
       {{"DEMODB", "DS", "EXGR05", "YYYYYYYY", "ALL", ""},
        {"DEMODB", "0001", "EXGR05", "YYYYYYNN", "RUN", "COMPANY"},
        {"DEMODB", "0002", "EXGR05", "YNNNNNYN", "VIEW", "DEPT"}});
  Seed(db, "INSERT INTO QMXPOWERLIMIT VALUES (?,?,?,?,?)",
       {{"DEMODB", "0001", "EXGR05", "1", "DEMO"},
        {"DEMODB", "0002", "EXGR05", "1", "D01"},
        {"DEMODB", "0002", "EXGR05", "2", "D02"}});
}

// Phrases with an empty user are everybody's.
void SeedPhrases(SqlDatabase& db) {
  Seed(db, "INSERT INTO QMXPHRASE VALUES (?,?,?)",
       {{"", "1", "资料抛转完成后请核对单据数量"},
        {"", "2", "请于月结前完成抛转"},
        {"DS", "1", "系统管理员例行抛转"}});
}

// The demo company's portal users. The company's portal stays off until its integration
// settings ("StartupPortal", "Portal WS" of QMXINTMA) turn it on.
void SeedPortal(SqlDatabase& db) {
  Seed(db, "INSERT INTO PORTAL_USERS VALUES (?,?,?)",
       {{"DEMO", "P0001", "陈志明"}, {"DEMO", "P0002", "林雅婷"}, {"DEMO", "P0003", "张建国"}});
}

// The demo company's users: the system manager with every right, and two users without a
// password until one is set ("qmx-appserver user passwd").
void SeedAccounts(SqlDatabase& db) {
  Seed(db, "INSERT INTO APP_USERS(USER_ID, COMPANY_ID, CHANGED) VALUES (?,?,0)",
       {{"DS", "DEMO"}, {"0001", "DEMO"}, {"0002", "DEMO"}});
}

}  // namespace

void AppServerStore::CreateSchema() {
  std::int64_t current = 0;
  if (db_.IsPostgres()) {
    // Every store opens the database: one that is up to date costs one query, no lock.
    try {
      SqlStatement version = db_.Prepare("SELECT MAX(VERSION) FROM SCHEMA_VERSION");
      if (version.Step() && version.Int(0) >= kSchemaVersion) return;
    } catch (const ESqlError&) {
      // No schema yet: the transaction below makes it.
    }
    SqlTransaction transaction(db_);
    SqlStatement lock = db_.Prepare("SELECT pg_advisory_xact_lock(?)");
    lock.Bind(1, kSchemaLock);
    lock.Run();
    db_.Exec("CREATE TABLE IF NOT EXISTS SCHEMA_VERSION(VERSION BIGINT NOT NULL)");
    SqlStatement version = db_.Prepare("SELECT MAX(VERSION) FROM SCHEMA_VERSION");
    if (version.Step()) current = version.Int(0);
    if (current >= kSchemaVersion) return;
    if (current < 8) db_.Exec(kPostgresSchema);
    db_.Exec(kSchemaVersion9);
    db_.Exec("DELETE FROM SCHEMA_VERSION");
    SqlStatement stamp = db_.Prepare("INSERT INTO SCHEMA_VERSION(VERSION) VALUES (?)");
    stamp.Bind(1, std::int64_t{kSchemaVersion});
    stamp.Run();
    transaction.Commit();
    return;
  }
  SqlTransaction transaction(db_);
  {
    SqlStatement version = db_.Prepare("PRAGMA user_version");
    if (version.Step()) current = version.Int(0);
  }
  if (current >= kSchemaVersion) return;  // another connection created it first
  if (current < 1) db_.Exec(kSchema);
  if (current < 2) db_.Exec(kSchemaVersion2);
  if (current < 3) db_.Exec(kSchemaVersion3);
  if (current < 4) db_.Exec(kSchemaVersion4);
  if (current < 5) db_.Exec(kSchemaVersion5);
  if (current < 6) db_.Exec(kSchemaVersion6);
  if (current < 7) db_.Exec(kSchemaVersion7);
  if (current < 8) db_.Exec(kSchemaVersion8);
  db_.Exec(kSchemaVersion9);
  db_.Exec("PRAGMA user_version=9");
  static_assert(kSchemaVersion == 9, "the pragma above states the version");
  transaction.Commit();
}

bool AppServerStore::HoldsData() {
  SqlStatement select = db_.Prepare(
      "SELECT EXISTS(SELECT 1 FROM JOBS) OR EXISTS(SELECT 1 FROM APP_USERS) OR "
      "EXISTS(SELECT 1 FROM QMXSYS) OR EXISTS(SELECT 1 FROM QMXMA) OR "
      "EXISTS(SELECT 1 FROM QMXPOWER) OR EXISTS(SELECT 1 FROM CONSAVE)");
  return select.Step() && select.Int(0) != 0;
}

bool AppServerStore::IsDemo() {
  SqlStatement select =
      db_.Prepare("SELECT 1 FROM SERVER_INFO WHERE NAME='Installation' AND VALUE='demo'");
  return select.Step();
}

void AppServerStore::SeedDemo() {
  SqlTransaction transaction(db_);
  if (IsDemo()) return;
  if (HoldsData())
    throw ESqlError(QStringLiteral(
        "The database holds data already; the demo company goes into a new database only"));
  SeedCompany(db_);
  SeedRights(db_);
  SeedPhrases(db_);
  SeedPortal(db_);
  SeedAccounts(db_);
  db_.Exec("INSERT INTO SERVER_INFO(NAME, VALUE) VALUES ('Installation', 'demo')");
  transaction.Commit();
}

}  // namespace qm::appserver
