// Several qmx-appserver processes on one PostgreSQL database (a throw-away cluster of the
// test's own): every job submitted through any of them runs exactly once, a session opened on
// one is valid on the others, the job a killed server was running is finished by another
// once its claim ran out, and each completion notice reaches the mail server once, also when
// the servers keep different time zones or the one delivering it is killed.
#include <signal.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <vector>

#include "peers/appserver/AppServerStore.h"
#include "peers/appserver/SqlDb.h"
#include "platform/RemoteChannel.h"
#include "tests/peers/PeerTestSupport.h"
#include "tests/support/PgCluster.h"
#include "tests/support/TestSupport.h"

namespace qm {
namespace {

using namespace peertest;

constexpr int kLeaseSeconds = 2;

class ServerGroupTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (test::PgCluster::BinFolder().isEmpty()) return;
    cluster_ = new test::PgCluster();
  }
  static void TearDownTestSuite() {
    delete cluster_;
    cluster_ = nullptr;
  }

  void SetUp() override {
    if (!cluster_) GTEST_SKIP() << "PostgreSQL is not installed (initdb and pg_ctl)";
    ASSERT_TRUE(cluster_->Running()) << cluster_->Error().toStdString();
    connection_ = cluster_->NewDatabase();
    ASSERT_FALSE(connection_.isEmpty()) << cluster_->Error().toStdString();
    database_ = std::make_unique<test::ScopedEnv>("QMX_APPSERVER_DATABASE",
                                                  QString::fromUtf8(connection_));
    for (QTemporaryDir& dir : dirs_) ASSERT_TRUE(dir.isValid());
    InitDemo(dirs_[0].path());
    ServerCommand({"rights", "DS", "TESTJOB", "YYYYYYYY", "--db", "DEMODB", "--platform",
                   dirs_[0].path()});
  }

  // Server `i` (0 to 2) on its own platform folder, claiming jobs as "server<i>", with the
  // local time of the time zone `zone` (POSIX TZ) when one is given.
  void Start(int i, const QString& zone = QString()) {
    std::optional<test::ScopedEnv> localTime;
    if (!zone.isEmpty()) localTime.emplace("TZ", zone);
    servers_[i] = std::make_unique<ServerProcess>(
        dirs_[i].path(), QStringList{"--instance", QStringLiteral("server%1").arg(i),
                                     "--lease-seconds", QString::number(kLeaseSeconds)});
    ASSERT_GT(servers_[i]->Port(), 0);
  }

  // Lets the "gate" jobs of server i's folder end.
  void OpenGate(int i) {
    test::WriteFile(QDir(dirs_[i].path()).filePath(QStringLiteral("TESTJOB_gate")), "open");
  }

  QString Submit(RemoteConnection& connection, const char* behaviour,
                 const Variant& recipients = Variant("")) {
    const JobOrder order{.module = "TESTJOB", .from = behaviour, .recipients = recipients};
    return OleCall(Variant(connection.AppServer()), QStringLiteral("Request"),
                   {TransferPackage(order)})
        .ToString();
  }

  // One number a statement answers, from the shared database.
  std::int64_t Number(const char* sql, const Variant& value = Variant()) {
    appserver::StorageSettings settings;
    settings.Kind = appserver::StorageSettings::Engine::Postgres;
    settings.Connection = {{"dbname", connection_}};
    settings.ExpandDbName = true;
    appserver::SqlDatabase db(settings);
    appserver::SqlStatement select = db.Prepare(sql);
    if (!value.IsEmpty()) select.Bind(1, value);
    return select.Step() ? select.Int(0) : -1;
  }

  // Runs a statement on the shared database.
  void Exec(const char* sql) {
    appserver::StorageSettings settings;
    settings.Kind = appserver::StorageSettings::Engine::Postgres;
    settings.Connection = {{"dbname", connection_}};
    settings.ExpandDbName = true;
    appserver::SqlDatabase(settings).Exec(sql);
  }

  // A mail server for the completion notices of every server (the [Notify] settings of the
  // server configuration the registry names), holding each mail until ReleaseMails.
  void StartMailSink() {
    const QDir folder(dirs_[0].path());
    hold_ = test::WriteFile(folder.filePath(QStringLiteral("hold-mails")), "hold");
    mail_ = std::make_unique<MailSink>(folder.filePath(QStringLiteral("mails.jsonl")), hold_);
    ASSERT_GT(mail_->Port(), 0) << "python3 with aiosmtpd";
    test::WriteFile(folder.filePath(QStringLiteral("CorvaneS.ini")),
                    QStringLiteral("[Notify]\nSmtpHost=127.0.0.1\nSmtpPort=%1\n"
                                   "MailFrom=qmx@example.com\nRetryDelay=1\n")
                        .arg(mail_->Port())
                        .toUtf8());
    registry_ = std::make_unique<test::ScopedRegistry>(
        QStringLiteral("REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\QMX\\Corvane]\n"
                       "\"ServerPath\"=\"%1\"\n")
            .arg(folder.path()));
  }
  void ReleaseMails() { ASSERT_TRUE(QFile::remove(hold_)); }

  // The mails received: "address job" -> how many, the job read from the subject.
  QMap<QString, int> MailsByAddressAndJob() {
    static const QRegularExpression subject(QStringLiteral("Subject: =\\?UTF-8\\?B\\?([^?]*)\\?="));
    static const QRegularExpression job(QStringLiteral("\\d{8}"));
    QMap<QString, int> mails;
    for (const QJsonObject& mail : mail_->Mails()) {
      const QString text = QString::fromUtf8(QByteArray::fromBase64(
          subject.match(mail["data"].toString()).captured(1).toLatin1()));
      ++mails[mail["to"].toArray()[0].toString() + QLatin1Char(' ') +
              job.match(text).captured(0)];
    }
    return mails;
  }

  // Waits until no notice is pending any more.
  bool NoticesSettled(int waitMs) {
    return QTest::qWaitFor(
        [&] { return Number("SELECT COUNT(*) FROM NOTICES WHERE STATE='pending'") == 0; },
        waitMs);
  }

  // Waits until no job is waiting or running any more.
  bool AllEnded(int waitMs) {
    return QTest::qWaitFor(
        [&] { return Number("SELECT COUNT(*) FROM JOBS WHERE STATE IN ('waiting', 'running')") == 0; },
        waitMs);
  }

  // Every job done, with exactly one done run and no other.
  void ExpectEachRanOnce(std::int64_t jobs) {
    EXPECT_EQ(Number("SELECT COUNT(*) FROM JOBS WHERE STATE='done'"), jobs);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM JOB_RUNS WHERE STATE='done'"), jobs);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM JOB_RUNS"), jobs);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM (SELECT JOB_NO FROM JOB_RUNS GROUP BY JOB_NO "
                     "HAVING COUNT(*) > 1) AS TWICE"),
              0);
  }

  static test::PgCluster* cluster_;
  QByteArray connection_;
  std::unique_ptr<test::ScopedEnv> database_;
  const test::ScopedEnv noOverride_{"QMX_SERVER_PLATFORM", QString()};
  QTemporaryDir dirs_[3];
  std::unique_ptr<test::ScopedRegistry> registry_;
  QString hold_;
  std::unique_ptr<MailSink> mail_;
  std::unique_ptr<ServerProcess> servers_[3];
};

// A recipients list that asks for a mail to each address.
Variant MailRecipients(const QStringList& addresses) {
  QString list = QStringLiteral("<Root>");
  for (qsizetype i = 0; i < addresses.size(); ++i)
    list += QStringLiteral("<R%1 ID=\"P%1\" Type=\"5\" Mail=\"%2\" Msg=\"NNY\"/>")
                .arg(i + 1)
                .arg(addresses[i]);
  return Variant(list + QStringLiteral("</Root>"));
}

test::PgCluster* ServerGroupTest::cluster_ = nullptr;

TEST_F(ServerGroupTest, AThousandJobsSubmittedThroughThreeServersRunOnceEach) {
  for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(Start(i));
  // One login serves all three: the session is the database's.
  const QString ticket = LoginTicket(servers_[0]->Port(), "DS");
  std::vector<std::unique_ptr<RemoteConnection>> connections;
  for (int i = 0; i < 3; ++i) connections.push_back(OpenAs(servers_[i]->Port(), "DS", ticket));
  constexpr int kJobs = 1000;
  QSet<QString> ids;
  for (int n = 0; n < kJobs; ++n) ids << Submit(*connections[n % 3], "count");
  EXPECT_EQ(ids.size(), kJobs) << "every job has an identifier of its own";
  ASSERT_TRUE(AllEnded(600000));
  ExpectEachRanOnce(kJobs);
  // The library ran once for each job, on one server or another, and each server ran some.
  QMap<QString, int> runs;
  for (int i = 0; i < 3; ++i) {
    const QDir folder(dirs_[i].path());
    const QStringList files = folder.entryList({QStringLiteral("TESTJOB_*.runs")}, QDir::Files);
    EXPECT_FALSE(files.isEmpty()) << "server " << i << " ran no job";
    for (const QString& file : files) {
      QFile lines(folder.filePath(file));
      ASSERT_TRUE(lines.open(QIODevice::ReadOnly));
      runs[file.mid(8, 8)] += static_cast<int>(lines.readAll().count('\n'));
    }
  }
  EXPECT_EQ(runs.size(), kJobs);
  for (auto run = runs.cbegin(); run != runs.cend(); ++run)
    EXPECT_EQ(run.value(), 1) << "job " << run.key().toStdString();
}

TEST_F(ServerGroupTest, JobOfAKilledServerIsFinishedByAnotherOnceItsClaimRanOut) {
  ASSERT_NO_FATAL_FAILURE(Start(0));
  const QString ticket = LoginTicket(servers_[0]->Port(), "DS");
  auto first = OpenAs(servers_[0]->Port(), "DS", ticket);
  // Server 0's gate stays shut: the job it takes runs until it is killed.
  const QString stuck = Submit(*first, "gate");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return Number("SELECT COUNT(*) FROM JOBS WHERE STATE='running' AND OWNER='server0'") ==
               1;
      },
      kWaitMs));
  // A claim renewed to end after this was renewed once the first one had run out.
  const double renewedPastFirstLease = appserver::ClaimClock() + 2 * kLeaseSeconds;
  for (int i = 1; i < 3; ++i) {
    OpenGate(i);
    ASSERT_NO_FATAL_FAILURE(Start(i));
  }
  auto second = OpenAs(servers_[1]->Port(), "DS", ticket);
  for (int n = 0; n < 10; ++n) Submit(n % 2 ? *second : *first, "gate");
  // The others run the rest, and leave server 0's job alone while it renews its claim, past
  // the end of its first lease.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return Number("SELECT COUNT(*) FROM JOBS WHERE STATE='done'") == 10; }, 120000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return Number("SELECT COUNT(*) FROM JOBS WHERE OWNER='server0' AND LEASE_UNTIL>?",
                      Variant(renewedPastFirstLease)) == 1;
      },
      kWaitMs));
  EXPECT_EQ(Number("SELECT COUNT(*) FROM JOBS WHERE STATE='running' AND OWNER='server0'"), 1);
  EXPECT_EQ(Number("SELECT COUNT(*) FROM JOB_RUNS WHERE JOB_NO=?", Variant(stuck)), 0);
  servers_[0]->Kill();
  ASSERT_TRUE(AllEnded(120000));
  ExpectEachRanOnce(11);
  EXPECT_EQ(Number("SELECT ATTEMPT FROM JOB_RUNS WHERE JOB_NO=?", Variant(stuck)), 2)
      << "the attempt the killed server lost is counted";
}

TEST_F(ServerGroupTest, EachNoticeOfJobsEndedOnThreeServersIsMailedOnce) {
  ASSERT_NO_FATAL_FAILURE(StartMailSink());
  // Servers of a group may stand in different time zones, here a day apart: a claim, and the
  // session opened on the first, mean the same to all.
  const QString zones[] = {QStringLiteral("UTC0"), QStringLiteral("UTC-13"),
                           QStringLiteral("UTC+11")};
  for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(Start(i, zones[i]));
  const QString ticket = LoginTicket(servers_[0]->Port(), "DS");
  std::vector<std::unique_ptr<RemoteConnection>> connections;
  for (int i = 0; i < 3; ++i) connections.push_back(OpenAs(servers_[i]->Port(), "DS", ticket));
  const QStringList addresses{"a@example.com", "b@example.com"};
  constexpr int kJobs = 60;
  QStringList expected;
  for (int n = 0; n < kJobs; ++n) {
    const QString id = Submit(*connections[n % 3], "count", MailRecipients(addresses));
    for (const QString& address : addresses) expected << address + QLatin1Char(' ') + id;
  }
  ASSERT_TRUE(AllEnded(120000));
  ExpectEachRanOnce(kJobs);
  // Every server is in the middle of a mail, holding its claim, while the others are due.
  ASSERT_TRUE(QTest::qWaitFor([&] { return mail_->Held().size() >= 3; }, kWaitMs))
      << mail_->Held().join(' ').toStdString();
  ASSERT_NO_FATAL_FAILURE(ReleaseMails());
  ASSERT_TRUE(NoticesSettled(120000));
  EXPECT_EQ(Number("SELECT COUNT(*) FROM NOTICES WHERE STATE='sent'"), expected.size());
  const QMap<QString, int> mails = MailsByAddressAndJob();
  expected.sort();
  EXPECT_EQ(mails.keys(), expected);
  for (auto mail = mails.cbegin(); mail != mails.cend(); ++mail)
    EXPECT_EQ(mail.value(), 1) << mail.key().toStdString();
}

TEST_F(ServerGroupTest, NoticeOfAKilledServerIsMailedOnceByAnotherOnceItsClaimRanOut) {
  ASSERT_NO_FATAL_FAILURE(StartMailSink());
  ASSERT_NO_FATAL_FAILURE(Start(0));
  const QString ticket = LoginTicket(servers_[0]->Port(), "DS");
  auto first = OpenAs(servers_[0]->Port(), "DS", ticket);
  const QString lost = Submit(*first, "count", MailRecipients({"lost@example.com"}));
  // Server 0 has claimed the notice and waits for the mail server when it is killed: the
  // mail is not sent, and the notice stays claimed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !mail_->Held().isEmpty(); }, kWaitMs));
  servers_[0]->Kill();
  ASSERT_NO_FATAL_FAILURE(ReleaseMails());
  for (int i = 1; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(Start(i));
  auto second = OpenAs(servers_[1]->Port(), "DS", ticket);
  const QString later = Submit(*second, "count", MailRecipients({"later@example.com"}));
  // The others deliver a later notice and leave the claimed one alone.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return MailsByAddressAndJob().contains(QStringLiteral("later@example.com ") + later); },
      kWaitMs));
  EXPECT_FALSE(MailsByAddressAndJob().contains(QStringLiteral("lost@example.com ") + lost));
  EXPECT_EQ(Number("SELECT COUNT(*) FROM NOTICES WHERE STATE='pending' AND ATTEMPTS=0 "
                   "AND JOB_NO=?",
                   Variant(lost)),
            1);
  // The claim runs out (a delivery claim lasts minutes: its end is moved to the past).
  Exec("UPDATE NOTICES SET NEXT_AT=0 WHERE STATE='pending'");
  ASSERT_TRUE(NoticesSettled(kWaitMs));
  const QMap<QString, int> mails = MailsByAddressAndJob();
  EXPECT_EQ(mails, (QMap<QString, int>{{QStringLiteral("lost@example.com ") + lost, 1},
                                       {QStringLiteral("later@example.com ") + later, 1}}));
  EXPECT_EQ(Number("SELECT COUNT(*) FROM NOTICES WHERE STATE='sent'"), 2);
}

}  // namespace
}  // namespace qm
