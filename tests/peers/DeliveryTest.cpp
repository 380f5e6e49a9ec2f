// Completion notices end to end on loopback: jobs that name recipients run through a serving
// qmx-appserver, which tells each recipient the ways asked for: the inbox on the server, a
// mail server (an aiosmtpd sink run by Debian's python3) and a short-message gateway (an HTTP
// sink in this test). Sinks that are down give recorded failures after the retries.
#include <gtest/gtest.h>

#include <httplib.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/CodePages.h"
#include "platform/RemoteChannel.h"
#include "tests/peers/PeerTestSupport.h"
#include "tests/support/TestSupport.h"

namespace qm {
namespace {

using namespace peertest;

// The short-message gateway: records the forms posted to /sms.
class GatewaySink {
 public:
  // Registers the handler before binding, binds an ephemeral port on loopback and serves on its
  // own thread, so Port is known as soon as the constructor returns.
  GatewaySink() {
    server_.Post("/sms", [this](const httplib::Request& request, httplib::Response& response) {
      // The handler runs on the server thread while the test reads Forms from its own, so both
      // sides lock the same mutex.
      std::lock_guard lock(mutex_);
      forms_.append({QString::fromStdString(request.get_param_value("number")),
                     QString::fromStdString(request.get_param_value("text"))});
      response.set_content("OK", "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~GatewaySink() {
    // Stopping first makes listen_after_bind return; joining without it would block forever.
    server_.stop();
    thread_.join();
  }
  int Port() const { return port_; }
  QList<QPair<QString, QString>> Forms() {
    std::lock_guard lock(mutex_);
    // Returns a copy taken under the lock, so the caller iterates without holding the mutex.
    return forms_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  QList<QPair<QString, QString>> forms_;  // number, text
};

// A recipients list as the job form sends it: GB2312 text.
Variant Recipients(const QString& elements) {
  // The XML declaration names GB2312 so the receiver decodes the narrow bytes by the same code
  // page they are encoded in.
  return Variant::Narrow(WideToCodePage(
      QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?><Root>") + elements +
          QStringLiteral("</Root>"),
      936));
}

// The text of a mail whose body is in base64.
QString MailBody(const QString& data) {
  // Section 1 with no end index is everything after the first blank line, that is the body after
  // the headers; base64 is ASCII, so toLatin1 loses nothing.
  return QString::fromUtf8(
      QByteArray::fromBase64(data.section(QStringLiteral("\r\n\r\n"), 1).toLatin1()));
}

class DeliveryTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  // Only checks the shutdown when Start got as far as creating the server process.
  void TearDown() override {
    if (server_) {
      EXPECT_EQ(server_->Stop(), 0);
    }
  }

  // Serves the folder with the given mail server and gateway ports.
  void Start(int smtpPort, int gatewayPort) {
    // The second test expects attempts at least 900 ms apart under this RetryDelay, and points
    // both ports at nothing listening to force failures.
    test::WriteFile(dir_.filePath(QStringLiteral("CorvaneS.ini")),
                    QStringLiteral("[Notify]\nSmtpHost=127.0.0.1\nSmtpPort=%1\n"
                                   "MailFrom=qmx@example.com\n"
                                   "SmsGateway=http://127.0.0.1:%2/sms\nRetryDelay=1\n")
                        .arg(smtpPort)
                        .arg(gatewayPort)
                        .toUtf8());
    // Points the registry at the temporary folder; the inbox check below depends on the server
    // command reading this installation.
    registry_ = std::make_unique<test::ScopedRegistry>(
        QStringLiteral("REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\QMX\\Corvane]\n"
                       "\"ServerPath\"=\"%1\"\n")
            .arg(dir_.path()));
    InitDemo(dir_.path());
    server_ = std::make_unique<ServerProcess>(dir_.path());
    ASSERT_GT(server_->Port(), 0);
    connection_.SetAddress(QStringLiteral("127.0.0.1"));
    connection_.SetPort(server_->Port());
    connection_.SetServerName(QStringLiteral("ReportCounterS.dmReportCounter"));
    connection_.SetTimeout(kWaitMs);
    connection_.SetUser(QStringLiteral("DS"));
    // The connection carries a login ticket issued for user DS by the running server, so Open
    // authenticates against this server's port.
    connection_.SetTicket(LoginTicket(server_->Port(), "DS"));
    connection_.Open();
  }

  QString Submit(const JobOrder& order) {
    return OleCall(Variant(connection_.AppServer()), QStringLiteral("Request"),
                   {TransferPackage(order)})
        .ToString();
  }

  // The job once it ended and none of its notices is pending any more.
  QJsonObject Settled(const QString& id) {
    QJsonObject job;
    // Polls the exported job until it is neither waiting nor running, has at least one notice and
    // none is pending, for up to three times kWaitMs; a job whose notices are not recorded yet is
    // not taken as settled.
    const bool settled = QTest::qWaitFor(
        [&] {
          job = ExportedJob(dir_.path(), id);
          const QJsonArray notices = job["notices"].toArray();
          return job["state"].toString() != QLatin1String("waiting") &&
                 job["state"].toString() != QLatin1String("running") && !notices.isEmpty() &&
                 std::none_of(notices.begin(), notices.end(), [](const QJsonValue& n) {
                   return n["state"].toString() == QLatin1String("pending");
                 });
        },
        3 * kWaitMs);
    // On a timeout the last export is printed and still returned, so the caller's checks report
    // what was seen.
    EXPECT_TRUE(settled) << QJsonDocument(job).toJson().toStdString();
    return job;
  }

  // Way and address -> the notice.
  static QMap<QString, QJsonObject> ByWay(const QJsonObject& job) {
    QMap<QString, QJsonObject> notices;
    for (const QJsonValue& notice : job["notices"].toArray())
      notices.insert(notice["way"].toString() + QLatin1Char(' ') + notice["address"].toString(),
                     notice.toObject());
    return notices;
  }

  QTemporaryDir dir_;
  const test::ScopedEnv noOverride_{"QMX_SERVER_PLATFORM", QString()};
  std::unique_ptr<test::ScopedRegistry> registry_;
  std::unique_ptr<ServerProcess> server_;
  RemoteConnection connection_;
};

TEST_F(DeliveryTest, EachRecipientIsToldTheWaysItsFlagsAskFor) {
  GatewaySink gateway;
  MailSink mail(dir_.filePath(QStringLiteral("mails.jsonl")));
  ASSERT_GT(mail.Port(), 0);
  Start(mail.Port(), gateway.Port());
  const QString done = Submit({.recipients = Recipients(
      "<R1 ID=\"0001\" Name=\"王小明\" Type=\"1\" Msg=\"YNN\"/>"
      "<R2 ID=\"0002\" Name=\"李美华\" Type=\"1\" Msg=\"NYY\"/>"
      "<R4 ID=\"P0001\" Name=\"陈志明\" Mob=\"13900000003\" Mail=\"chen@example.com\" "
      "Type=\"5\" Msg=\"NNY\"/>")});
  const QString failed =
      Submit({.to = "", .recipients = Recipients("<R1 ID=\"0001\" Name=\"\" Msg=\"YNN\"/>")});

  const QMap<QString, QJsonObject> notices = ByWay(Settled(done));
  EXPECT_EQ(notices.keys(), QStringList({"mail chen@example.com", "mail li@example.com",
                                         "message 0001", "sms 13800000002"}))
      << "the mobile and mail of a system user come from the user table";
  for (const QJsonObject& notice : notices) {
    EXPECT_EQ(notice["state"].toString(), QStringLiteral("sent"));
    // Each notice is sent on its first attempt, so no retry happened.
    EXPECT_EQ(notice["attempts"].toArray().size(), 1);
  }
  EXPECT_EQ(Settled(failed)["state"].toString(), QStringLiteral("failed"));

  const QList<QJsonObject> mails = mail.Mails();
  ASSERT_EQ(mails.size(), 2);
  QStringList to;
  for (const QJsonObject& m : mails) {
    to << m["to"].toArray()[0].toString();
    EXPECT_EQ(m["from"].toString(), QStringLiteral("qmx@example.com"));
    // The subject is a UTF-8 base64 encoded word; the text between "=?UTF-8?B?" and the next "?="
    // is the base64 payload.
    const QString subject = m["data"].toString().section(QStringLiteral("Subject: =?UTF-8?B?"), 1)
                                .section(QStringLiteral("?="), 0, 0);
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(subject.toLatin1())),
              QStringLiteral("作业 %1 已完成").arg(done));
    const QString body = MailBody(m["data"].toString());
    EXPECT_TRUE(body.contains(done) && body.contains(QStringLiteral("资料抛转作业")) &&
                body.contains(QStringLiteral("完成")))
        << body.toStdString();
  }
  // Mails may arrive in either order, so the recipients are sorted before comparing.
  to.sort();
  EXPECT_EQ(to, QStringList({"chen@example.com", "li@example.com"}));

  const QList<QPair<QString, QString>> forms = gateway.Forms();
  ASSERT_EQ(forms.size(), 1);
  EXPECT_EQ(forms[0].first, QStringLiteral("13800000002"));
  EXPECT_TRUE(forms[0].second.contains(done)) << forms[0].second.toStdString();

  // The server installation of the registry is the one looked into.
  const QStringList inbox = QString::fromUtf8(ServerCommand({"inbox", "0001"}))
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_EQ(inbox.size(), 2);
  EXPECT_TRUE(inbox[0].contains(QStringLiteral("\tnew\t")) && inbox[0].contains(done) &&
              inbox[0].contains(QStringLiteral("完成")))
      << inbox[0].toStdString();
  EXPECT_TRUE(inbox[1].contains(failed) &&
              inbox[1].contains(QStringLiteral("执行失败，原因：目的版号不可空白")))
      << inbox[1].toStdString();
}

TEST_F(DeliveryTest, SinksThatAreDownGiveRecordedFailuresAndTheJobStaysDone) {
  // Two free ports with nothing listening, so every mail and gateway attempt is refused.
  Start(test::FreeLoopbackPort(), test::FreeLoopbackPort());
  const QString id = Submit({.recipients = Recipients(
      "<R1 ID=\"0002\" Name=\"李美华\" Msg=\"NYY\"/>"
      "<R2 ID=\"P0002\" Name=\"林雅婷\" Type=\"5\" Msg=\"NNY\"/>")});
  const QJsonObject job = Settled(id);
  EXPECT_EQ(job["state"].toString(), QStringLiteral("done"));
  EXPECT_EQ(job["runs"].toArray().size(), 1) << "a failed notice does not repeat the job";

  const struct {
    const char* notice;
    int attempts;
    const char* mentions;  // in the reason of each attempt
  } rows[] = {
      {"mail li@example.com", 3, "The mail server 127.0.0.1:"},
      {"sms 13800000002", 3, "The gateway http://127.0.0.1:"},
      {"mail ", 1, "P0002 has no mail address"},  // a portal user without Mail
  };
  const QMap<QString, QJsonObject> notices = ByWay(job);
  ASSERT_EQ(notices.size(), 3);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.notice);
    const QJsonObject notice = notices.value(QLatin1String(row.notice));
    EXPECT_EQ(notice["state"].toString(), QStringLiteral("failed"));
    EXPECT_TRUE(notice["reason"].toString().contains(QLatin1String(row.mentions)))
        << notice["reason"].toString().toStdString();
    const QJsonArray attempts = notice["attempts"].toArray();
    ASSERT_EQ(attempts.size(), row.attempts);
    for (const QJsonValue& attempt : attempts) {
      EXPECT_EQ(attempt["state"].toString(), QStringLiteral("failed"));
      EXPECT_TRUE(attempt["reason"].toString().contains(QLatin1String(row.mentions)));
    }
    // Compares each attempt's timestamp with the one before it; with RetryDelay=1 the 900 ms bound
    // leaves about 100 ms of slack for timing.
    for (qsizetype i = 1; i < attempts.size(); ++i) {
      const auto at = [&](qsizetype k) {
        return QDateTime::fromString(attempts[k]["at"].toString(), Qt::ISODateWithMs);
      };
      EXPECT_GE(at(i - 1).msecsTo(at(i)), 900) << "attempts are a retry delay apart";
    }
  }
}

}  // namespace
}  // namespace qm
