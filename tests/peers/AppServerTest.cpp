// The application server as its clients meet it: the real qmx-appserver over TCP on loopback,
// our own client channel, raw sockets for bad frames, an outside Python client, and the module
// library created in-process.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "platform/RemoteChannel.h"
#include "platform/RpcProtocol.h"
#include "platform/VariantWire.h"
#include "tests/peers/PeerTestSupport.h"
#include "tests/support/TestSupport.h"

namespace qm {
namespace {

using namespace peertest;

// The server name used by Connect by default, by the raw open requests and by the registry entries
// for the in-process object.
const QString kProgId = QStringLiteral("ReportCounterS.dmReportCounter");

// A package of the size the job forms send: 14 environment elements, 20 options.
Variant JobPackage(const QString& user = QStringLiteral("0001"), int mode = 2,
                   const QString& company = QStringLiteral("DEMO")) {
  Variant env = Variant::Array({ArrayBound{1, 14}});
  const Variant values[] = {Variant("EXGR05"),
                            Variant(14),
                            Variant(20),
                            Variant(company),
                            Variant(user),
                            Variant("DEMODB"),
                            Variant::FromDate(45731.5),
                            Variant("EXGR05S.Class1"),
                            Variant("R"),
                            Variant(mode),
                            Variant::FromDate(45732.25),
                            Variant(""),
                            Variant(1),
                            Variant("")};
  // values is a zero-based C array while env is one-based, hence k - 1.
  for (int k = 1; k <= 14; ++k) env[k] = values[k - 1];
  Variant captions = Variant::Array({ArrayBound{1, 20}});
  Variant options = Variant::Array({ArrayBound{1, 20}});
  for (int k = 1; k <= 20; ++k) {
    // Captions pair "条件k" with a control name padded to two digits, so k = 3 gives "cbo03".
    captions[k] = VarArrayOf({Variant(QStringLiteral("条件%1").arg(k)),
                              Variant(QStringLiteral("cbo%1").arg(k, 2, 10, QLatin1Char('0')))});
    options[k] = k % 2 ? VarArrayOf({Variant(QString::number(k)), Variant("3.全部")})
                       : Variant::Narrow("\xd7\xca\xc1\xcf");  // 资料 in GB2312
  }
  // The package is a zero-based list of the three lists, which is the shape the server's "list
  // from 0" check asks for.
  return VarArrayOf({env, captions, options});
}

// Each test gets a fresh folder with three demo users and its own running server.
class AppServerTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    InitDemo(dir_.path(), {"DS", "0001", "0002"});
    Start();
    // A ticket for 0001 is taken up front because the raw clients below send it in their open
    // requests without going through Connect.
    tickets_["0001"] = LoginTicket(server_->Port(), "0001");
  }
  void TearDown() override {
    // This also checks a server that the test itself restarted through Start, because server_ then
    // holds the new process.
    if (server_) {
      EXPECT_EQ(server_->Stop(), 0) << "the server did not stop cleanly on SIGTERM";
    }
  }

  void Start(const QStringList& extra = {}) {
    // Assigning server_ destroys any previous ServerProcess; tests that restart with new options
    // call Stop first.
    server_ = std::make_unique<ServerProcess>(dir_.path(), extra);
    ASSERT_GT(server_->Port(), 0) << "the server printed no port";
  }

  // A connection of a user logged in once per test (tickets outlive a restart of the server).
  std::unique_ptr<RemoteConnection> Connect(const QString& name = kProgId,
                                            const QString& user = QStringLiteral("0001")) {
    QString ticket;
    {
      std::lock_guard lock(ticketsMutex_);
      // Each user logs in once per test. The map is locked because the concurrent tests call
      // Connect from many threads.
      if (!tickets_.count(user)) tickets_[user] = LoginTicket(server_->Port(), user);
      ticket = tickets_[user];
    }
    return OpenAs(server_->Port(), user, ticket, name);
  }

  // Every remote call goes through the connection's AppServer dispatch object.
  static Variant Call(const RemoteConnection& c, const char* name, VariantList args = {}) {
    return OleCall(Variant(c.AppServer()), QString::fromLatin1(name), std::move(args));
  }

  QTemporaryDir dir_;
  std::unique_ptr<ServerProcess> server_;
  std::mutex ticketsMutex_;
  std::map<QString, QString> tickets_;
};

TEST_F(AppServerTest, KeepsASubmittedPackageAsSentAndExportsIt) {
  const auto client = Connect();
  const Variant package = JobPackage();
  const QString id = Call(*client, "Request1", {package, Variant("WS-07")}).ToString();
  // Accepted submissions answer an id of 8 characters; the other tests rely on this length as
  // well.
  ASSERT_EQ(id.size(), 8) << id.toStdString();
  Call(*client, "UpdateStatus1", {Variant(id), Variant("完成; "), Variant::FromDate(45733.0)});

  const QJsonObject job = ExportedJob(dir_.path(), id);
  // The stored package must be exactly our encoder's bytes for the sent value.
  EXPECT_EQ(job["packageMsgpack"].toString().toLatin1(),
            QByteArray::fromStdString(EncodeVariant(package)).toHex());
  EXPECT_EQ(job["generationMode"].toInt(), 2);
  // The run date 45732.25 is exported as 06:00, because the .25 fraction is a quarter of a day.
  EXPECT_EQ(job["runAt"].toString(), QStringLiteral("2025-03-16T06:00:00.000"));
  EXPECT_EQ(job["computer"].toString(), QStringLiteral("WS-07"));
  EXPECT_EQ(job["report"].toString(), QStringLiteral("完成; "));
  const QJsonArray exported = job["package"].toArray();
  // exported[2] is the options list and its cells are zero-based, so cells[1] is option 2, the
  // narrow one; it is exported both as decoded text and as its raw hex.
  const QJsonObject narrow = exported[2].toObject()["cells"].toArray()[1].toObject();
  EXPECT_EQ(narrow["narrow"].toString(), QStringLiteral("资料"));
  EXPECT_EQ(narrow["hex"].toString(), QStringLiteral("d7cac1cf"));
  EXPECT_EQ(exported[0].toObject()["bounds"].toArray()[0].toArray(), (QJsonArray{1, 14}));
  EXPECT_EQ(JobIds(dir_.path()), QStringList{id});
}

TEST_F(AppServerTest, OutsideClientSubmitsAndReadsBack) {
  const QString script =
      QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath(QStringLiteral("appserver_client.py"));
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"),
               {script, "--port", QString::number(server_->Port()), "--server",
                BinPath(QStringLiteral("qmx-appserver")), "--platform", dir_.path(),
                "--password-file", TestPasswordFile(dir_.path())});
  ASSERT_TRUE(python.waitForFinished(kWaitMs));
  const QByteArray out = python.readAllStandardOutput() + python.readAllStandardError();
  EXPECT_EQ(python.exitCode(), 0) << out.toStdString();
  EXPECT_TRUE(out.startsWith("ok ")) << out.toStdString();
}

TEST_F(AppServerTest, PackageThatCannotBeAJobAnswersErrorWithTheReason) {
  Variant noModule = JobPackage();
  // Element 1 is the module name; blank text leaves the package with no module. Element 10 is the
  // generation mode.
  noModule[0][1] = Variant("  ");
  Variant badMode = JobPackage();
  badMode[0][10] = Variant(7);
  const struct {
    const char* name;
    Variant package;
    const char* reason;
  } rows[] = {
      {"a plain text", Variant("job"), "list from 0"},
      {"an empty list", VarArrayOf({}), "list from 0"},
      {"no environment list", VarArrayOf({Variant(1), Variant(2)}), "environment"},
      {"no module", noModule, "names no module"},
      {"generation mode 7", badMode, "generation mode 7"},
  };
  const auto client = Connect();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A refused package answers the text "ERROR" rather than throwing, and ErrorDescript is read
    // on the same connection right after it to get the reason.
    EXPECT_EQ(Call(*client, "Request", {row.package}).ToString(), QStringLiteral("ERROR"));
    const QString why = Call(*client, "ErrorDescript").ToString();
    EXPECT_TRUE(why.contains(QLatin1String(row.reason))) << why.toStdString();
  }
  // None of the refused packages left a job behind.
  EXPECT_TRUE(JobIds(dir_.path()).isEmpty());
  // Unlike Request, an unknown job id or an unknown method raises an error across the connection.
  EXPECT_THROW(Call(*client, "UpdateStatus1", {Variant("00000099"), Variant(""), Variant(0.0)}),
               EOleException);
  EXPECT_THROW(Call(*client, "NoSuchMethod"), EOleException);
  // SQLType answering 3 serves in these tests as proof that a connection still works.
  EXPECT_EQ(Call(*client, "SQLType").ToInt(), 3);
}

TEST_F(AppServerTest, GetPowerAnswersTheRightsOfTheUser) {
  const struct {
    const char* user;
    const char* program;
    const char* fields;
    const char* text;
    const char* limit;
    QStringList items;
  } rows[] = {
      {"DS", "exgr05", "DS,exgr05,DEMODB,YYYYYYYY", "ALL", "", {}},
      {"0002", "exgr05", "0002,exgr05,DEMODB,YNNNNNYN", "VIEW", "DEPT", {"D01", "D02"}},
      {"DS", "exgr06", "DS,exgr06,DEMODB,NNNNNNNN", "", "", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.user) + " " + row.program);
    const auto client = Connect(kProgId, row.user);
    // The request list is database, user, program and an empty fourth element.
    const Variant answer =
        Call(*client, "GetPower",
             {VarArrayOf({Variant("DEMODB"), Variant(row.user), Variant(row.program),
                          Variant("")})});
    // The answer runs up to index 5. The item list at [5] holds its count at [0] and its items
    // from [1], so the expected items are compared at i + 1.
    ASSERT_EQ(answer.Bound(1).High, 5);
    EXPECT_EQ(answer[1].ToString(), QString::fromUtf8(row.fields));
    EXPECT_EQ(answer[3].ToString(), QString::fromUtf8(row.text));
    EXPECT_EQ(answer[4].ToString(), QString::fromUtf8(row.limit));
    const Variant& items = answer[5];
    ASSERT_EQ(items[0].ToInt(), row.items.size());
    for (int i = 0; i < row.items.size(); ++i) EXPECT_EQ(items[i + 1].ToString(), row.items[i]);
  }
}

TEST_F(AppServerTest, SchemeTableOperationsAndProviderRows) {
  const auto client = Connect();
  const Variant name = Variant::Narrow("\xb7\xbd\xb0\xb8\x31");  // 方案1 in GB2312
  const Variant renamed = Variant::Narrow("\xb7\xbd\xb0\xb8\x32");
  const auto scheme = [&](const Variant& n, const char* values, bool replace) {
    return VarArrayOf({n, Variant("0001"), Variant("20250315"), Variant("EXGR05"),
                       Variant("cbo01.itemindex;"), Variant(values), Variant(replace)});
  };
  const auto key = [](const Variant& n) {
    return VarArrayOf({n, Variant("0001"), Variant("EXGR05")});
  };
  const auto rows = [&] {
    Call(*client, "LoadTable", {VarArrayOf({Variant("0001"), Variant("EXGR05")})});
    return Call(*client, "GetProviderRows", {Variant("pvdConSave")});
  };

  // Saving under a name already taken answers a message unless the replace flag is set; with the
  // flag, the row is overwritten, which is why 3\r\n and not 1\r\n is loaded later.
  EXPECT_EQ(Call(*client, "InsertConTable", {scheme(name, "1\r\n", false)}).ToString(), "");
  EXPECT_NE(Call(*client, "InsertConTable", {scheme(name, "2\r\n", false)}).ToString(), "");
  EXPECT_EQ(Call(*client, "InsertConTable", {scheme(name, "3\r\n", true)}).ToString(), "");
  EXPECT_EQ(Call(*client, "InsertConTable", {scheme(Variant("A"), "4\r\n", false)}).ToString(),
            "");
  Variant loaded = rows();
  // Two rows remain, the replaced scheme and "A"; the first assertions read the replaced one at
  // index 1.
  ASSERT_EQ(loaded.CellCount(), 2);
  EXPECT_TRUE(loaded[1][0].SameAs(name));  // narrow text stays narrow
  EXPECT_EQ(loaded[1][4].ToString(), QStringLiteral("3\r\n"));
  EXPECT_EQ(loaded[1][5].ToString(), QStringLiteral("20250315"));
  EXPECT_EQ(Call(*client, "GetProviderFields", {Variant("pvdConSave")})[3].ToString(),
            QStringLiteral("SCONDITION"));

  // A rename onto the existing "A" is refused. Deleting "A" twice fails the second time because
  // the row is gone.
  EXPECT_NE(Call(*client, "ChangeConName", {key(name), key(Variant("A"))}).ToString(), "");
  EXPECT_EQ(Call(*client, "ChangeConName", {key(name), key(renamed)}).ToString(), "");
  EXPECT_EQ(Call(*client, "DeleteConTable", {key(Variant("A"))}).ToString(), "");
  EXPECT_NE(Call(*client, "DeleteConTable", {key(Variant("A"))}).ToString(), "");
  loaded = rows();
  ASSERT_EQ(loaded.CellCount(), 1);
  EXPECT_TRUE(loaded[0][0].SameAs(renamed));
  // Only the pvdConSave provider is served; any other name raises an error.
  EXPECT_THROW(Call(*client, "GetProviderRows", {Variant("pvdOther")}), EOleException);
}

// A connection serves the schemes of the user it was opened for, whatever user a request
// names; an object created in-process, the first user a scheme request names.
TEST_F(AppServerTest, SchemesAreTheirOwnersAlone) {
  const auto scheme = [](const char* user, const char* name) {
    return VarArrayOf({Variant(name), Variant(user), Variant("20250315"), Variant("EXGR05"),
                       Variant("ed04.text;"), Variant("x\r\n"), Variant(false)});
  };
  const auto key = [](const char* user, const char* name, const char* program = "EXGR05") {
    return VarArrayOf({Variant(name), Variant(user), Variant(program)});
  };
  const auto ds = Connect(kProgId, "DS");
  const auto other = Connect(kProgId, "0002");
  // 0002 saves the scheme that DS's refused requests below try to touch.
  EXPECT_EQ(Call(*other, "InsertConTable", {scheme("0002", "月报")}).ToString(), "");

  const struct {
    const char* what;
    const char* method;
    VariantList args;
  } refused[] = {
      {"saving as another user", "InsertConTable", {scheme("0002", "他人")}},
      {"deleting another user's", "DeleteConTable", {key("0002", "月报")}},
      {"renaming another user's", "ChangeConName", {key("0002", "月报"), key("0002", "改")}},
      {"renaming into another user", "ChangeConName", {key("DS", "月报"), key("0002", "改")}},
      {"renaming into another program", "ChangeConName",
       {key("DS", "月报"), key("DS", "改", "EXGR06")}},
  };
  // These refusals answer a message, whereas loading another user's table raises an error.
  for (const auto& row : refused) {
    SCOPED_TRACE(row.what);
    EXPECT_NE(Call(*ds, row.method, row.args).ToString(), "");
  }
  EXPECT_THROW(Call(*ds, "LoadTable", {VarArrayOf({Variant("0002"), Variant("EXGR05")})}),
               EOleException);
  // Names are unique per user, so DS can save a name that 0002 already uses.
  EXPECT_EQ(Call(*ds, "InsertConTable", {scheme("DS", "月报")}).ToString(), "")
      << "the same name for another user";
  EXPECT_THROW(Call(*ds, "BindUser", {Variant("0002")}), EOleException)
      << "the user is named at the opening only";

  // 0002's table shows that none of DS's requests changed or added anything.
  Call(*other, "LoadTable", {VarArrayOf({Variant("0002"), Variant("EXGR05")})});
  const Variant rows = Call(*other, "GetProviderRows", {Variant("pvdConSave")});
  ASSERT_EQ(rows.CellCount(), 1) << "nothing of DS's, nothing changed by DS's requests";
  EXPECT_EQ(rows[0][0].ToString(), QStringLiteral("月报"));

  // An object created in-process belongs to the first user it serves.
  const test::ScopedRegistry registry(
      QStringLiteral("REGEDIT4\n[HKEY_CLASSES_ROOT\\%1]\n\"Library\"=\"%2\"\n"
                     "\"Factory\"=\"CreateReportCounterS\"\n")
          .arg(kProgId, BinPath(QStringLiteral("ReportCounterS.so"))));
  // The registry names the library and factory, and QMX_SERVER_PLATFORM points the object at this
  // test's server folder.
  const test::ScopedEnv folder("QMX_SERVER_PLATFORM", dir_.path());
  const Variant unnamed(CreateOleObject(kProgId));
  // This first scheme request names DS, so the object belongs to DS from here on and refuses to
  // delete 0002's scheme.
  OleCall(unnamed, "LoadTable", {VarArrayOf({Variant("DS"), Variant("EXGR05")})});
  EXPECT_NE(OleCall(unnamed, "DeleteConTable", {key("0002", "月报")}).ToString(), "");
}

TEST_F(AppServerTest, UnknownServerNameIsRefused) {
  QString message;
  try {
    Connect(QStringLiteral("Other.Module"));
  } catch (const EOleException& e) {
    message = e.Message();
  }
  EXPECT_EQ(message, QStringLiteral("Unknown server name Other.Module"));
}

// A socket that speaks raw bytes to the server.
class RawClient {
 public:
  explicit RawClient(int port)
      : fd_(rpc::ConnectTcp(QStringLiteral("127.0.0.1"), port, kWaitMs)), stream_(fd_) {}
  // Closing the socket is what lets the server see the client go.
  ~RawClient() { ::close(fd_); }
  void Send(const std::string& bytes) { stream_.Send(bytes, kWaitMs); }
  // The next message of the server; empty when it closed.
  std::optional<Variant> Receive() { return stream_.Receive(kWaitMs, kWaitMs); }
  // The messages the server sent until it closed; false when it did not close in time.
  bool ReadUntilClosed(std::vector<Variant>& messages) {
    // Receive answers empty when the server closes. A socket error other than a timeout also
    // counts as closed; only a timeout returns false.
    try {
      while (std::optional<Variant> m = Receive()) messages.push_back(*m);
      return true;
    } catch (const rpc::ESocketError& e) {
      return !e.Message().contains(QLatin1String("timed out"));
    }
  }

 private:
  int fd_;
  rpc::FrameStream stream_;
};

// The bytes of a literal, zero bytes included.
template <std::size_t N>
std::string Bytes(const char (&literal)[N]) {
  // The length drops only the literal's closing zero byte, so zero bytes inside are kept:
  // Bytes("\x00") is one byte long.
  return std::string(literal, N - 1);
}

TEST_F(AppServerTest, BadFramesCloseOnlyTheirOwnConnection) {
  // 10 << 20 is 10,485,760 bytes; the last row sends two such binaries, so its frame is over 20
  // MiB.
  const std::string tenMiB(std::size_t{10} << 20, 'x');
  const struct {
    const char* name;
    std::string bytes;
  } rows[] = {
      {"reserved byte", Bytes("\xc1")},
      {"list that is not a request", Bytes("\x93\x01\x02\x03")},
      {"map", Bytes("\x81\x01\x02")},
      {"notification", Bytes("\x93\x02\xa4open\x90")},
      {"negative id", Bytes("\x94\x00\xff\xa4open\x90")},
      {"text beyond the size limit", Bytes("\xc6\x01\x00\x00\x01")},
      {"list beyond the length limit", Bytes("\xdd\x00\x20\x00\x00")},
      {"nesting beyond the depth limit", std::string(70, '\x91') + Bytes("\x00")},
      {"frame beyond the frame limit",  // [10 MiB bin, 10 MiB bin]
       Bytes("\x92\xc6\x00\xa0\x00\x00") + tenMiB + Bytes("\xc6\x00\xa0\x00\x00") + tenMiB},
  };
  // The healthy connection is opened before the bad frames and is probed after each one, so a bad
  // frame must not disturb other clients.
  const auto healthy = Connect();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets a fresh socket, because the server is expected to close each one after its bad
    // frame.
    RawClient raw(server_->Port());
    raw.Send(row.bytes);
    std::vector<Variant> answers;
    ASSERT_TRUE(raw.ReadUntilClosed(answers));
    // The server is expected to send one notice with the protocol error code before it closes, and
    // nothing else.
    ASSERT_EQ(answers.size(), 1u);
    const rpc::Response notice = rpc::ParseResponse(answers[0]);
    EXPECT_EQ(notice.Id, rpc::kNoticeId);
    EXPECT_EQ(notice.Code, rpc::kProtocolError);
    EXPECT_EQ(Call(*healthy, "SQLType").ToInt(), 3);
  }
}

// Another client may encode a value in a longer form than ours; the job keeps the package in
// the bytes it came in, here with its list of three as an array 16 instead of a fixarray.
TEST_F(AppServerTest, KeepsThePackageInTheBytesItCameIn) {
  const std::string ours = EncodeVariant(JobPackage());
  ASSERT_EQ(ours[0], '\x93');
  const std::string package = Bytes("\xdc\x00\x03") + ours.substr(1);
  ASSERT_EQ(EncodeVariant(DecodeVariant(package)), ours) << "the same value, other bytes";

  RawClient raw(server_->Port());
  raw.Send(rpc::EncodeRequest(
      1, rpc::kOpenMethod, VarArrayOf({Variant(kProgId), Variant("0001"), Variant(tickets_["0001"])})));
  // [0, 2, "invoke", ["Request", 0, [package]]]
  raw.Send(Bytes("\x94\x00\x02\xa6invoke\x93\xa7Request\x00\x91") + package);
  // The first message answers the open request (id 1); the second answers the hand-built Request
  // (id 2).
  ASSERT_TRUE(raw.Receive());
  const std::optional<Variant> answer = raw.Receive();
  ASSERT_TRUE(answer);
  const rpc::Response response = rpc::ParseResponse(*answer);
  ASSERT_FALSE(response.Failed) << response.Message.toStdString();
  const QString id = VarToStr(response.Result[0]);
  // The job keeps the longer bytes as received instead of the re-encoded ones.
  EXPECT_EQ(ExportedJob(dir_.path(), id)["packageMsgpack"].toString().toLatin1(),
            QByteArray::fromStdString(package).toHex());
  // Our own client's packages, and the module object's other callers, are unchanged.
  const auto client = Connect();
  const QString next = Call(*client, "Request", {JobPackage()}).ToString();
  EXPECT_EQ(ExportedJob(dir_.path(), next)["packageMsgpack"].toString().toLatin1(),
            QByteArray::fromStdString(ours).toHex());
}

TEST_F(AppServerTest, ClientLeavingMidFrameLosesNothingElse) {
  const auto healthy = Connect();
  const QString before = Call(*healthy, "Request", {JobPackage()}).ToString();
  {
    RawClient raw(server_->Port());
    raw.Send(rpc::EncodeRequest(
        1, rpc::kOpenMethod, VarArrayOf({Variant(kProgId), Variant("0001"), Variant(tickets_["0001"])})));
    const std::string submit = rpc::EncodeRequest(
        2, rpc::kInvokeMethod, rpc::InvokeParams("Request", InvokeKind::Method, {JobPackage()}));
    // Only half of a whole request is sent, and the socket closes at the end of the block.
    raw.Send(submit.substr(0, submit.size() / 2));
  }  // closed here, half a frame sent
  const QString after = Call(*healthy, "Request", {JobPackage()}).ToString();
  // Only the two complete submissions are stored, in this order.
  EXPECT_EQ(JobIds(dir_.path()), (QStringList{before, after}));
}

TEST_F(AppServerTest, RefusesConnectionsBeyondTheLimitWithAReason) {
  server_->Stop();
  // The restart frees the fixture's server for a connection limit of two; the third Connect must
  // be refused with a reason containing "busy".
  Start({"--max-connections", "2"});
  const auto first = Connect();
  const auto second = Connect();
  QString message;
  try {
    Connect();
  } catch (const EOleException& e) {
    message = e.Message();
  }
  EXPECT_TRUE(message.contains(QLatin1String("busy"))) << message.toStdString();
  EXPECT_EQ(Call(*first, "SQLType").ToInt(), 3);
  EXPECT_EQ(Call(*second, "SQLType").ToInt(), 3);
}

TEST_F(AppServerTest, HundredConcurrentClientsAreServedOrRefusedCleanly) {
  server_->Stop();
  // The healthy connection holds one of the 20 slots throughout, so some of the 100 clients are
  // expected to be refused.
  Start({"--max-connections", "20"});
  const auto healthy = Connect();
  std::mutex mutex;
  QStringList acknowledged, failures;
  std::atomic<int> refused{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < 100; ++i)
    clients.emplace_back([&] {
      try {
        const auto client = Connect();
        const QString id = Call(*client, "Request", {JobPackage()}).ToString();
        std::lock_guard lock(mutex);
        (id.size() == 8 ? acknowledged : failures) << id;
      } catch (const EOleException& e) {
        if (e.Message().contains(QLatin1String("busy")))
          ++refused;
        else {
          std::lock_guard lock(mutex);
          failures << e.Message();
        }
      } catch (const Exception& e) {
        std::lock_guard lock(mutex);
        failures << e.Message();
      }
    });
  for (std::thread& t : clients) t.join();
  EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
  // Every client is either acknowledged or refused as busy, and at least one gets through.
  EXPECT_EQ(acknowledged.size() + refused, 100);
  EXPECT_FALSE(acknowledged.isEmpty());
  EXPECT_EQ(Call(*healthy, "SQLType").ToInt(), 3);
  const QStringList stored = JobIds(dir_.path());
  for (const QString& id : acknowledged) EXPECT_TRUE(stored.contains(id)) << id.toStdString();
  // The stored jobs are exactly the acknowledged ones, so no refused client left a job.
  EXPECT_EQ(stored.size(), acknowledged.size());
}

TEST_F(AppServerTest, AcknowledgedJobSurvivesAKilledServer) {
  QString id;
  {
    const auto client = Connect();
    id = Call(*client, "Request", {JobPackage()}).ToString();
    // The server is killed before the client connection is destroyed; the acknowledged job must
    // already be in the database.
    server_->Kill();
  }
  server_.reset();
  // JobIds reads the database without the server, which is down here.
  EXPECT_EQ(JobIds(dir_.path()), QStringList{id});
  Start();
  const auto client = Connect();
  const QString next = Call(*client, "Request", {JobPackage()}).ToString();
  // The ids compare as text, so the new server's next id must sort after the one given before the
  // kill.
  EXPECT_GT(next, id);
  EXPECT_EQ(ExportedJob(dir_.path(), id)["module"].toString(), QStringLiteral("EXGR05"));
}

// A backup taken while clients keep submitting holds every job acknowledged before it began,
// and nothing that was not acknowledged; the copy is a database the server's commands read.
TEST_F(AppServerTest, ABackupDuringABurstOfSubmissionsRestoresEveryAcknowledgedJob) {
  if (qEnvironmentVariableIsSet("QMX_APPSERVER_DATABASE"))
    GTEST_SKIP() << "the online backup copies the SQLite file; PostgreSQL's data goes by pg_dump";
  std::mutex mutex;
  std::condition_variable progress;
  QStringList acknowledged, failures;
  std::atomic<bool> stop{false};
  std::vector<std::thread> clients;
  for (int c = 0; c < 4; ++c)
    clients.emplace_back([&] {
      try {
        const auto client = Connect();
        while (!stop) {
          const QString id = Call(*client, "Request", {JobPackage()}).ToString();
          std::lock_guard lock(mutex);
          acknowledged << id;
          progress.notify_all();
        }
      } catch (const Exception& e) {
        std::lock_guard lock(mutex);
        failures << e.Message();
        progress.notify_all();
      }
    });
  QStringList before;
  {
    std::unique_lock lock(mutex);
    // Waits up to kWaitMs for at least 40 acknowledged jobs or the first failure; before holds
    // what was acknowledged before the backup starts.
    progress.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                      [&] { return acknowledged.size() >= 40 || !failures.isEmpty(); });
    before = acknowledged;
  }
  QTemporaryDir restoreFolder;
  const QString copy = restoreFolder.filePath(QStringLiteral("qmx-appserver.db"));
  int exitCode = -1;
  // The backup runs while the four clients keep submitting; they stop only after it has finished.
  ServerCommand({"backup", copy, "--platform", dir_.path()}, &exitCode);
  EXPECT_EQ(exitCode, 0);
  stop = true;
  for (std::thread& t : clients) t.join();
  ASSERT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
  ASSERT_GE(before.size(), 40);

  const QStringList restored = JobIds(restoreFolder.path());
  // Jobs acknowledged during the backup may or may not be in the copy, but every job in the copy
  // must have been acknowledged.
  for (const QString& id : before) EXPECT_TRUE(restored.contains(id)) << id.toStdString();
  for (const QString& id : restored) EXPECT_TRUE(acknowledged.contains(id)) << id.toStdString();
  // Reading a job back from the copy shows that it is a database the server's commands can read.
  EXPECT_EQ(ExportedJob(restoreFolder.path(), before.back())["user"].toString(), "0001");
  ServerCommand({"backup", copy, "--platform", dir_.path()}, &exitCode);
  EXPECT_EQ(exitCode, 1) << "an existing file is never overwritten";
}

TEST(AppServerConfiguration, WithoutListenOptionUsesThePortOfTheServerConfiguration) {
  QTemporaryDir folder;
  const int port = test::FreeLoopbackPort();
  ASSERT_GT(port, 0);
  test::WriteFile(folder.filePath(QStringLiteral("CorvaneS.ini")),
                  QStringLiteral("[DBPasswordCtrl]\nServerPort=%1\n").arg(port).toUtf8());
  // Clearing QMX_SERVER_PLATFORM leaves the registry's ServerPath to name the folder whose
  // configuration gives the port.
  const test::ScopedEnv noOverride("QMX_SERVER_PLATFORM", QString());
  const test::ScopedRegistry registry(
      QStringLiteral("REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\QMX\\Corvane]\n"
                     "\"ServerPath\"=\"%1\"\n")
          .arg(folder.path()));
  ServerProcess server(folder.path(), {QStringLiteral("--no-runner")}, true);
  EXPECT_EQ(server.Port(), port);
  EXPECT_EQ(server.Stop(), 0);
}

TEST(ReportCounterSInProcess, CreatedThroughTheRegistryUsesTheServersDatabase) {
  QTemporaryDir folder;
  const test::ScopedEnv noOverride("QMX_SERVER_PLATFORM", QString());
  const test::ScopedRegistry registry(
      QStringLiteral("REGEDIT4\n[HKEY_CLASSES_ROOT\\%1]\n\"Library\"=\"%2\"\n"
                     "\"Factory\"=\"CreateReportCounterS\"\n"
                     "[HKEY_LOCAL_MACHINE\\Software\\QMX\\Corvane]\n\"ServerPath\"=\"%3\"\n")
          .arg(kProgId, BinPath(QStringLiteral("ReportCounterS.so")), folder.path()));
  // With no folder override, the registry's ServerPath decides the database, so the job appears in
  // that folder.
  const Variant app(CreateOleObject(kProgId));
  const QString id = OleCall(app, QStringLiteral("Request"), {JobPackage()}).ToString();
  EXPECT_EQ(JobIds(folder.path()), QStringList{id});
  // An error raised inside the library is caught here by its class.
  EXPECT_THROW(OleCall(app, QStringLiteral("UpdateStatus1"),
                       {Variant("99999999"), Variant(""), Variant(0.0)}),
               EOleException);
}

}  // namespace
}  // namespace qm
