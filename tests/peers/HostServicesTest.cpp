// The host's service objects as a job form meets them: the counter, the validator and the
// lookup window reading the company data from a real qmx-appserver over loopback (or created
// in-process for the local address), and their dialogs driven through the scripted dialog
// service.
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QTemporaryDir>

#include "peers/host/HostObject.h"
#include "peers/host/HostServices.h"
#include "peers/host/LookupDialogs.h"
#include "platform/RemoteChannel.h"
#include "platform/widgets/Dialogs.h"
#include "tests/peers/PeerTestSupport.h"
#include "tests/support/TestSupport.h"

namespace qm {
namespace {

using namespace peertest;
using host::HostDataSource;
using host::TfrmInputDay;
using host::TfrmLookup;

// Turns a braced list into an array Variant so that rows and arguments can be written inline.
Variant List(std::initializer_list<Variant> cells) { return VarArrayOf(cells); }

class HostServicesTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // The demo database gets users "DS" and "0001"; the tests use "0001" as a second user whose
    // data DS must not reach.
    InitDemo(dir_.path(), {"DS", "0001"});
    server_ = std::make_unique<ServerProcess>(dir_.path(), QStringList{"--no-runner"});
    // Port 0 means the server process printed no port, and every later call would fail.
    ASSERT_GT(server_->Port(), 0) << "the server printed no port";
    source_ = LoggedIn("DS");
  }

  // A source of the services for a user logged in with the tests' password. "localhost", not
  // "127.0.0.1": that address means the in-process object.
  host::HostDataSourcePtr LoggedIn(const QString& user) {
    auto source = std::make_shared<HostDataSource>(QStringLiteral("localhost"), server_->Port());
    // The ticket this login returns is what OpenAs and GetSessionTicket present later.
    source->Login(user, QStringLiteral("DEMO"), kTestPassword);
    return source;
  }
  // A server that exits with a non-zero code fails the test even after its checks passed.
  void TearDown() override { EXPECT_EQ(server_->Stop(), 0); }

  // A validator call: the boolean answer, and the out result in `result`.
  bool Validate(const char* method, const char* table, const char* key, Variant params,
                Variant& result) {
    const Variant validator(host::NewValidatorObject(source_));
    // The fifth argument is the out slot: OleCallRef passes args by reference and the method fills
    // args[4].
    VariantList args{Variant(table), Variant(key), Variant("DEMO"), std::move(params), Variant()};
    const bool answer = OleCallRef(validator, QLatin1String(method), args).ToBool();
    result = args[4];
    return answer;
  }

  QTemporaryDir dir_;
  std::unique_ptr<ServerProcess> server_;
  host::HostDataSourcePtr source_;
};

TEST_F(HostServicesTest, CounterAnswersSettingsAndOnlyItsKnownStatements) {
  const Variant counter(host::NewCounterObject(source_));
  // The settings come back as a 2-by-n array: row 0 holds the names and row 1 the values, one
  // column per setting.
  const Variant settings = OleCall(counter, QStringLiteral("GetSysInfo"), {Variant("DEMO")});
  ASSERT_EQ(settings.DimCount(), 2);
  QMap<QString, QString> byName;
  for (int i = 0; i <= settings.Bound(2).High; ++i)
    byName.insert(settings.At(0, i).ToString(), settings.At(1, i).ToString());
  EXPECT_EQ(byName.value("QMX002"), QStringLiteral("示范科技股份有限公司"));
  EXPECT_EQ(byName.value("SYS181"), QStringLiteral("Y"));
  EXPECT_THROW(OleCall(counter, "GetSysInfo", {Variant("NOBODY")}), EOleException)
      << "another company's";

  // SimpleSQL takes the statement with the field it must answer, then the company twice; an empty
  // field is accepted.
  const auto simple = [&](const QString& statement, const char* field) {
    return OleCall(counter, QStringLiteral("GetCounter"),
                   {Variant("SimpleSQL"), List({statement, Variant(field)}),
                    List({Variant("DEMO"), Variant("DEMO")})});
  };
  const struct {
    const char* name;
    const char* statement;
    const char* field;
    const char* answer;  // null: no row
  } known[] = {
      {"portal flag", "SELECT MA003 FROM QMXINTMA WHERE MA001='StartupPortal' ", "MA003", "N"},
      {"portal address", "SELECT MA003 FROM QMXINTMA WHERE MA001='Portal WS' ", "MA003", ""},
      {"any letter case, no field", "select ma002 from qmxma where ma001 = 'DS'", "", "系统管理员"},
      {"a quote inside the value", "SELECT MA003 FROM QMXINTMA WHERE MA001='a''b'", "MA003",
       nullptr},
  };
  for (const auto& row : known) {
    SCOPED_TRACE(row.name);
    const Variant answer = simple(QString::fromUtf8(row.statement), row.field);
    // A quote doubled inside the value matches no row and gives an empty answer rather than an
    // error.
    ASSERT_EQ(answer.CellCount(), row.answer ? 1 : 0);
    if (row.answer) {
      EXPECT_EQ(answer[0][0].ToString(), QString::fromUtf8(row.answer));
    }
  }
  const struct {
    const char* name;
    const char* statement;
    const char* field;
  } refused[] = {
      {"a condition added", "SELECT MA003 FROM QMXINTMA WHERE MA001='x' OR '1'='1'", "MA003"},
      {"a second statement", "SELECT MA003 FROM QMXINTMA WHERE MA001='x'; DROP TABLE QMXINTMA",
       "MA003"},
      {"a change", "DELETE FROM QMXINTMA", "MA003"},
      {"another table", "SELECT SETVALUE FROM QMXSYS WHERE SETNAME='QMX002'", "SETVALUE"},
      {"another field than asked", "SELECT MA003 FROM QMXINTMA WHERE MA001='x'", "MA002"},
      {"a field the table does not offer", "SELECT MB002 FROM QMXINTMA WHERE MA001='x'", ""},
      {"another user's mobile", "SELECT MA003 FROM QMXMA WHERE MA001='0001'", "MA003"},
  };
  for (const auto& row : refused) {
    SCOPED_TRACE(row.name);
    // Each statement outside the known forms raises, including one that adds a condition or a
    // second statement.
    EXPECT_THROW(simple(QString::fromUtf8(row.statement), row.field), EOleException);
  }
  // Any other counter name is refused as well.
  EXPECT_THROW(OleCall(counter, "GetCounter", {Variant("NEXTNO"), Variant(), Variant()}),
               EOleException);
  // Nothing of the refused texts ran: the table is whole.
  EXPECT_EQ(simple("SELECT MA003 FROM QMXINTMA WHERE MA001='StartupPortal'", "MA003")[0][0]
                .ToString(),
            QStringLiteral("N"));
}

// A "stale" start value shows that a miss clears the out argument instead of leaving it as it was.
TEST_F(HostServicesTest, ValidatorAnswersTheRowInItsOutArgument) {
  const struct {
    const char* name;
    const char* table;
    const char* key;
    Variant params;
    int element;         // -1: no row expected
    const char* value;   // the element's text
  } rows[] = {
      {"program name", "ADMMB", "01", List({"EXGR05"}), 0, "资料抛转作业"},
      {"log flag", "admmb", "01", List({"EXGR05"}), 4, "Y"},
      {"English name", "ADMMB", "01", List({"EXGR05"}), 7, "Data Transfer Job"},
      {"program sent narrow", "ADMMB", "01", List({Variant::Narrow("EXGR05")}), 0,
       "资料抛转作业"},
      {"direct query barred", "ADMMB", "11", List({"EXGR05"}), 3, "N"},
      {"unknown program", "ADMMB", "01", List({"EXGR99"}), -1, ""},
      {"default footer code", "CMSMT", "01", List({"EXGR05"}), 0, "001"},
      {"default sign-off first line", "CMSMT", "01", List({"EXGR05"}), 9, "制表:"},
      {"footer code", "CMSMS", "01", List({"1", "002"}), 2, "内部资料，请勿外传"},
      {"sign-off code", "CMSMS", "01", List({"2", "001"}), 1, "制表:"},
      {"footer code of the other kind", "CMSMS", "01", List({"2", "999"}), -1, ""},
      {"web report site", "CMSMA", "02", List({""}), 0, "http://127.0.0.1:8080/WebReport"},
      {"user", "QMXMA", "01", List({"DS"}), 3, "ds@example.com"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Both validator methods must agree on every row.
    for (const char* method : {"CheckValue", "QueryData"}) {
      Variant result = Variant("stale");
      // Table names match in any letter case ("admmb" finds the same row as "ADMMB"), and a narrow
      // program name matches its wide form.
      const bool found = Validate(method, row.table, row.key, row.params, result);
      EXPECT_EQ(found, row.element >= 0) << method;
      if (row.element < 0) {
        EXPECT_TRUE(result.IsEmpty()) << method;
      } else {
        ASSERT_TRUE(result.IsArray()) << method;
        EXPECT_EQ(result[row.element].ToString(), QString::fromUtf8(row.value)) << method;
      }
    }
  }
  Variant result;
  // An unknown table, a CMSMS lookup given one value where it takes two, and another user's record
  // raise instead of answering false.
  EXPECT_THROW(Validate("CheckValue", "NOTABLE", "01", List({"x"}), result), EOleException);
  EXPECT_THROW(Validate("CheckValue", "CMSMS", "01", List({"1"}), result), EOleException);
  EXPECT_THROW(Validate("CheckValue", "QMXMA", "01", List({"0001"}), result), EOleException)
      << "another user's phone and mail";
}

TEST_F(HostServicesTest, SchemeCheckSeesTheSchemesTheServerKeeps) {
  const Variant name = Variant::Narrow("\xb7\xbd\xb0\xb8\x31");  // 方案1 in GB2312
  Variant result;
  // False before the scheme is saved, so the later true comes from the save.
  EXPECT_FALSE(Validate("CheckValue", "GENES", "01", List({name, "DS", "EXGR05"}), result));
  // A second connection for DS, opened with the source's ticket.
  const auto schemes = OpenAs(server_->Port(), "DS", source_->Ticket());
  const Variant saved = OleCall(
      Variant(schemes->AppServer()), QStringLiteral("InsertConTable"),
      {List({name, "DS", "20250315", "EXGR05", "cbo01.itemindex;", "1\r\n", false})});
  // An empty string answer means the row was saved.
  ASSERT_EQ(saved.ToString(), QString());
  EXPECT_TRUE(Validate("CheckValue", "GENES", "01", List({name, "DS", "EXGR05"}), result));
  EXPECT_TRUE(result[0].SameAs(name));
  // Schemes are looked up per user: the same name under "0002" finds nothing.
  EXPECT_FALSE(Validate("CheckValue", "GENES", "01", List({name, "0002", "EXGR05"}), result));
}

// The lookup window's request as a job form builds it.
Variant LookupRequest(const char* table, const char* key, Variant params, Variant search,
                      bool several = false) {
  // Indexes 0 to 18; only the first eight cells are filled, and the rest stay empty.
  Variant request = VarArrayCreate(0, 18);
  const Variant cells[] = {Variant(table), Variant(key), std::move(params), Variant(several),
                           std::move(search), Variant("DEMO"), Variant("DEMO"), Variant(0)};
  for (int i = 0; i < 8; ++i) request[i] = cells[i];
  return request;
}

TEST_F(HostServicesTest, LookupDialogListsTheRowsAndAnswersTheOnePicked) {
  // While `dialogs` lives, each form the host shows modally is handed to the AnswerForm callback
  // instead of waiting for a user.
  ScopedScriptedDialogs dialogs;
  const Variant lookup(host::NewLookupWindowObject(source_));
  QStringList listed, filtered;
  dialogs->AnswerForm([&](TCustomForm& form) {
    auto& f = dynamic_cast<TfrmLookup&>(form);
    for (int i = 0; i < f.lvRows->Items()->Count(); ++i)
      listed << f.lvRows->Items()->Item(i)->Caption();
    // Setting the search text filters the listed rows straight away, from "001" and "002" to "002"
    // alone.
    f.edSearch->SetText(QStringLiteral("机密"));  // typed
    for (int i = 0; i < f.lvRows->Items()->Count(); ++i)
      filtered << f.lvRows->Items()->Item(i)->Caption();
    // The clicked OK button settles the result, so the callback returns mrNone.
    f.btnOK->Click();
    return mrNone;
  });
  const Variant picked =
      OleCall(lookup, QStringLiteral("F2GetData"), {LookupRequest("CMSMS", "01", List({"1"}), "")});
  EXPECT_EQ(listed, (QStringList{"001", "002"}));
  EXPECT_EQ(filtered, QStringList{"002"});
  ASSERT_TRUE(picked.IsArray());
  // What the report form takes: the code, and the three lines at elements 2 to 4.
  EXPECT_EQ(picked[0].ToString(), QStringLiteral("002"));
  EXPECT_EQ(picked[3].ToString(), QStringLiteral("内部资料，请勿外传"));

  dialogs->AnswerForm([&](TCustomForm& form) {
    auto& f = dynamic_cast<TfrmLookup&>(form);
    // The search text arrives narrow in the request and still narrows the rows to one.
    EXPECT_EQ(f.lvRows->Items()->Count(), 1) << "the request's search text, sent narrow";
    EXPECT_EQ(f.lvRows->Columns()->Item(1)->Caption(), QStringLiteral("用户名称"));
    return mrCancel;
  });
  // Cancel answers an empty Variant, not an empty array.
  EXPECT_TRUE(OleCall(lookup, QStringLiteral("F2GetData"),
                      {LookupRequest("QMXMA", "04", List({""}), Variant::Narrow("\xc0\xee"))})
                  .IsEmpty());
  // One record per form shown, named by the form's class.
  ASSERT_EQ(dialogs->Records().size(), 2u);
  EXPECT_EQ(dialogs->Records()[0].Text, QStringLiteral("TfrmLookup"));

  // Asked for several rows, the dialog lets the user pick any number and answers them all.
  dialogs->AnswerForm([&](TCustomForm& form) {
    auto& f = dynamic_cast<TfrmLookup&>(form);
    EXPECT_TRUE(f.lvRows->MultiSelect());
    for (int i = 0; i < f.lvRows->Items()->Count(); ++i) f.lvRows->Items()->Item(i)->SetSelected(true);
    f.btnOK->Click();
    return mrNone;
  });
  const Variant rows = OleCall(lookup, QStringLiteral("F2GetData"),
                               {LookupRequest("CMSMS", "01", List({"1"}), "", true)});
  ASSERT_TRUE(rows.IsArray());
  // With several allowed, the answer holds one row array per selected row, in list order, and the
  // code is each row's first cell.
  ASSERT_EQ(rows.CellCount(), 2);
  EXPECT_EQ(rows.Cell(0).Cell(0).ToString(), QStringLiteral("001"));
  EXPECT_EQ(rows.Cell(1).Cell(0).ToString(), QStringLiteral("002"));
  dialogs->AnswerForm([](TCustomForm& form) {
    // OK with no row selected answers empty, the same as cancelling.
    dynamic_cast<TfrmLookup&>(form).lvRows->SetSelected(nullptr);
    return mrOk;
  });
  EXPECT_TRUE(OleCall(lookup, QStringLiteral("F2GetData"),
                      {LookupRequest("CMSMS", "01", List({"1"}), "", true)})
                  .IsEmpty())
      << "nothing picked";
}

TEST_F(HostServicesTest, PhraseDialogOffersTheUsersPhrasesFirst) {
  ScopedScriptedDialogs dialogs;
  const Variant lookup(host::NewLookupWindowObject(source_));
  QString first;
  dialogs->AnswerForm([&](TCustomForm& form) {
    auto& f = dynamic_cast<TfrmLookup&>(form);
    // The list opens with the user's own phrase; item 2 is the one picked.
    first = f.lvRows->Items()->Item(0)->Caption();
    f.lvRows->SetSelected(f.lvRows->Items()->Item(2));
    f.btnOK->Click();
    return mrNone;
  });
  EXPECT_EQ(OleCall(lookup, "GetPhrase", {Variant("DS"), Variant("DEMO"), Variant(0)}).ToString(),
            QStringLiteral("请于月结前完成抛转"));
  EXPECT_EQ(first, QStringLiteral("系统管理员例行抛转"));
  // Cancelling answers an empty string.
  dialogs->AnswerForm([](TCustomForm&) { return mrCancel; });
  EXPECT_EQ(OleCall(lookup, "GetPhrase", {Variant("DS"), Variant("DEMO"), Variant(0)}).ToString(),
            QString());
}

TEST_F(HostServicesTest, CalendarDialogAnswersThePickedDateHonouringTheEraCalendar) {
  const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
  const struct {
    const char* name;
    bool era;
    const char* start;
    int shownYear;   // the year edit at the start
    int year, month; // typed into the edits; 0: left alone
    int day;         // picked in the calendar; 0: none picked
    TModalResult button;
    QString answer;
  } rows[] = {
      {"era years", true, "20240131", 113, 112, 2, 15, mrOk, "20230215"},
      {"Gregorian years", false, "20240131", 2024, 2023, 2, 28, mrOk, "20230228"},
      {"the day kept within a shorter month", true, "20240131", 113, 113, 2, 0, mrOk, "20240229"},
      {"no valid start: today", false, "2024", QDate::currentDate().year(), 0, 0, 0, mrOk, today},
      {"cancelled", true, "20240131", 113, 0, 0, 0, mrCancel, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ScopedScriptedDialogs dialogs;
    int shown = -1;
    dialogs->AnswerForm([&](TCustomForm& form) {
      auto& f = dynamic_cast<TfrmInputDay&>(form);
      shown = f.seYear->Value();
      if (row.year) f.seYear->SetValue(row.year);
      if (row.month) f.seMonth->SetValue(row.month);
      // The day is picked in whatever month the calendar shows after the year and month edits.
      if (row.day) f.calDays->setSelectedDate(QDate(f.calDays->yearShown(),
                                                    f.calDays->monthShown(), row.day));
      if (row.button == mrOk) f.btnOK->Click();
      // Cancel is returned directly without a click; OK is clicked and leaves the result to the
      // button.
      return row.button == mrOk ? mrNone : row.button;
    });
    const Variant days(host::NewLookupWindowObject(source_));
    const Variant answer = OleCall(days, QStringLiteral("ShowInputDay"),
                                   {List({Variant(row.era), Variant(row.start), "DEMO"})});
    EXPECT_EQ(shown, row.shownYear);
    EXPECT_EQ(answer.ToString(), row.answer);
  }
}

TEST(HostServicesLocal, LocalAddressCreatesTheServicesInProcessWithoutASocket) {
  QTemporaryDir folder;
  test::SeedDemoDatabase(folder.path());
  // Points the in-process service at the seeded folder.
  const test::ScopedEnv platform("QMX_SERVER_PLATFORM", folder.path());
  const test::ScopedRegistry registry(
      QStringLiteral("REGEDIT4\n[HKEY_CLASSES_ROOT\\%1]\n\"Library\"=\"%2\"\n"
                     "\"Factory\"=\"CreateReportCounterS\"\n")
          .arg(host::kHostServicesProgId, BinPath(QStringLiteral("ReportCounterS.so"))));
  // Port 1 has no server: only the in-process object can answer.
  const auto source = std::make_shared<HostDataSource>(QStringLiteral("127.0.0.1"), 1);
  const Variant counter(host::NewCounterObject(source));
  // Five settings answered without any server running.
  EXPECT_EQ(OleCall(counter, "GetSysInfo", {Variant("DEMO")}).Bound(2).Count(), 5);
}

TEST_F(HostServicesTest, NewMessagesAreReadOnceAndByTheConnectionsUserAlone) {
  const auto jobs = OpenAs(server_->Port(), "DS", source_->Ticket());
  // A transfer request whose recipient list names DS, with "Y" in the first message flag.
  const QString id =
      OleCall(Variant(jobs->AppServer()), QStringLiteral("Request"),
              {TransferPackage({.recipients = Variant(
                                    "<?xml version=\"1.0\" encoding=\"GB2312\"?>"
                                    "<Root><R1 ID=\"DS\" Name=\"\" Msg=\"YNN\"/></Root>")})})
          .ToString();
  // Running due jobs now posts the message to DS.
  ServerCommand({"run-due", "--platform", dir_.path()});

  const auto other = LoggedIn("0001");
  EXPECT_TRUE(host::NewMessages(other, "0001").isEmpty());
  // One user's connection asking for another user's messages raises.
  EXPECT_THROW(host::NewMessages(other, "DS"), EOleException);
  // A source that did not log in is refused its connection.
  const auto unnamed = std::make_shared<HostDataSource>(QStringLiteral("localhost"),
                                                        server_->Port());
  // Naming a user without logging in gives no ticket, and the call is refused.
  unnamed->SetUser(QStringLiteral("DS"));
  EXPECT_THROW(host::NewMessages(unnamed, "DS"), EOleException);

  const auto own = LoggedIn("DS");
  const QStringList messages = host::NewMessages(own, "DS");
  // The refused calls above did not consume DS's message.
  ASSERT_EQ(messages.size(), 1) << "the refused requests took nothing";
  EXPECT_TRUE(messages[0].contains(id)) << messages[0].toStdString();
  EXPECT_TRUE(host::NewMessages(own, "DS").isEmpty()) << "read once";
}

TEST(HostServicesLocal, HostObjectReadsTheServerOfTheClientConfiguration) {
  QTemporaryDir serverFolder, clientFolder;
  InitDemo(serverFolder.path());
  ServerProcess server(serverFolder.path(), {"--no-runner"});
  ASSERT_GT(server.Port(), 0);
  // The computer name lists two hosts; the source takes the first, "localhost", with the port
  // written here.
  test::WriteFile(clientFolder.filePath("CorvaneC.ini"),
                  QStringLiteral("[Server Information]\nComputerName=localhost;elsewhere\n"
                                 "ServerPort=%1\n")
                      .arg(server.Port())
                      .toUtf8());
  const test::ScopedRegistry registry(
      QStringLiteral("REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\QMX\\Corvane]\n"
                     "\"ClientPath\"=\"%1\"\n")
          .arg(clientFolder.path()));
  const auto source = HostDataSource::FromClientConfiguration();
  EXPECT_EQ(source->Address(), QStringLiteral("localhost"));
  source->Login(QStringLiteral("DS"), QStringLiteral("DEMO"), kTestPassword);
  const Variant hostObject(std::make_shared<host::HostObject>(host::MessageCatalog(), 3, "",
                                                               source));
  // The counter the host object hands out reaches the server through the same logged-in source.
  const Variant counter = OleCall(hostObject, QStringLiteral("Com_Counter"));
  EXPECT_EQ(OleCall(counter, "GetSysInfo", {Variant("DEMO")}).Bound(2).Count(), 5);
  EXPECT_EQ(OleCall(hostObject, QStringLiteral("GetSessionTicket")).ToString(), source->Ticket())
      << "the ticket a job form's connection presents";
  EXPECT_EQ(server.Stop(), 0);
  // Without a server the service cannot be created, which a job form takes as no service.
  const Variant orphan(std::make_shared<host::HostObject>(
      host::MessageCatalog(), 3, "", std::make_shared<HostDataSource>("", 0)));
  EXPECT_THROW(OleCall(orphan, QStringLiteral("Com_Validator")), EOleError);
}

// A server restarted under the host: calls while it is away fail with their reason, and the
// first one after it is back connects again with the session's ticket.
TEST(HostServicesRestart, CallsConnectAgainWithTheTicketOnceTheServerIsBack) {
  QTemporaryDir folder;
  InitDemo(folder.path());
  // A fixed port, so that the restarted server listens where the source already points.
  const int port = test::FreeLoopbackPort();
  ASSERT_GT(port, 0);
  const QStringList listen{"--no-runner", "--listen", QStringLiteral("127.0.0.1:%1").arg(port)};
  auto server = std::make_unique<ServerProcess>(folder.path(), listen);
  ASSERT_EQ(server->Port(), port);
  const auto source = std::make_shared<HostDataSource>(QStringLiteral("localhost"), port);
  source->Login(QStringLiteral("DS"), QStringLiteral("DEMO"), kTestPassword);
  const Variant counter(host::NewCounterObject(source));
  const auto settings = [&] {
    return OleCall(counter, "GetSysInfo", {Variant("DEMO")}).Bound(2).Count();
  };
  ASSERT_EQ(settings(), 5);

  EXPECT_EQ(server->Stop(), 0);
  // Both calls while the server is down must fail with the connect error; the first failure must
  // not change the second call's error.
  for (int call = 0; call < 2; ++call)
    EXPECT_TRUE(test::ErrorOf(settings).contains("Cannot connect to the application server"))
        << "call " << call << ": no server to connect to";
  server = std::make_unique<ServerProcess>(folder.path(), listen);
  ASSERT_EQ(server->Port(), port);
  // Succeeds on the existing source without a new Login, so the ticket from before the restart
  // still opens the connection.
  EXPECT_EQ(settings(), 5) << "connected again, the session still valid";
  EXPECT_EQ(server->Stop(), 0);
}

}  // namespace
}  // namespace qm
