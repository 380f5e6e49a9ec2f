// A throw-away PostgreSQL server for tests: a cluster made with initdb in a temporary folder,
// started with pg_ctl on a free 127.0.0.1 port (its socket in that folder too) and stopped when
// the object goes. Run as root (as CI runs), the programs run as the unprivileged user
// "postgres" that Debian's package creates, which then owns the folder.
//
// With QMX_TEST_STORAGE=postgresql a test program (TestMain) runs every test on a database of
// its own in one such cluster: the application server's data goes there instead of the SQLite
// file of the platform folder (QMX_APPSERVER_DATABASE), for its own stores and the servers it
// starts.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace qm::test {

class PgCluster {
 public:
  // Where initdb, pg_ctl and postgres are: $QMX_PG_BIN, else the newest
  // /usr/lib/postgresql/<version>/bin; empty when there are none.
  static QString BinFolder();

  // Makes and starts the cluster; Running() says whether that worked, Error() why not.
  PgCluster();
  ~PgCluster();
  PgCluster(const PgCluster&) = delete;
  PgCluster& operator=(const PgCluster&) = delete;

  bool Running() const { return running_; }
  QString Error() const { return error_; }
  int Port() const { return port_; }

  // A libpq connection string for a database of the cluster.
  QByteArray Connection(const QString& database) const;
  // Makes a new, empty database and answers its connection string; empty (and the reason
  // in Error()) when that fails.
  QByteArray NewDatabase();

 private:
  // Runs a program of BinFolder() (as "postgres" when this process is root) to its end.
  bool RunTool(const QString& tool, const QStringList& args, QString* output = nullptr);

  QTemporaryDir dir_;
  QString bin_;
  int port_ = 0;
  int databases_ = 0;
  bool running_ = false;
  QString error_;
};

// The program's test storage (PgTestStorage.cpp) when QMX_TEST_STORAGE=postgresql: installs, before the tests run,
// a cluster and a fresh database per test (skipping every test, with the reason, when the
// PostgreSQL programs are missing). Does nothing otherwise.
void InstallTestStorage();

}  // namespace qm::test
