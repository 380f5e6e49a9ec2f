/*
 * Tests RemoteConnection against a loopback server running on its own thread. The server accepts
 * one connection at a time, reads request frames through rpc::FrameStream and answers them from a
 * Calculator object. Each test configures a connection, opens it, and then calls through the
 * application-server proxy with OleCall, OleGet and OlePut. The first request on a connection is
 * the open method carrying the server name. The server can drop a request or hang up after a set
 * number of answers, so tests cover server-side errors, refused names and ports, a vanished
 * server, unencodable values and reconnection. Later tests check loopback detection, FrameStream's
 * memory budget and a local application server.
 */
#include "platform/RemoteChannel.h"

#include "platform/RpcProtocol.h"
#include "platform/VariantWire.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qm {
namespace {

// The module object the little server below hands out.
class Calculator final : public AutomationObject {
 public:
  // Each registered method receives the argument list by reference, and the server sends the
  // changed list back alongside the return value.
  Calculator() {
    // Doubles its first argument in place and returns the old value.
    AddMethod(QStringLiteral("DoubleIt"), [](VariantList& args) {
      const Variant old = args.at(0);
      args[0] = Variant(old.ToInt() * 2);
      return old;
    });
    // The message includes non-Latin text, which the client must receive unchanged.
    AddMethod(QStringLiteral("Fail"), [](VariantList&) -> Variant {
      throw EOleException(QStringLiteral("计算失败: division by zero"));
    });
    // Memory is a read-write property kept between calls, starting at 0.
    AddProperty(
        QStringLiteral("Memory"), [this](VariantList&) { return memory_; },
        [this](const Variant& value, VariantList&) { memory_ = value; });
  }

 private:
  Variant memory_ = Variant(0);
};

// Binding port 0 on loopback lets the system pick a free port, which getsockname reads back into
// port. The listening descriptor is returned.
int ListenOnLoopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 4) != 0)
    throw rpc::ESocketError(QStringLiteral("cannot listen"));
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

// A one-connection server speaking the protocol with a Calculator. `dropAfter` requests in,
// it closes the socket without answering, as a crashed server would. With `hangUpAfter` it
// answers that many requests, closes the connection as an idle time-out does, and serves the
// next connection.
class TinyServer {
 public:
  // -1 disables each behaviour. The thread serves one connection, and a second one only when
  // hangUpAfter is positive.
  explicit TinyServer(int dropAfter = -1, int hangUpAfter = -1)
      : dropAfter_(dropAfter), hangUpAfter_(hangUpAfter) {
    listenFd_ = ListenOnLoopback(port_);
    thread_ = std::thread([this] {
      Serve();
      if (hangUpAfter_ > 0) Serve();
    });
  }
  // Shutting down the listening and client sockets wakes a thread blocked in accept or receive, so
  // join can return.
  ~TinyServer() {
    ::shutdown(listenFd_, SHUT_RDWR);
    if (clientFd_ >= 0) ::shutdown(clientFd_, SHUT_RDWR);
    thread_.join();
    ::close(listenFd_);
  }
  int Port() const { return port_; }
  int Requests() const { return requests_; }
  // Waits until the first connection was hung up.
  bool WaitForHangUp() {
    std::unique_lock lock(mutex_);
    // Gives up after 10 seconds and returns false.
    return hungUp_.wait_for(lock, std::chrono::seconds(10), [this] { return hangUps_ > 0; });
  }

 private:
  // Serves one connection until the peer closes, the stream throws, or a drop or hang-up count is
  // reached. It then closes the socket and counts one hang-up for WaitForHangUp.
  void Serve() {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    // The socket is stored so the destructor on the test thread can shut it down, which is why the
    // field is atomic.
    clientFd_ = fd;
    rpc::FrameStream stream(fd);
    try {
      int served = 0;
      while (std::optional<Variant> message = stream.Receive(10000, 10000)) {
        // requests_ counts every frame received, across both connections. Reaching dropAfter
        // closes the socket without answering, and -1 never matches.
        if (++requests_ == dropAfter_) break;
        stream.Send(Answer(rpc::ParseRequest(*message)), 10000);
        // Only the first connection hangs up: once hangUps_ is non-zero, the second Serve runs
        // until the client goes away.
        if (++served == hangUpAfter_ && hangUps_ == 0) break;
      }
    } catch (const Exception&) {
      // The test closed its side; nothing more to serve.
    }
    ::close(fd);
    std::lock_guard lock(mutex_);
    ++hangUps_;
    hungUp_.notify_all();
  }

  // An open request succeeds with a null result only for the calculator's name, and otherwise gets
  // kRefused. Any other request is an invoke, and an exception it raises becomes a kRaised error
  // carrying the message.
  std::string Answer(const rpc::Request& request) {
    if (request.Method == rpc::kOpenMethod) {
      if (VarToStr(request.Params[0]) != QLatin1String("Test.Calculator"))
        return rpc::EncodeError(request.Id, rpc::kRefused, QStringLiteral("Unknown server name"));
      return rpc::EncodeResult(request.Id, Variant::Null());
    }
    rpc::InvokeCall call = rpc::ParseInvokeParams(request.Params);
    try {
      const Variant returned = object_.Invoke(call.Name, call.Kind, call.Args);
      return rpc::EncodeResult(request.Id, rpc::InvokeResult(returned, call.Args));
    } catch (const Exception& e) {
      return rpc::EncodeError(request.Id, rpc::kRaised, e.Message());
    }
  }

  int dropAfter_;
  int hangUpAfter_;
  std::mutex mutex_;
  std::condition_variable hungUp_;
  int hangUps_ = 0;
  int listenFd_ = -1;
  std::atomic<int> clientFd_{-1};
  int port_ = 0;
  // Atomic because the server thread writes it while Requests reads it from the test thread.
  std::atomic<int> requests_{0};
  Calculator object_;
  std::thread thread_;
};

// Sets the loopback address, the given port and server name, and the same 10000 timeout figure the
// server uses.
void Configure(RemoteConnection& connection, int port, const char* name = "Test.Calculator") {
  connection.SetAddress(QStringLiteral("127.0.0.1"));
  connection.SetPort(port);
  connection.SetServerName(QString::fromUtf8(name));
  connection.SetTimeout(10000);
}

using test::ErrorOf;

TEST(RemoteConnection, CopiesBackArgumentsTheServerChanged) {
  TinyServer server;
  RemoteConnection connection;
  Configure(connection, server.Port());
  connection.Open();
  ASSERT_TRUE(connection.Connected());
  const Variant app(connection.AppServer());
  VariantList args{Variant(21)};
  // The call returns 21, the old value, and the server's doubled 42 is copied back into args. The
  // method name matches in any case.
  EXPECT_EQ(OleCallRef(app, QStringLiteral("doubleit"), args).ToInt(), 21);
  EXPECT_EQ(args[0].ToInt(), 42);
  // A narrow-string Variant is stored in Memory and read back, and SameAs checks it came back as
  // the same value.
  OlePut(app, QStringLiteral("Memory"), Variant::Narrow("\xd7\xca"));
  const Variant memory = OleGet(app, QStringLiteral("Memory"));
  EXPECT_TRUE(memory.SameAs(Variant::Narrow("\xd7\xca")));
}

TEST(RemoteConnection, RaisesTheServersErrorAndStaysUsable) {
  TinyServer server;
  RemoteConnection connection;
  Configure(connection, server.Port());
  connection.Open();
  const Variant app(connection.AppServer());
  QString kind;
  EXPECT_EQ(ErrorOf([&] { OleCall(app, QStringLiteral("Fail")); }, &kind),
            QStringLiteral("计算失败: division by zero"));
  // The server's exception arrives as EOleException with its message intact, the connection stays
  // open, and the next call works.
  EXPECT_EQ(kind, QStringLiteral("EOleException"));
  EXPECT_TRUE(connection.Connected());
  EXPECT_EQ(OleCall(app, QStringLiteral("DoubleIt"), {Variant(2)}).ToInt(), 2);
}

TEST(RemoteConnection, RefusedServerNameLeavesItClosed) {
  TinyServer server;
  RemoteConnection connection;
  Configure(connection, server.Port(), "Other.Object");
  QString kind;
  EXPECT_EQ(ErrorOf([&] { connection.Open(); }, &kind), QStringLiteral("Unknown server name"));
  EXPECT_EQ(kind, QStringLiteral("EOleException"));
  // After a refused open there is no connection, so AppServer throws EOleError.
  EXPECT_FALSE(connection.Connected());
  EXPECT_THROW(connection.AppServer(), EOleError);
}

TEST(RemoteConnection, ConnectionRefusedRaisesOleError) {
  // ListenOnLoopback picks a free port, and closing the socket right away leaves nothing listening
  // there.
  int port = 0;
  ::close(ListenOnLoopback(port));  // a port nobody listens on any more
  RemoteConnection connection;
  Configure(connection, port);
  QString kind;
  const QString message = ErrorOf([&] { connection.Open(); }, &kind);
  EXPECT_EQ(kind, QStringLiteral("EOleError"));
  // The error message names the address and port that were tried.
  EXPECT_TRUE(message.contains(QStringLiteral("127.0.0.1:%1").arg(port))) << message.toStdString();
  EXPECT_FALSE(connection.Connected());
}

TEST(RemoteConnection, ServerVanishingMidCallClosesTheConnection) {
  TinyServer server(/*dropAfter=*/2);  // answers "open", drops the first invoke
  RemoteConnection connection;
  Configure(connection, server.Port());
  connection.Open();
  const Variant app(connection.AppServer());
  QString kind;
  // The dropped invoke surfaces as EOleError and marks the connection closed.
  ErrorOf([&] { OleCall(app, QStringLiteral("DoubleIt"), {Variant(1)}); }, &kind);
  EXPECT_EQ(kind, QStringLiteral("EOleError"));
  EXPECT_FALSE(connection.Connected());
  // The proxy handed out earlier fails cleanly rather than touching a dead socket.
  EXPECT_THROW(OleCall(app, QStringLiteral("DoubleIt"), {Variant(1)}), EOleError);
}

TEST(RemoteConnection, ValueThatCannotCrossTheWireIsRefusedBeforeSending) {
  TinyServer server;
  RemoteConnection connection;
  Configure(connection, server.Port());
  connection.Open();
  const Variant app(connection.AppServer());
  const Variant object(DispatchPtr(std::make_shared<Calculator>()));
  // An array holding an object is refused on the client before sending. The server therefore saw
  // only the open request, and the connection stays usable.
  EXPECT_THROW(OleCall(app, QStringLiteral("DoubleIt"), {VarArrayOf({object})}), EOleError);
  EXPECT_EQ(server.Requests(), 1);  // only "open" went out
  EXPECT_EQ(OleCall(app, QStringLiteral("DoubleIt"), {Variant(5)}).ToInt(), 5);
}

TEST(RemoteConnection, ConnectsAgainWhenTheServerClosedItsIdleConnection) {
  TinyServer server(/*dropAfter=*/-1, /*hangUpAfter=*/2);  // "open" and one call
  RemoteConnection connection;
  Configure(connection, server.Port());
  connection.Open();
  const Variant app(connection.AppServer());
  EXPECT_EQ(OleCall(app, QStringLiteral("DoubleIt"), {Variant(3)}).ToInt(), 3);
  // Waits until the server closed the first connection after two answers. The next call then opens
  // a new connection on its own, making four requests in all.
  ASSERT_TRUE(server.WaitForHangUp());
  EXPECT_EQ(OleCall(app, QStringLiteral("DoubleIt"), {Variant(4)}).ToInt(), 4);
  EXPECT_TRUE(connection.Connected());
  EXPECT_EQ(server.Requests(), 4) << "open, call, open again, call";
}

TEST(RemoteConnection, PlainTcpIsForThisComputerOnly) {
  const struct {
    const char* host;
    bool loopback;
  } cases[] = {{"127.0.0.1", true}, {"127.8.9.10", true}, {"::1", true},
               {"localhost", true}, {"LocalHost", true},  {"192.0.2.1", false},
               {"::ffff:192.0.2.1", false}, {"server.example", false}, {"", false}};
  // The whole 127 block, ::1 and localhost in any case count as loopback. An IPv4-mapped address
  // outside 127, a host name and an empty host do not.
  for (const auto& c : cases)
    EXPECT_EQ(rpc::IsLoopbackHost(QString::fromLatin1(c.host)), c.loopback) << c.host;
  // Another computer without the authority of its certificate: nothing is even sent.
  RemoteConnection connection;
  connection.SetAddress(QStringLiteral("server.example"));
  connection.SetServerName(QStringLiteral("Test.Calculator"));
  const QString message = ErrorOf([&] { connection.Open(); });
  // The error points to the TLS CAFile setting, and Open fails without connecting.
  EXPECT_TRUE(message.contains(QLatin1String("[TLS] CAFile"))) << message.toStdString();
  EXPECT_FALSE(connection.Connected());
}

TEST(FrameStream, FramesBeyondTheSharedMemoryBudgetAreRefused) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  // 64 << 10 is 65536 bytes, drawn from only by streams that are given this budget.
  rpc::MemoryBudget budget(64 << 10);
  {
    rpc::FrameStream writer(pair[0]);
    // Only the reading stream is given the budget, so only received frames count against it.
    rpc::FrameStream small(pair[1], {}, &budget);
    writer.Send(EncodeVariant(Variant(QString(1000, QLatin1Char('x')))), 1000);
    ASSERT_TRUE(small.Receive(1000, 1000));
    EXPECT_GT(budget.Used(), 0u) << "the frame read last is held";
    // A frame bigger than what is left of the budget, sent in the background.
    std::thread sender([&] {
      try {
        // 100000 characters is far more than what remains of the 65536-byte budget, so the reader
        // refuses the frame with EWireError.
        writer.Send(EncodeVariant(Variant(QString(100000, QLatin1Char('y')))), 5000);
      } catch (const Exception&) {
        // The reader gave up on it.
      }
    });
    EXPECT_THROW(small.Receive(5000, 5000), EWireError);
    ::shutdown(pair[1], SHUT_RDWR);
    // The reader's end was shut down just before, which lets a sender blocked on a full socket
    // fail and return, so join completes.
    sender.join();
  }
  EXPECT_EQ(budget.Used(), 0u) << "a stream gives its share back as it goes";
  ::close(pair[0]);
  ::close(pair[1]);
}

TEST(RemoteConnection, LocalApplicationServerNeedsNoSocket) {
  RemoteConnection connection;
  // With no connection and no server set, AppServer throws. A server set directly is returned as
  // is and needs no connection.
  EXPECT_THROW(connection.AppServer(), EOleError);
  const DispatchPtr local = std::make_shared<Calculator>();
  connection.SetAppServer(local);
  EXPECT_FALSE(connection.Connected());
  EXPECT_EQ(connection.AppServer(), local);
}

}  // namespace
}  // namespace qm
