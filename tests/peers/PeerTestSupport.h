// Helpers of the peer tests: the programs and libraries of the build's bin folder, a
// qmx-appserver process serving a platform folder on a port the system picked, the demo
// company's users with a password and their logins, the package of a transfer job, and a
// mail server that keeps what it receives.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <memory>

#include "platform/RemoteChannel.h"
#include "platform/Variant.h"
#include "tests/support/LoopbackPort.h"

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

// The password the tests give the demo company's users.
inline const QByteArray kTestPassword = QByteArrayLiteral("tests-Pa55word");

// A file holding the tests' password, in `folder`.
inline QString TestPasswordFile(const QString& folder) {
  const QString path = QDir(folder).filePath(QStringLiteral("test-password"));
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(kTestPassword + '\n');
  return path;
}

// The demo company in the database of `folder` (a new one, or one that holds it already),
// its users `users` with the tests' password, as an administrator sets them up.
inline void InitDemo(const QString& folder, const QStringList& users = {"DS"}) {
  const QString password = TestPasswordFile(folder);
  int exitCode = -1;
  ServerCommand({"init", "--demo", "--password-file", password, "--platform", folder}, &exitCode);
  EXPECT_EQ(exitCode, 0) << "init --demo";
  for (const QString& user : users) {
    if (user == QLatin1String("DS")) continue;  // init gave DS the password
    ServerCommand({"user", "passwd", user, "--password-file", password, "--platform", folder},
                  &exitCode);
    EXPECT_EQ(exitCode, 0) << "user passwd " << user.toStdString();
  }
}

// A loopback connection to a server, not yet open.
inline std::unique_ptr<RemoteConnection> LoopbackConnection(int port) {
  auto connection = std::make_unique<RemoteConnection>();
  connection->SetAddress(QStringLiteral("127.0.0.1"));
  connection->SetPort(port);
  connection->SetTimeout(kWaitMs);
  return connection;
}

// The session ticket of a user of the demo company logged in with the tests' password.
inline QString LoginTicket(int port, const QString& user) {
  try {
    return LoopbackConnection(port)->Login(user, QStringLiteral("DEMO"), kTestPassword).Ticket;
  } catch (const Exception& e) {
    ADD_FAILURE() << "login of " << user.toStdString() << ": " << e.Message().toStdString();
    return QString();
  }
}

// A connection that logged in as `user` and opened the module object `serverName`.
inline std::unique_ptr<RemoteConnection> OpenAs(int port, const QString& user,
                                                const QString& ticket,
                                                const QString& serverName = QStringLiteral(
                                                    "ReportCounterS.dmReportCounter")) {
  auto connection = LoopbackConnection(port);
  connection->SetServerName(serverName);
  connection->SetUser(user);
  connection->SetTicket(ticket);
  connection->Open();
  return connection;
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

// What the transfer jobs of the tests differ in.
struct JobOrder {
  const char* module = "EXGR05";
  const char* programType = "R";
  int mode = 0;
  double runAt = 0;  // 0: now
  const char* from = "5.0";
  const char* to = "6.0";
  Variant recipients = Variant("");  // environment element 12
};

// A transfer job's package as the job form sends it.
inline Variant TransferPackage(const JobOrder& order) {
  Variant env = Variant::Array({ArrayBound{1, 14}});
  const Variant cells[] = {order.module, 14, 9, "DEMO", "DS", "DEMODB", Variant::FromDate(Now()),
                           "EXGR05S.Class1", order.programType, order.mode,
                           Variant::FromDate(order.runAt ? order.runAt : Now()),
                           order.recipients, 1, ""};
  for (int k = 1; k <= 14; ++k) env[k] = cells[k - 1];
  Variant captions = Variant::Array({ArrayBound{1, 9}});
  Variant values = Variant::Array({ArrayBound{1, 9}});
  const char* names[] = {"cbo01", "cbo02", "cbo03", "ed04", "ed05", "grpSignIn", "grpNote",
                         "cboDateType", "edPrintDate"};
  for (int k = 1; k <= 9; ++k) captions[k] = VarArrayOf({"", names[k - 1]});
  values[1] = VarArrayOf({"3", "3.全部"});
  values[2] = VarArrayOf({"3", "3.全部"});
  values[3] = VarArrayOf({"1", "1.订单 "});
  values[4] = order.from;
  values[5] = order.to;
  for (int k = 6; k <= 9; ++k) values[k] = "";
  return VarArrayOf({env, captions, values});
}

// Starts `program` and reads the port it prints on its first line of output; 0 when it prints
// none in time.
inline int StartForPort(QProcess& process, const QString& program, const QStringList& args) {
  process.start(program, args);
  process.waitForStarted(kWaitMs);
  const QDeadlineTimer deadline(kWaitMs);
  while (!process.canReadLine() && !deadline.hasExpired() && process.state() == QProcess::Running)
    process.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
  return process.readLine().trimmed().toInt();
}

// The mail server: smtp_sink.py beside this file (aiosmtpd, run by Debian's python3), keeping
// each mail as a JSON line of `file`. Given a `hold` file, mails whose recipient is named while
// that file exists wait until it is removed.
class MailSink {
 public:
  explicit MailSink(QString file, const QString& hold = QString()) : file_(std::move(file)) {
    const QString script =
        QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath(QStringLiteral("smtp_sink.py"));
    QStringList args{script, file_};
    if (!hold.isEmpty()) args << hold;
    port_ = StartForPort(process_, QStringLiteral("/usr/bin/python3"), args);
  }
  ~MailSink() {
    process_.kill();
    process_.waitForFinished(kWaitMs);
  }
  int Port() const { return port_; }
  QList<QJsonObject> Mails() const {
    QFile file(file_);
    QList<QJsonObject> mails;
    if (!file.open(QIODevice::ReadOnly)) return mails;
    for (const QByteArray& line : file.readAll().split('\n'))
      if (!line.isEmpty()) mails << QJsonDocument::fromJson(line).object();
    return mails;
  }
  // The recipients held so far, one for each mail that was held.
  QStringList Held() {
    process_.waitForReadyRead(0);
    while (process_.canReadLine()) {
      const QByteArray line = process_.readLine().trimmed();
      if (line.startsWith("held ")) held_ << QString::fromUtf8(line.mid(5));
    }
    return held_;
  }

 private:
  QString file_;
  QProcess process_;
  int port_ = 0;
  QStringList held_;
};

// qmx-appserver serving a platform folder on a port the system picked.
class ServerProcess {
 public:
  // Listens on an ephemeral loopback port unless `configuredPort` leaves the port to the
  // server's configuration.
  explicit ServerProcess(const QString& folder, const QStringList& extra = {},
                         bool configuredPort = false) {
    QStringList args{"serve", "--platform", folder};
    if (!configuredPort) args << "--listen" << "127.0.0.1:0";
    port_ = StartForPort(process_, BinPath(QStringLiteral("qmx-appserver")), args + extra);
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
