#include "peers/appserver/Server.h"

#include "peers/appserver/ModuleSession.h"
#include "platform/RpcProtocol.h"

#include <QMutex>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <list>
#include <thread>

namespace qm::appserver {

namespace {

constexpr int kSendTimeoutMs = 30000;
constexpr int kRefusalWaitMs = 2000;   // for a refused client's first request
constexpr int kLingerMs = 1000;        // for a closing client to read our last answer
constexpr int kMaxRefusing = 16;       // refusals answered at once; beyond, plain close
constexpr int kBacklog = 128;

QString PeerName(const sockaddr_storage& address) {
  char host[NI_MAXHOST] = "?";
  char port[NI_MAXSERV] = "?";
  ::getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof address, host, sizeof host,
                port, sizeof port, NI_NUMERICHOST | NI_NUMERICSERV);
  return QStringLiteral("%1:%2").arg(QString::fromLatin1(host), QString::fromLatin1(port));
}

// Lets the client read what was sent last before the socket goes: no more writes, then the
// rest of its input is read and dropped until it closes or the time is up.
void Linger(int fd) {
  ::shutdown(fd, SHUT_WR);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLingerMs);
  char sink[16384];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return;
    const ssize_t n = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
  }
}

void SendLast(int fd, const std::string& frame) {
  try {
    rpc::FrameStream(fd).Send(frame, kLingerMs);
  } catch (const Exception&) {
    return;  // the client is gone already
  }
  Linger(fd);
}

}  // namespace

void Log(const QString& line) {
  static QMutex mutex;
  const QByteArray text = (QStringLiteral("qmx-appserver: ") + line + QLatin1Char('\n')).toUtf8();
  QMutexLocker lock(&mutex);
  std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stderr);
  std::fflush(stderr);
}

class Server::Impl {
 public:
  explicit Impl(ServerOptions options) : options_(std::move(options)) {}
  ~Impl() {
    StopAll();
    if (listenFd_ >= 0) ::close(listenFd_);
  }

  int Listen();
  void Run(int stopFd);

 private:
  struct Connection {
    int fd = -1;
    QString peer;
    bool refused = false;
    std::thread thread;
    std::atomic<bool> finished{false};
  };

  void Accept();
  void Serve(Connection& connection);
  void ServeFrames(Connection& connection, ModuleSession& session);
  void Refuse(Connection& connection);
  void Finish(Connection& connection);
  int Count(bool refused);
  void Reap();
  void StopAll();

  ServerOptions options_;
  int listenFd_ = -1;
  QMutex mutex_;  // guards connections_ and every Connection::fd
  std::list<Connection> connections_;
};

int Server::Impl::Listen() {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const QByteArray host = options_.Host.toUtf8();
  const QByteArray port = QByteArray::number(options_.Port);
  if (const int rc = ::getaddrinfo(host.constData(), port.constData(), &hints, &found))
    throw EFileError(QStringLiteral("Cannot resolve %1: %2")
                         .arg(options_.Host, QString::fromLocal8Bit(::gai_strerror(rc))));
  QString error;
  for (const addrinfo* ai = found; ai && listenFd_ < 0; ai = ai->ai_next) {
    const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    const int on = 1;
    if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (fd >= 0 && ::bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && ::listen(fd, kBacklog) == 0) {
      listenFd_ = fd;
    } else {
      error = QString::fromLocal8Bit(std::strerror(errno));
      if (fd >= 0) ::close(fd);
    }
  }
  ::freeaddrinfo(found);
  if (listenFd_ < 0)
    throw EFileError(QStringLiteral("Cannot listen on %1:%2: %3")
                         .arg(options_.Host).arg(options_.Port).arg(error));
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &length);
  const QString name = PeerName(bound);
  return name.section(QLatin1Char(':'), -1).toInt();
}

void Server::Impl::Run(int stopFd) {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopFd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      Log(QStringLiteral("poll failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
      break;
    }
    if (fds[1].revents) break;
    if (fds[0].revents & POLLIN) Accept();
    Reap();
  }
  Log(QStringLiteral("stopping"));
  StopAll();
}

void Server::Impl::Accept() {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&address), &length,
                           SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return;  // the client gave up already, or descriptors ran out for a moment
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  const bool full = Count(false) >= options_.MaxConnections;
  if (full && Count(true) >= kMaxRefusing) {
    ::close(fd);
    return;
  }
  QMutexLocker lock(&mutex_);
  Connection& c = connections_.emplace_back();
  c.fd = fd;
  c.peer = PeerName(address);
  c.refused = full;
  c.thread = std::thread([this, &c] { c.refused ? Refuse(c) : Serve(c); });
}

int Server::Impl::Count(bool refused) {
  QMutexLocker lock(&mutex_);
  int count = 0;
  for (const Connection& c : connections_)
    if (!c.finished && c.refused == refused) ++count;
  return count;
}

void Server::Impl::Serve(Connection& connection) {
  Log(QStringLiteral("%1 connected").arg(connection.peer));
  {
    ModuleSession session(options_.PlatformFolder);
    ServeFrames(connection, session);
  }
  Log(QStringLiteral("%1 closed").arg(connection.peer));
  Finish(connection);
}

void Server::Impl::ServeFrames(Connection& connection, ModuleSession& session) {
  rpc::FrameStream stream(connection.fd, options_.Limits);
  for (;;) {
    std::string answer;
    try {
      const std::optional<Variant> message = stream.Receive(-1, options_.FrameStallMs);
      if (!message) return;
      answer = session.Handle(rpc::ParseRequest(*message));
    } catch (const EWireError& e) {
      Log(QStringLiteral("%1: %2").arg(connection.peer, e.Message()));
      SendLast(connection.fd, rpc::EncodeError(rpc::kNoticeId, rpc::kProtocolError, e.Message()));
      return;
    } catch (const rpc::ESocketError& e) {
      Log(QStringLiteral("%1: %2").arg(connection.peer, e.Message()));
      return;
    }
    try {
      stream.Send(answer, kSendTimeoutMs);
    } catch (const rpc::ESocketError& e) {
      Log(QStringLiteral("%1: %2").arg(connection.peer, e.Message()));
      return;
    }
  }
}

// Answers the first request of a connection beyond the limit, so that its client learns why.
void Server::Impl::Refuse(Connection& connection) {
  int id = rpc::kNoticeId;
  try {
    rpc::FrameStream stream(connection.fd, options_.Limits);
    if (std::optional<Variant> message = stream.Receive(kRefusalWaitMs, kRefusalWaitMs))
      id = rpc::ParseRequest(*message).Id;
  } catch (const Exception&) {
    // Nothing usable came: the notice below still explains the close.
  }
  const QString why = QStringLiteral("The application server is busy: it serves at most %1 "
                                     "connections").arg(options_.MaxConnections);
  SendLast(connection.fd, rpc::EncodeError(id, rpc::kBusy, why));
  Log(QStringLiteral("%1 refused: at the connection limit").arg(connection.peer));
  Finish(connection);
}

void Server::Impl::Finish(Connection& connection) {
  QMutexLocker lock(&mutex_);
  ::close(connection.fd);
  connection.fd = -1;
  connection.finished = true;
}

void Server::Impl::Reap() {
  QMutexLocker lock(&mutex_);
  for (auto it = connections_.begin(); it != connections_.end();) {
    if (!it->finished) {
      ++it;
      continue;
    }
    it->thread.join();  // it has nothing left to do but return
    it = connections_.erase(it);
  }
}

void Server::Impl::StopAll() {
  {
    QMutexLocker lock(&mutex_);
    for (Connection& c : connections_)
      if (c.fd >= 0) ::shutdown(c.fd, SHUT_RDWR);
  }
  for (Connection& c : connections_)
    if (c.thread.joinable()) c.thread.join();
  connections_.clear();
}

Server::Server(ServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Server::~Server() = default;

int Server::Listen() { return impl_->Listen(); }

void Server::Run(int stopFd) { impl_->Run(stopFd); }

}  // namespace qm::appserver
