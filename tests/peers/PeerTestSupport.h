// Helpers of the peer tests: the programs and libraries of the build's bin folder, and a
// qmx-appserver process serving a platform folder on a port the system picked.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

namespace qm::peertest {

// Longest wait for a process, a connection or an answer.
inline constexpr int kWaitMs = 20000;

inline QString BinPath(const QString& name) {
  return QDir(QCoreApplication::applicationDirPath())
      .absoluteFilePath(QStringLiteral("../bin/") + name);
}

// Runs a qmx-appserver command to its end; its standard output.
inline QByteArray ServerCommand(const QStringList& args, int* exitCode = nullptr) {
  QProcess process;
  process.start(BinPath(QStringLiteral("qmx-appserver")), args);
  EXPECT_TRUE(process.waitForFinished(kWaitMs))
      << "qmx-appserver " << args.join(' ').toStdString();
  if (exitCode) *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  return process.readAllStandardOutput();
}

inline QStringList JobIds(const QString& folder) {
  QStringList ids;
  const QList<QByteArray> lines = ServerCommand({"jobs", "--platform", folder}).split('\n');
  for (qsizetype i = 1; i < lines.size(); ++i)
    if (!lines[i].isEmpty()) ids << QString::fromUtf8(lines[i].split('\t').front());
  return ids;
}

inline QJsonObject ExportedJob(const QString& folder, const QString& id) {
  return QJsonDocument::fromJson(ServerCommand({"job", id, "--json", "--platform", folder}))
      .object();
}

// qmx-appserver serving a platform folder on a port the system picked.
class ServerProcess {
 public:
  // Listens on an ephemeral loopback port unless `configuredPort` leaves the port to the
  // server's configuration.
  explicit ServerProcess(const QString& folder, const QStringList& extra = {},
                         bool configuredPort = false) {
    QStringList args{"serve", "--platform", folder};
    if (!configuredPort) args << "--listen" << "127.0.0.1:0";
    process_.start(BinPath(QStringLiteral("qmx-appserver")), args + extra);
    process_.waitForStarted(kWaitMs);
    const QDeadlineTimer deadline(kWaitMs);
    while (!process_.canReadLine() && !deadline.hasExpired() &&
           process_.state() == QProcess::Running)
      process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    port_ = process_.readLine().trimmed().toInt();
  }
  // The port of the web report page, read from the line "http PORT" (with --http).
  int HttpPort() {
    const QDeadlineTimer deadline(kWaitMs);
    while (!process_.canReadLine() && !deadline.hasExpired() &&
           process_.state() == QProcess::Running)
      process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    const QByteArray line = process_.readLine().trimmed();
    return line.startsWith("http ") ? line.mid(5).toInt() : 0;
  }
  ~ServerProcess() {
    if (process_.state() != QProcess::NotRunning) Stop();
  }
  int Port() const { return port_; }

  // SIGTERM; the exit code, or -1 when it did not end by itself in time.
  int Stop() {
    process_.terminate();
    if (!process_.waitForFinished(kWaitMs)) {
      process_.kill();
      process_.waitForFinished(kWaitMs);
      return -1;
    }
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
  }
  void Kill() {
    process_.kill();  // SIGKILL: no chance to tidy up
    process_.waitForFinished(kWaitMs);
  }

 private:
  QProcess process_;
  int port_ = 0;
};

}  // namespace qm::peertest
