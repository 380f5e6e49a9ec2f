/*
 * Starts a throwaway PostgreSQL cluster for the tests and hands out connection strings to fresh
 * databases in it. The constructor finds the server programs, makes a temporary folder (handed to
 * the service user when running as root), runs initdb, then starts the server with pg_ctl on a
 * free loopback port. Any failed step stops setup early, leaves its message in error_ and keeps
 * running_ false. Every tool goes through RunTool, which switches to the service user under root.
 * NewDatabase only works once the server is running, and the destructor stops the server only in
 * that case.
 */
#include "tests/support/PgCluster.h"

#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QVersionNumber>

#include <cstdlib>
#include <memory>

#include "peers/appserver/SqlDb.h"
#include "tests/support/LoopbackPort.h"

namespace qm::test {

namespace {

// Two minutes per tool run; a tool still running after that counts as a failure in RunTool.
constexpr int kToolWaitMs = 120000;
// The cluster's superuser, whatever the account that runs it.
constexpr char kSuperuser[] = "qmx";
// Account the tools run under when the tests run as root, since initdb and pg_ctl refuse to run as
// root.
constexpr char kServiceUser[] = "postgres";

}  // namespace

// A non-empty QMX_PG_BIN wins outright: it is returned only if it holds pg_ctl, and otherwise the
// result is empty with no fallback to the search. Without it, the highest version folder under
// /usr/lib/postgresql that has both initdb and pg_ctl is chosen; with 14 and 16 both complete,
// 16/bin is returned. A folder name that does not parse as a version gives a null number, which
// never beats the null start value, so it is never picked.
QString PgCluster::BinFolder() {
  const QString given = qEnvironmentVariable("QMX_PG_BIN");
  if (!given.isEmpty()) return QFileInfo::exists(given + QStringLiteral("/pg_ctl")) ? given : QString();
  QString best;
  QVersionNumber bestVersion;
  const QDir root(QStringLiteral("/usr/lib/postgresql"));
  for (const QString& version : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QString bin = root.filePath(version + QStringLiteral("/bin"));
    const QVersionNumber number = QVersionNumber::fromString(version);
    if (QFileInfo::exists(bin + QStringLiteral("/initdb")) &&
        QFileInfo::exists(bin + QStringLiteral("/pg_ctl")) && number > bestVersion) {
      best = bin;
      bestVersion = number;
    }
  }
  return best;
}

namespace {

// Root hands the folder to the service user, who must reach it: /tmp, whatever TMPDIR says
// (a folder below root's home is closed to others). The path stays short for the socket too.
QString ClusterFolderTemplate() {
  return (::geteuid() == 0 ? QStringLiteral("/tmp") : QDir::tempPath()) +
         QStringLiteral("/qmx-pg-XXXXXX");
}

}  // namespace

PgCluster::PgCluster() : dir_(ClusterFolderTemplate()), bin_(BinFolder()) {
  if (bin_.isEmpty()) {
    error_ = QStringLiteral("the PostgreSQL programs (initdb, pg_ctl) are not installed");
    return;
  }
  if (!dir_.isValid()) {
    error_ = QStringLiteral("no temporary folder");
    return;
  }
  // Under root the tools run as the service user, so the folder must belong to that user or initdb
  // cannot write the data folder inside it.
  if (::geteuid() == 0) {
    const passwd* service = ::getpwnam(kServiceUser);
    if (!service) {
      error_ = QStringLiteral("running as root, and there is no user %1 to run PostgreSQL as")
                   .arg(QLatin1String(kServiceUser));
      return;
    }
    if (::chown(QFile::encodeName(dir_.path()).constData(), service->pw_uid, service->pw_gid) !=
        0) {
      error_ = QStringLiteral("cannot hand %1 to %2").arg(dir_.path(), QLatin1String(kServiceUser));
      return;
    }
  }
  const QString data = dir_.filePath(QStringLiteral("data"));
  // Trust authentication with the fixed superuser lets every connection string omit a password;
  // --no-sync skips flushing the new files to disk.
  if (!RunTool(QStringLiteral("initdb"),
               {QStringLiteral("-D"), data, QStringLiteral("-U"), QLatin1String(kSuperuser),
                QStringLiteral("--auth=trust"), QStringLiteral("--locale=C"),
                QStringLiteral("--encoding=UTF8"), QStringLiteral("--no-sync")}))
    return;
  // Durability is of no use to a cluster that lives for one test run.
  const QString options =
      QStringLiteral("-h 127.0.0.1 -p %1 -k %2 -c fsync=off -c synchronous_commit=off "
                     "-c full_page_writes=off -c max_connections=600")
          .arg(port_ = FreeLoopbackPort())
          .arg(dir_.path());
  // -w with -t 60 makes pg_ctl wait up to 60 seconds for the server to accept connections. The
  // options put the Unix socket in the cluster folder and take the port from FreeLoopbackPort.
  // Only a successful start sets running_, which gates both NewDatabase and the stop in the
  // destructor.
  running_ = RunTool(QStringLiteral("pg_ctl"),
                     {QStringLiteral("-D"), data, QStringLiteral("-l"),
                      dir_.filePath(QStringLiteral("server.log")), QStringLiteral("-o"), options,
                      QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"),
                      QStringLiteral("start")});
}

// Immediate mode stops without waiting for open client sessions; the temporary folder member then
// removes the cluster's files once this body returns.
PgCluster::~PgCluster() {
  if (running_)
    RunTool(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), dir_.filePath(QStringLiteral("data")),
                                       QStringLiteral("-m"), QStringLiteral("immediate"),
                                       QStringLiteral("-w"), QStringLiteral("stop")});
}

// Merged channels put stdout and stderr into one text, which is handed to output when asked for.
// Under root the call becomes runuser -u postgres -- program args. Success needs all three of:
// finishing within kToolWaitMs, a normal exit and exit code 0. Otherwise error_ is overwritten
// with the tool name and the last 2000 characters of its output.
bool PgCluster::RunTool(const QString& tool, const QStringList& args, QString* output) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.setWorkingDirectory(dir_.path());
  const QString program = bin_ + QLatin1Char('/') + tool;
  if (::geteuid() == 0)
    process.start(QStringLiteral("runuser"),
                  QStringList{QStringLiteral("-u"), QLatin1String(kServiceUser),
                              QStringLiteral("--"), program} +
                      args);
  else
    process.start(program, args);
  const bool finished = process.waitForFinished(kToolWaitMs);
  const QString text = QString::fromLocal8Bit(process.readAll());
  if (output) *output = text;
  if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
    return true;
  error_ = QStringLiteral("%1 failed: %2").arg(tool, text.trimmed().right(2000));
  return false;
}

// A libpq key/value string for the fixed superuser on the cluster's port; the database name is
// inserted as given, without quoting.
QByteArray PgCluster::Connection(const QString& database) const {
  return QStringLiteral("host=127.0.0.1 port=%1 user=%2 dbname=%3 sslmode=disable "
                        "gssencmode=disable")
      .arg(port_)
      .arg(QLatin1String(kSuperuser), database)
      .toUtf8();
}

// Names run test1, test2 and so on; the counter advances even when creation fails, so a name is
// never tried twice. The connection goes to the postgres database, because CREATE DATABASE needs a
// connection to an existing one. With ExpandDbName set, the dbname entry carries the whole
// connection string. On a stopped cluster or a thrown Exception the result is empty, and the
// exception's message goes into error_.
QByteArray PgCluster::NewDatabase() {
  if (!running_) return {};
  const QString name = QStringLiteral("test%1").arg(++databases_);
  try {
    appserver::StorageSettings settings;
    settings.Kind = appserver::StorageSettings::Engine::Postgres;
    settings.Connection = {{"dbname", Connection(QStringLiteral("postgres"))}};
    settings.ExpandDbName = true;
    appserver::SqlDatabase(settings).Exec(
        QStringLiteral("CREATE DATABASE %1").arg(name).toUtf8().constData());
  } catch (const Exception& e) {
    error_ = e.Message();
    return {};
  }
  return Connection(name);
}

}  // namespace qm::test
