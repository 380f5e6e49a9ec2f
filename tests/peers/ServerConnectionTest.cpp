// The application server's connections as a network sees them: TLS with a checked
// certificate, plain TCP on loopback only, and sockets that hold nothing once idle.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "platform/RemoteChannel.h"
#include "platform/RpcProtocol.h"
#include "tests/peers/PeerTestSupport.h"
#include "tests/support/TestSupport.h"

namespace qm {
namespace {

using namespace peertest;

const QString kProgId = QStringLiteral("ReportCounterS.dmReportCounter");

// Runs openssl in the folder; false when it failed.
bool OpenSsl(const QString& folder, const QStringList& args) {
  QProcess process;
  process.setWorkingDirectory(folder);
  process.start(QStringLiteral("openssl"), args);
  const bool done = process.waitForFinished(kWaitMs) &&
                    process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
  EXPECT_TRUE(done) << "openssl " << args.join(' ').toStdString() << ": "
                    << process.readAllStandardError().toStdString();
  return done;
}

// A certificate authority of its own (ca.pem), a server certificate it signed for 127.0.0.1
// and localhost (server.pem, server.key), and a second authority that signed nothing of ours
// (other.pem).
bool MakeCertificates(const QString& folder) {
  const QStringList key{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"};
  if (!test::WriteFile(folder + "/names.cnf", "subjectAltName=IP:127.0.0.1,DNS:localhost\n")
           .size())
    return false;
  return OpenSsl(folder, QStringList{"req", "-x509"} + key +
                             QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
                                         "-subj", "/CN=Test authority"}) &&
         OpenSsl(folder, QStringList{"req", "-x509"} + key +
                             QStringList{"-keyout", "other.key", "-out", "other.pem", "-days",
                                         "2", "-subj", "/CN=Other authority"}) &&
         OpenSsl(folder, QStringList{"req"} + key +
                             QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj",
                                         "/CN=application server"}) &&
         OpenSsl(folder, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey",
                          "ca.key", "-CAcreateserial", "-out", "server.pem", "-days", "2",
                          "-extfile", "names.cnf"});
}

class ServerConnectionTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    InitDemo(dir_.path());
  }
  void Start(const QStringList& extra) {
    server_ = std::make_unique<ServerProcess>(dir_.path(), extra);
    ASSERT_GT(server_->Port(), 0) << "the server printed no port";
  }
  std::unique_ptr<RemoteConnection> Connect(const QString& host = QStringLiteral("127.0.0.1"),
                                            const QString& authority = QString()) {
    auto connection = std::make_unique<RemoteConnection>();
    connection->SetAddress(host);
    connection->SetPort(server_->Port());
    connection->SetServerName(kProgId);
    connection->SetTlsAuthority(authority);
    connection->SetTimeout(kWaitMs);
    connection->SetUser(QStringLiteral("DS"));
    // The login goes the way the connection goes (TLS or not); its ticket serves them all.
    if (ticket_.isEmpty())
      ticket_ = connection->Login(QStringLiteral("DS"), QStringLiteral("DEMO"), kTestPassword)
                    .Ticket;
    connection->SetTicket(ticket_);
    connection->Open();
    return connection;
  }
  static int SqlType(const RemoteConnection& c) {
    return OleCall(Variant(c.AppServer()), QStringLiteral("SQLType")).ToInt();
  }
  QString Cert(const char* name) const { return dir_.filePath(QLatin1String(name)); }

  QTemporaryDir dir_;
  std::unique_ptr<ServerProcess> server_;
  QString ticket_;
};

TEST_F(ServerConnectionTest, TlsServesClientsThatTrustItsAuthorityAndNoOthers) {
  ASSERT_TRUE(MakeCertificates(dir_.path()));
  // A client speaking in the clear looks to TLS like a record still coming: the open time-out
  // ends its wait.
  Start({"--tls-cert", Cert("server.pem"), "--tls-key", Cert("server.key"), "--open-timeout-ms",
         "1000"});
  for (const char* host : {"127.0.0.1", "localhost"})
    EXPECT_EQ(SqlType(*Connect(QLatin1String(host), Cert("ca.pem"))), 3) << host;

  const struct {
    const char* name;
    QString authority;
    const char* reason;
  } refused[] = {
      {"an authority that did not sign the certificate", Cert("other.pem"), "certificate"},
      {"plain TCP to a TLS server", QString(), ""},
  };
  for (const auto& c : refused) {
    QString kind;
    const QString message = test::ErrorOf([&] { Connect("127.0.0.1", c.authority); }, &kind);
    EXPECT_EQ(kind, "EOleError") << c.name << ": " << message.toStdString();
    EXPECT_TRUE(message.contains(QLatin1String(c.reason))) << c.name << ": "
                                                           << message.toStdString();
  }
  // The server goes on serving.
  EXPECT_EQ(SqlType(*Connect("127.0.0.1", Cert("ca.pem"))), 3);
}

TEST_F(ServerConnectionTest, AServerReachableFromOtherComputersSpeaksTlsOnly) {
  int exitCode = 0;
  const QByteArray out = ServerCommand(
      {"serve", "--platform", dir_.path(), "--listen", "0.0.0.0:0", "--no-runner"}, &exitCode);
  EXPECT_NE(exitCode, 0);
  EXPECT_TRUE(out.isEmpty()) << "it listened: " << out.toStdString();
}

// Trusted local mode (opens without a session ticket) is for a server on loopback: one that
// could otherwise listen everywhere, with TLS, does not start so.
TEST_F(ServerConnectionTest, TrustedLocalModeIsForLoopbackAlone) {
  ASSERT_TRUE(MakeCertificates(dir_.path()));
  test::WriteFile(dir_.filePath(QStringLiteral("CorvaneS.ini")), "[Security]\nTrustedLocal=Y\n");
  const test::ScopedEnv noOverride("QMX_SERVER_PLATFORM", QString());
  const test::ScopedRegistry registry(
      QStringLiteral("REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\QMX\\Corvane]\n"
                     "\"ServerPath\"=\"%1\"\n")
          .arg(dir_.path()));
  QProcess server;
  server.start(BinPath(QStringLiteral("qmx-appserver")),
               {"serve", "--platform", dir_.path(), "--listen", "0.0.0.0:0", "--no-runner",
                "--tls-cert", Cert("server.pem"), "--tls-key", Cert("server.key")});
  ASSERT_TRUE(server.waitForFinished(kWaitMs)) << "it must not start";
  EXPECT_EQ(server.exitCode(), 1);
  EXPECT_TRUE(server.readAllStandardOutput().isEmpty()) << "it listened";
  const QByteArray log = server.readAllStandardError();
  EXPECT_TRUE(log.contains("TrustedLocal is allowed only for a server that listens on loopback"))
      << log.toStdString();
}

TEST_F(ServerConnectionTest, IdleConnectionsGiveTheirPlaceBack) {
  Start({"--max-connections", "64", "--open-timeout-ms", "300"});
  // Sixty-four clients that connect and never open a module object take every place.
  std::vector<int> idle;
  for (int i = 0; i < 64; ++i)
    idle.push_back(rpc::ConnectTcp(QStringLiteral("127.0.0.1"), server_->Port(), kWaitMs));
  // Each is closed by the server once its time is up...
  for (const int fd : idle) {
    rpc::FrameStream stream(fd);
    EXPECT_FALSE(stream.Receive(kWaitMs, kWaitMs)) << "the server closed it without a word";
    ::close(fd);
  }
  // ...and a real client is served.
  EXPECT_EQ(SqlType(*Connect()), 3);
}

}  // namespace
}  // namespace qm
