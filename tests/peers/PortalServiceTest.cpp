// The portal's web service of a running qmx-appserver, asked over HTTP on loopback as a
// workstation's web-service call asks it.
#include <gtest/gtest.h>

#include <httplib.h>

#include <QTemporaryDir>

#include <memory>

#include "peers/appserver/AppServerStore.h"
#include "platform/XmlDocument.h"
#include "tests/peers/PeerTestSupport.h"
#include "tests/support/TestSupport.h"

namespace qm {
namespace {

using namespace peertest;

// The request a workstation sends for the users of a company, piece by piece as it builds it.
QByteArray PortalRequest(const QString& user, const QString& company) {
  // The user and the company go into double-quoted attributes as they are, with no escaping, so
  // callers pass values without a double quote, < or &; the apostrophes in the SQL-like company
  // below are fine inside double quotes.
  return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Request>   <Access>     "
                         "<Authentication user=\"") +
          user + QStringLiteral("\" password=\"\"/>     <Connection application=\"TAVIX\" "
                                "source=\"\"/>     <Organization name=\"") +
          company + QStringLiteral("\"/>     <Locale language=\"zh_CN\"/>   </Access>   "
                                   "<RequestContent/> </Request>"))
      .toUtf8();
}

// Fields left at their defaults tell what went wrong: HttpStatus 0 means no HTTP answer came, and
// an empty Code means the body was not XML.
struct Answer {
  int HttpStatus = 0;
  QString Code, Description;
  // In the order the Record elements appear in the response.
  QList<QPair<QString, QString>> Users;  // Id, Name
  QByteArray Body;
};

class PortalServiceTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    test::SeedDemoDatabase(dir_.path());
    // Port 0 lets the system pick a free port, which HttpPort reports; the assertion below stops
    // the test when none was reported.
    server_ = std::make_unique<ServerProcess>(
        dir_.path(), QStringList{"--no-runner", "--http", "127.0.0.1:0"});
    port_ = server_->HttpPort();
    ASSERT_GT(port_, 0);
  }
  void TearDown() override { EXPECT_EQ(server_->Stop(), 0); }

  // Adds a portal user to the server's database.
  void AddPortalUser(const QString& company, const QString& id, const QString& name) {
    // Opens the database in the server's own folder, so the first test expects the running server
    // to see rows added after it started.
    appserver::AppServerStore store(dir_.path());
    appserver::SqlStatement insert =
        store.Database().Prepare("INSERT INTO PORTAL_USERS VALUES (?,?,?)");
    // Columns by position: company, id, name.
    insert.Bind(1, company).Bind(2, id).Bind(3, name);
    insert.Run();
  }

  Answer Ask(const char* action, const QByteArray& body) {
    httplib::Client client("127.0.0.1", port_);
    // The action is sent exactly as the caller writes it, surrounding double quotes included.
    const httplib::Headers headers{{"SOAPAction", action}};
    const httplib::Result result =
        client.Post("/Portal/Service", headers, body.toStdString(), "text/xml; charset=utf-8");
    Answer answer;
    if (!result) return answer;
    answer.HttpStatus = result->status;
    answer.Body = QByteArray::fromStdString(result->body);
    XmlDocument document;
    // A body that does not parse, such as a 400 answer, leaves Code, Description and Users empty.
    if (!document.LoadBytes(answer.Body)) return answer;
    answer.Code = document.SelectSingleNode("/Response/Status/@code").Text();
    answer.Description = document.SelectSingleNode("/Response/Status/@Description").Text();
    // Only direct children of the root named Record are users; Status and any other element are
    // skipped.
    for (const XmlNode& record : document.DocumentElement().ChildElements()) {
      if (record.Name() != QLatin1String("Record")) continue;
      answer.Users.append({record.SelectSingleNode("Field[@name='Id']/@value").Text(),
                           record.SelectSingleNode("Field[@name='Name']/@value").Text()});
    }
    return answer;
  }

  QTemporaryDir dir_;
  std::unique_ptr<ServerProcess> server_;
  int port_ = 0;
};

TEST_F(PortalServiceTest, ListsTheCompanysPortalUsersWithTheirNamesEscaped) {
  // The name holds every XML special character; the body check below covers ", <, > and &, while
  // the apostrophe may come back escaped or not, since both are valid.
  const QString tricky = QStringLiteral("O'Neil \"小\" <李> & Co");
  AddPortalUser("DEMO", "P0009", tricky);
  // A user of another company, which must not appear in the answer for DEMO.
  AddPortalUser("ACME", "A0001", "别家用户");
  const Answer answer = Ask("\"PORTAL.getAllUser\"", PortalRequest("DS", "DEMO"));
  ASSERT_EQ(answer.HttpStatus, 200);
  // The exact prologue followed at once by the root, with nothing between them.
  EXPECT_TRUE(answer.Body.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Response>"))
      << answer.Body.toStdString();
  EXPECT_TRUE(answer.Body.contains("&quot;小&quot; &lt;李&gt; &amp; Co"))
      << answer.Body.toStdString();
  EXPECT_EQ(answer.Code, QStringLiteral("0"));
  EXPECT_EQ(answer.Description, QString());
  // P0001 to P0003 come from the seeded demo database. Comparing the parsed names also proves that
  // the escaped tricky name reads back exactly as it was stored.
  const QList<QPair<QString, QString>> expected{{"P0001", "陈志明"},
                                                {"P0002", "林雅婷"},
                                                {"P0003", "张建国"},
                                                {"P0009", tricky}};
  EXPECT_EQ(answer.Users, expected) << "the company's own users, by code";
}

TEST_F(PortalServiceTest, RequestsItCannotAnswerGetAStatusWithTheReason) {
  // One row per failure: its trace name, the SOAP action, the body, the expected status code and a
  // text the description must contain.
  const struct {
    const char* name;
    const char* action;
    QByteArray body;
    const char* code;
    const char* mentions;  // in the description
  } rows[] = {
      {"unknown method", "\"PORTAL.getAllGroups\"", PortalRequest("DS", "DEMO"), "1",
       "PORTAL.getAllGroups"},
      {"no company", "\"PORTAL.getAllUser\"", PortalRequest("DS", ""), "2", "公司"},
      {"unknown company", "\"PORTAL.getAllUser\"", PortalRequest("DS", "NOSUCH"), "3", "NOSUCH"},
      {"company that is SQL", "\"PORTAL.getAllUser\"",
       PortalRequest("DS", "DEMO' OR '1'='1"), "3", "OR"},
      {"unknown user", "\"PORTAL.getAllUser\"", PortalRequest("nobody", "DEMO"), "4", "nobody"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Answer answer = Ask(row.action, row.body);
    // A request that parses but cannot be answered still gets HTTP 200; the failure is carried
    // only in the Status element.
    EXPECT_EQ(answer.HttpStatus, 200);
    EXPECT_EQ(answer.Code, QLatin1String(row.code)) << answer.Body.toStdString();
    EXPECT_TRUE(answer.Description.contains(QString::fromUtf8(row.mentions)))
        << answer.Description.toStdString();
    // A failed request lists no Record at all.
    EXPECT_TRUE(answer.Users.isEmpty());
  }
}

TEST_F(PortalServiceTest, BodyThatIsNotXmlIsABadRequest) {
  // An empty body, plain text and unclosed XML: none of them parses, so each must give HTTP 400
  // and not a Status code.
  for (const char* body : {"", "PORTAL.getAllUser", "<Request><Access></Request>"}) {
    SCOPED_TRACE(body);
    EXPECT_EQ(Ask("\"PORTAL.getAllUser\"", body).HttpStatus, 400);
  }
}

}  // namespace
}  // namespace qm
