// Who is calling the application server: logins, session tickets and what a session may do,
// against the real qmx-appserver over loopback, and the account store itself.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "peers/appserver/AppServerStore.h"
#include "peers/appserver/Sessions.h"
#include "platform/RemoteChannel.h"
#include "tests/peers/PeerTestSupport.h"
#include "tests/support/TestSupport.h"

namespace qm {
namespace {

using namespace peertest;

// The names of the two servers a client can open on the application server; the tests below check
// that the ticket rules apply the same way to each of them.
const QString kReportCounter = QStringLiteral("ReportCounterS.dmReportCounter");
const QString kHostServices = QStringLiteral("ReportCounterS.dmHostServices");

// Wraps the cells into one variant array, so a list reaches the server as a single argument.
Variant List(std::initializer_list<Variant> cells) { return VarArrayOf(cells); }

// A package of a transfer job of `user` of `company` in the database `db`.
Variant PackageOf(const char* user, const char* company = "DEMO", const char* db = "DEMODB") {
  // Starts from the package TransferPackage builds for an empty list and overwrites only cells 4,
  // 5 and 6 of its first row (company, user, database), the fields the server compares with the
  // session.
  Variant package = TransferPackage({});
  package[0][4] = Variant(company);
  package[0][5] = Variant(user);
  package[0][6] = Variant(db);
  return package;
}

// Each test gets its own temporary platform folder, prepared by InitDemo with DS and 0001, and its
// own server process on that folder, so sessions and jobs never carry over between tests.
class SessionsTest : public testing::Test {
 protected:
  void SetUp() override {
    // An ASSERT in SetUp ends this test before the server is started on a folder that does not
    // exist.
    ASSERT_TRUE(dir_.isValid());
    InitDemo(dir_.path(), {"DS", "0001"});
    server_ = std::make_unique<ServerProcess>(dir_.path(), QStringList{"--no-runner"});
    // A port of zero or less means the server did not come up, so the test stops here.
    ASSERT_GT(server_->Port(), 0);
  }
  // Stop must return exit code 0, so a server that failed during the test fails it too.
  void TearDown() override { EXPECT_EQ(server_->Stop(), 0); }

  // The message with which the server refuses a login, "<no error>" when it accepts it.
  QString LoginRefusal(const QString& user, const QString& company, const QByteArray& password) {
    // Each call opens a fresh loopback connection, so one login never depends on the state of
    // another; ErrorOf turns the thrown error into its message.
    return test::ErrorOf([&] { LoopbackConnection(server_->Port())->Login(user, company, password); });
  }
  // The message with which the server refuses an open, "<no error>" when it opens.
  QString OpenRefusal(const QString& user, const QString& ticket,
                      const QString& name = kReportCounter) {
    return test::ErrorOf([&] { OpenAs(server_->Port(), user, ticket, name); });
  }
  Variant Call(const RemoteConnection& c, const char* name, VariantList args = {}) {
    // Calls the method by name on the connection's AppServer object through late-bound automation.
    return OleCall(Variant(c.AppServer()), QString::fromLatin1(name), std::move(args));
  }
  // Runs the server's command-line administration on the same platform folder while the server
  // keeps running, and returns its exit code; -1 is returned if ServerCommand leaves the code
  // unset.
  int Admin(const QStringList& args) {
    int exitCode = -1;
    ServerCommand(args + QStringList{"--platform", dir_.path()}, &exitCode);
    return exitCode;
  }

  // Declared before server_, so server_ is destroyed first and the server stops before its folder
  // is removed.
  QTemporaryDir dir_;
  std::unique_ptr<ServerProcess> server_;
};

TEST_F(SessionsTest, ALoginNeedsTheRightPasswordOfAnEnabledUserOfTheCompany) {
  const struct {
    const char* name;
    const char* user;
    const char* company;
    QByteArray password;
    const char* refusal;  // null: accepted
  } rows[] = {
      {"the right password", "0001", "DEMO", kTestPassword, nullptr},
      {"the account's own company when none is named", "ds", "", kTestPassword, nullptr},
      {"a wrong password", "0001", "DEMO", "tests-Pa55wore", "Wrong user or password"},
      {"an empty password", "0001", "DEMO", "", "Wrong user or password"},
      {"an unknown user", "nobody", "DEMO", kTestPassword, "Wrong user or password"},
      {"a user without a password", "0002", "DEMO", kTestPassword, "Wrong user or password"},
      {"another company", "0001", "ACME", kTestPassword,
       "The user 0001 belongs to the company DEMO, not ACME"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(LoginRefusal(row.user, row.company, row.password),
              row.refusal ? QString::fromUtf8(row.refusal) : QStringLiteral("<no error>"));
  }
  // Logs in with a lower-case name and no company, to see that the ticket reports the stored
  // spelling and company rather than the typed ones.
  const SessionTicket session =
      LoopbackConnection(server_->Port())->Login("ds", "", kTestPassword);
  EXPECT_EQ(session.User, QStringLiteral("DS")) << "the account's own spelling";
  EXPECT_EQ(session.Company, QStringLiteral("DEMO"));
  // The ticket text is 64 characters long.
  EXPECT_EQ(session.Ticket.size(), 64) << "256 random bits";
  // A fresh ticket expires after the present time, so it can be used at once.
  EXPECT_GT(session.Expires, Now());
}

TEST_F(SessionsTest, AnOpenNeedsAValidTicketOfTheUserItNames) {
  // Two real tickets: DS's for the opens that must succeed at the end, and 0001's to present under
  // DS's name.
  const QString ds = LoginTicket(server_->Port(), "DS");
  const QString other = LoginTicket(server_->Port(), "0001");
  const struct {
    const char* name;
    const char* user;
    QString ticket;
    QString serverName;
    const char* refusal;
  } rows[] = {
      {"no ticket", "DS", QString(), kReportCounter, "open needs a session ticket: log in first"},
      {"no ticket, host services", "DS", QString(), kHostServices,
       "open needs a session ticket: log in first"},
      {"a ticket stolen from another session", "DS", other, kReportCounter,
       "The session ticket is 0001's, not DS's"},
      {"a made-up ticket", "DS", QString(64, QLatin1Char('a')), kHostServices,
       "The session ticket is not valid (unknown, expired or its user disabled): log in again"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(OpenRefusal(row.user, row.ticket, row.serverName), QString::fromUtf8(row.refusal));
  }
  // OpenRefusal opens kReportCounter by default.
  EXPECT_EQ(OpenRefusal("ds", ds), QStringLiteral("<no error>")) << "names compare without case";
  EXPECT_EQ(OpenRefusal("DS", ds, kHostServices), QStringLiteral("<no error>"));
}

TEST_F(SessionsTest, ANewPasswordOrADisabledAccountEndsTheSessions) {
  const QString before = LoginTicket(server_->Port(), "0001");
  // Setting the password ends the tickets issued before it, even though the login below still
  // succeeds, so the new password is also accepted by LoginTicket.
  ASSERT_EQ(Admin({"user", "passwd", "0001", "--password-file", TestPasswordFile(dir_.path())}),
            0);
  EXPECT_TRUE(OpenRefusal("0001", before).contains("not valid")) << "the old session ended";
  const QString after = LoginTicket(server_->Port(), "0001");
  // Holds a connection open on the new ticket while the account is disabled below.
  const auto open = OpenAs(server_->Port(), "0001", after);

  ASSERT_EQ(Admin({"user", "disable", "0001"}), 0);
  EXPECT_TRUE(OpenRefusal("0001", after).contains("not valid"));
  // A disabled account gets its own refusal message, not "Wrong user or password".
  EXPECT_EQ(LoginRefusal("0001", "DEMO", kTestPassword), "The user 0001 is disabled");
  ASSERT_EQ(Admin({"user", "enable", "0001"}), 0);
  // Enabling the account again restores the login with the same password.
  EXPECT_EQ(LoginRefusal("0001", "DEMO", kTestPassword), "<no error>");
}

TEST_F(SessionsTest, ASessionActsForItsOwnUserAndCompanyAlone) {
  const auto client = OpenAs(server_->Port(), "0001", LoginTicket(server_->Port(), "0001"));
  const struct {
    const char* name;
    Variant package;
    const char* reason;
  } packages[] = {
      {"another user", PackageOf("DS"), "The package names the user DS; this session is 0001's"},
      {"another company", PackageOf("0001", "ACME"),
       "The package names the company ACME; the user 0001 belongs to DEMO"},
  };
  for (const auto& row : packages) {
    SCOPED_TRACE(row.name);
    // Both submission methods apply the same check and get the same two arguments.
    for (const char* method : {"Request", "Request1"}) {
      VariantList args{row.package, Variant("WS-07")};
      // A refused submission returns the string ERROR instead of raising; the reason is fetched
      // afterwards by ErrorDescript on the same connection, so the two calls have to follow each
      // other.
      EXPECT_EQ(Call(*client, method, args).ToString(), QStringLiteral("ERROR")) << method;
      EXPECT_EQ(Call(*client, "ErrorDescript").ToString(), QString::fromUtf8(row.reason));
    }
  }
  // None of the four refused submissions left a job behind.
  EXPECT_TRUE(JobIds(dir_.path()).isEmpty());
  // The rights query raises an error instead of returning ERROR; the second cell of its list names
  // the user.
  EXPECT_EQ(test::ErrorOf([&] {
              Call(*client, "GetPower",
                   {List({Variant("DEMODB"), Variant("DS"), Variant("EXGR05"), Variant("")})});
            }),
            QStringLiteral("The rights query names the user DS; this session is 0001's"));
  // The session's own package is accepted and returns an 8-character job id; if it is not, the
  // ErrorDescript text is printed.
  EXPECT_EQ(Call(*client, "Request", {PackageOf("0001")}).ToString().size(), 8)
      << Call(*client, "ErrorDescript").ToString().toStdString();
}

// Phone numbers and mail addresses: the session's own, and none of another user's.
TEST_F(SessionsTest, HostServicesAnswerTheSessionsUserAndCompanyAlone) {
  const auto services =
      OpenAs(server_->Port(), "0001", LoginTicket(server_->Port(), "0001"), kHostServices);
  // Runs one SQL statement through GetCounter of kind SIMPLESQL, passing company and database as a
  // list.
  const auto simple = [&](const char* statement) {
    return Call(*services, "GetCounter",
                {Variant("SIMPLESQL"), List({Variant(statement), Variant("")}),
                 List({Variant("DEMO"), Variant("DEMODB")})});
  };
  // Asks CheckValue about the QMXMA row of the given user in DEMODB.
  const auto check = [&](const char* user) {
    return Call(*services, "CheckValue",
                {Variant("QMXMA"), Variant("01"), Variant("DEMODB"), List({Variant(user)}),
                 Variant()});
  };
  const struct {
    const char* name;
    std::function<void()> call;
    const char* refusal;
  } refused[] = {
      {"another company's settings", [&] { Call(*services, "GetSysInfo", {Variant("ACME")}); },
       "The settings of the company ACME are not open to 0001 of DEMO"},
      {"another user's row", [&] { check("DS"); }, "The phone and mail of DS are not open to 0001"},
      {"another user's mail", [&] { simple("SELECT MA004 FROM QMXMA WHERE MA001='DS'"); },
       "The phone and mail of DS are not open to 0001"},
  };
  // Each of these refusals raises an error rather than returning a value.
  for (const auto& row : refused) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(test::ErrorOf(row.call), QString::fromUtf8(row.refusal));
  }
  // The same query for the session's own user answers with its address in the first cell of the
  // first row.
  EXPECT_EQ(simple("SELECT MA004 FROM QMXMA WHERE MA001='0001'")[0][0].ToString(),
            QStringLiteral("wang@example.com"));
  // The session's own company returns its settings; Bound(2).Count() of the result is 5.
  EXPECT_EQ(Call(*services, "GetSysInfo", {Variant("DEMO")}).Bound(2).Count(), 5);

  // Adds X1 in ACME while the server runs, so the lookup below can show that no other company's
  // users appear.
  ASSERT_EQ(Admin({"user", "add", "X1", "--company", "ACME", "--password-file",
                   TestPasswordFile(dir_.path())}),
            0);
  const Variant list = Call(*services, "GetLookupList",
                            {Variant("QMXMA"), Variant("04"), Variant("DEMODB"), List({})});
  QStringList rows;
  // Joins cells 0, 2 and 3 of each row of list[1] with '|', so an empty phone and mail show up as
  // "||".
  for (int i = 0; i < list[1].CellCount(); ++i) {
    const Variant& row = list[1][i];
    rows << QStringList{row[0].ToString(), row[2].ToString(), row[3].ToString()}.join('|');
  }
  // Only the session's own row carries phone and mail; the other DEMO users appear with those
  // cells empty, and X1 of ACME does not appear.
  EXPECT_EQ(rows, (QStringList{"0001|13800000001|wang@example.com", "0002||", "DS||"}))
      << "the company's users, no one else's phone or mail, nobody of ACME";
}

TEST_F(SessionsTest, AUserWithoutTheRightToRunSubmitsNothing) {
  // Gives 0002 a password so it can log in at all; in the first test, a login as 0002 was refused.
  ASSERT_EQ(Admin({"user", "passwd", "0002", "--password-file", TestPasswordFile(dir_.path())}),
            0);
  const auto viewer = OpenAs(server_->Port(), "0002", LoginTicket(server_->Port(), "0002"));
  const auto ds = OpenAs(server_->Port(), "DS", LoginTicket(server_->Port(), "DS"));
  const struct {
    const char* name;
    const RemoteConnection* client;
    Variant package;
    const char* reason;
  } rows[] = {
      {"a user who may only look", viewer.get(), PackageOf("0002"),
       "The user 0002 has no right to run EXGR05 in DEMODB"},
      {"a database without rights", ds.get(), PackageOf("DS", "DEMO", "OTHERDB"),
       "The user DS has no right to run EXGR05 in OTHERDB"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Call(*row.client, "Request", {row.package}).ToString(), QStringLiteral("ERROR"));
    EXPECT_EQ(Call(*row.client, "ErrorDescript").ToString(), QString::fromUtf8(row.reason));
  }
  // Neither refused submission left a job behind.
  EXPECT_TRUE(JobIds(dir_.path()).isEmpty());

  // The rights string is passed as given; the running server applies it without a restart, as the
  // next request shows.
  ASSERT_EQ(Admin({"rights", "0002", "EXGR05", "YYNNNNYN", "--db", "DEMODB"}), 0);
  EXPECT_EQ(Call(*viewer, "Request", {PackageOf("0002")}).ToString().size(), 8)
      << "the right given by the command counts at once";
}

TEST_F(SessionsTest, AnotherUsersJobAndReportAreNotOpen) {
  const auto owner = OpenAs(server_->Port(), "0001", LoginTicket(server_->Port(), "0001"));
  const auto ds = OpenAs(server_->Port(), "DS", LoginTicket(server_->Port(), "DS"));
  // The owner submits a job whose 8-character id both sessions then use.
  const QString id = Call(*owner, "Request1", {PackageOf("0001"), Variant("WS-07")}).ToString();
  ASSERT_EQ(id.size(), 8);
  // The report key is the job id followed by the owner's user name.
  const QString key = id + QStringLiteral("0001");
  const struct {
    const char* name;
    std::function<void()> call;
    QString refusal;
  } refused[] = {
      {"overwriting its report",
       [&] { Call(*ds, "UpdateStatus1", {Variant(id), Variant("forged"), Variant(Now())}); },
       QStringLiteral("There is no job %1 of DS").arg(id)},
      {"a web report ticket in the owner's name",
       [&] { Call(*ds, "WebReportTicket", {Variant(id), Variant("0001")}); },
       QStringLiteral("The report request names the user 0001; this session is DS's")},
      {"a web report ticket in its own name",
       [&] { Call(*ds, "WebReportTicket", {Variant(id), Variant("DS")}); },
       QStringLiteral("There is no job %1 of DS").arg(id)},
      {"the report file in the owner's name",
       [&] { Call(*ds, "GetReport", {Variant(id), Variant(key), Variant("0001")}); },
       QStringLiteral("The report request names the user 0001; this session is DS's")},
  };
  for (const auto& row : refused) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(test::ErrorOf(row.call), row.refusal);
  }
  // GetReport in DS's own name does not raise; its first cell is "failed".
  EXPECT_EQ(Call(*ds, "GetReport", {Variant(id), Variant(key), Variant("DS")})[0].ToString(),
            QStringLiteral("failed"));
  // The forged UpdateStatus1 wrote nothing into the job's report.
  EXPECT_EQ(ExportedJob(dir_.path(), id)["report"].toString(), QString()) << "nothing written";
  // The owner's own update is written as given.
  Call(*owner, "UpdateStatus1", {Variant(id), Variant("done; "), Variant(Now())});
  EXPECT_EQ(ExportedJob(dir_.path(), id)["report"].toString(), QStringLiteral("done; "));
  // The owner gets a 32-character web report ticket for its own job.
  EXPECT_EQ(Call(*owner, "WebReportTicket", {Variant(id), Variant("0001")}).ToString().size(), 32);
}

// The trusted local mode of a demo on one computer: opens without a ticket are the named
// user's (that only a server on loopback may run so, ServerConnectionTest shows).
TEST(SessionsTrustedLocal, AnOpenWithoutATicketIsTheNamedUsers) {
  QTemporaryDir folder;
  test::SeedDemoDatabase(folder.path());
  // TrustedLocal=Y in the platform folder's ini file puts the server in the mode without tickets.
  test::WriteFile(folder.filePath(QStringLiteral("CorvaneS.ini")),
                  "[Security]\nTrustedLocal=Y\n");
  // Sets QMX_SERVER_PLATFORM to empty for this scope, while the scoped registry sets ServerPath to
  // the folder.
  const test::ScopedEnv noOverride("QMX_SERVER_PLATFORM", QString());
  const test::ScopedRegistry registry(
      QStringLiteral("REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\QMX\\Corvane]\n"
                     "\"ServerPath\"=\"%1\"\n")
          .arg(folder.path()));
  ServerProcess server(folder.path(), {"--no-runner"});
  ASSERT_GT(server.Port(), 0);
  // An empty ticket opens as 0002.
  const auto client = OpenAs(server.Port(), "0002", QString());
  const Variant app(client->AppServer());
  // A package naming another user and another company is still accepted.
  EXPECT_EQ(OleCall(app, "Request", {PackageOf("0001", "ACME")}).ToString().size(), 8)
      << "as before sessions: no checks";
  // A call whose list names DS still raises EOleException on the session opened as 0002.
  EXPECT_THROW(OleCall(app, "LoadTable", {List({Variant("DS"), Variant("EXGR05")})}),
               EOleException)
      << "the schemes of the user named alone";
  // Without a fixture, the server is stopped and its exit code checked here.
  EXPECT_EQ(server.Stop(), 0);
}

// The account store itself: what is kept of passwords and tickets, and when a ticket ends.
TEST(SessionsStore, KeepsOnlyHashesAndEndsTicketsAtTheirTime) {
  QTemporaryDir folder;
  appserver::AppServerStore store(folder.path());
  // Accounts works directly on the store's database, with no server involved.
  appserver::Accounts accounts(store.Database());
  accounts.AddUser("U1", "ACME", "correct horse");
  const double now = Now();
  // The ticket is issued at now with a lifetime of 0.5, so it is checked at now+0.49, before the
  // end, and at now+0.51, after it.
  const appserver::IssuedTicket issued = accounts.Login("U1", "ACME", "correct horse", now, 0.5);
  ASSERT_TRUE(accounts.Session(issued.Ticket, now + 0.49));
  EXPECT_EQ(accounts.Session(issued.Ticket, now + 0.49)->Company, QStringLiteral("ACME"));
  EXPECT_FALSE(accounts.Session(issued.Ticket, now + 0.51)) << "expired";
  // A second login, with no company named, issues a different ticket.
  EXPECT_NE(accounts.Login("U1", "", "correct horse", now, 0.5).Ticket, issued.Ticket);

  // Finds the stored rows by the exact expiry value the login returned.
  appserver::SqlStatement stored = store.Database().Prepare(
      "SELECT U.PASSWORD_HASH, S.TICKET_HASH FROM APP_USERS U JOIN SESSIONS S "
      "ON S.USER_ID=U.USER_ID WHERE S.EXPIRES=?");
  stored.BindDouble(1, issued.Expires);
  ASSERT_TRUE(stored.Step());
  // The password is kept as an encoded argon2id hash, and the plain text never appears in it.
  EXPECT_TRUE(stored.Text(0).startsWith(QLatin1String("$argon2id$")));
  EXPECT_FALSE(stored.Text(0).contains(QLatin1String("correct horse")));
  // Only a 64-character hash of the ticket is kept, and it differs from the ticket text.
  EXPECT_EQ(stored.Text(1).size(), 64);
  EXPECT_NE(stored.Text(1), issued.Ticket) << "the ticket itself is never stored";
}

}  // namespace
}  // namespace qm
