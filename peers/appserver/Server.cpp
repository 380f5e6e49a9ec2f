#include "peers/appserver/Server.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QMutex>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <list>
#include <system_error>
#include <thread>
#include <vector>

#include "peers/appserver/ModuleSession.h"
#include "platform/RpcProtocol.h"
#include "platform/Tls.h"

namespace qm::appserver {

namespace {

constexpr int kSendTimeoutMs = 30000;
constexpr int kLingerMs = 1000;           // for a closing client to read our last answer
constexpr std::size_t kMaxClosing = 256;  // refused sockets waiting for their client to go
constexpr int kBacklog = 128;
// After accept failed for want of descriptors or memory, the listener rests this long instead
// of spinning on a connection it cannot take.
constexpr int kAcceptPauseMs = 200;
// TCP keep-alive: a peer silent this long is probed, and given up after the probes fail, so
// that half-open sockets do not hold their place until the idle time-out.
constexpr int kKeepIdleS = 60, kKeepIntervalS = 10, kKeepCount = 5;

void KeepAlive(int fd) {
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepIdleS, sizeof kKeepIdleS);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepIntervalS, sizeof kKeepIntervalS);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &kKeepCount, sizeof kKeepCount);
}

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
                          deadline - std::chrono::steady_clock::now())
                          .count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return;
    const ssize_t n = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
  }
}

// Reads what is waiting; false once the peer hung up or failed.
bool DrainSome(int fd) {
  char sink[4096];
  const ssize_t n = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
  return n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR));
}

void SendLast(int fd, rpc::FrameStream& stream, const std::string& frame) {
  try {
    stream.Send(frame, kLingerMs);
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
  explicit Impl(ServerOptions options)
      : options_(std::move(options)), budget_(options_.MemoryBudgetBytes) {}
  ~Impl() {
    StopAll();
    if (listenFd_ >= 0) ::close(listenFd_);
    for (const Closing& c : closing_) ::close(c.fd);
  }

  int Listen();
  void Run(int stopFd);

 private:
  struct Connection {
    int fd = -1;
    QString peer;
    std::thread thread;
    std::atomic<bool> finished{false};
  };
  struct Closing {
    int fd;
    std::chrono::steady_clock::time_point deadline;
  };

  bool Accept();  // false when the listener should rest
  void Serve(Connection& connection);
  void ServeFrames(Connection& connection, rpc::FrameStream& stream, ModuleSession& session);
  // Tells a connection why it is closed (the connection limit unless `reason` says more).
  void Refuse(int fd, const QString& peer, const QString& reason = {});
  void DrainClosing(const std::vector<pollfd>& ready);
  int PollTimeout() const;
  void Finish(Connection& connection);
  int Serving();
  void Reap();
  void StopAll();

  ServerOptions options_;
  rpc::MemoryBudget budget_;
  int listenFd_ = -1;
  QMutex mutex_;  // guards connections_ and every Connection::fd
  std::list<Connection> connections_;
  std::vector<Closing> closing_;  // touched by the accepting thread only
  bool starving_ = false;         // accept lacks descriptors or memory (accepting thread)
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
                         .arg(options_.Host)
                         .arg(options_.Port)
                         .arg(error));
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &length);
  const QString name = PeerName(bound);
  return name.section(QLatin1Char(':'), -1).toInt();
}

void Server::Impl::Run(int stopFd) {
  std::chrono::steady_clock::time_point resting{};
  for (;;) {
    const bool rest = std::chrono::steady_clock::now() < resting;
    // While resting the listener is not watched: its waiting clients stay in the backlog.
    std::vector<pollfd> fds = {{rest ? -1 : listenFd_, POLLIN, 0}, {stopFd, POLLIN, 0}};
    for (const Closing& c : closing_) fds.push_back({c.fd, POLLIN, 0});
    int timeout = PollTimeout();
    if (rest) timeout = timeout < 0 ? kAcceptPauseMs : std::min(timeout, kAcceptPauseMs);
    if (::poll(fds.data(), fds.size(), timeout) < 0) {
      if (errno == EINTR) continue;
      Log(QStringLiteral("poll failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
      break;
    }
    if (fds[1].revents) break;
    if ((fds[0].revents & POLLIN) && !Accept())
      resting = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAcceptPauseMs);
    DrainClosing(fds);
    Reap();
  }
  Log(QStringLiteral("stopping"));
  StopAll();
}

// Until the nearest deadline of a closing socket; no limit when none is closing.
int Server::Impl::PollTimeout() const {
  if (closing_.empty()) return -1;
  auto nearest = closing_.front().deadline;
  for (const Closing& c : closing_) nearest = std::min(nearest, c.deadline);
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        nearest - std::chrono::steady_clock::now())
                        .count();
  return left > 0 ? static_cast<int>(left) + 1 : 0;
}

bool Server::Impl::Accept() {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&address), &length,
                           SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    // Out of descriptors or memory: the connection stays queued until some are given back.
    const bool starved = error == EMFILE || error == ENFILE || error == ENOBUFS ||
                         error == ENOMEM;
    if (starved && !starving_)  // once while it lasts
      Log(QStringLiteral("cannot accept connections now: %1")
              .arg(QString::fromLocal8Bit(std::strerror(error))));
    starving_ = starved;
    return !starved;  // otherwise the client gave up already
  }
  starving_ = false;
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  KeepAlive(fd);
  if (Serving() >= options_.MaxConnections) {
    Refuse(fd, PeerName(address));
    return true;
  }
  QMutexLocker lock(&mutex_);
  Connection& c = connections_.emplace_back();
  c.fd = fd;
  c.peer = PeerName(address);
  try {
    c.thread = std::thread([this, &c] { Serve(c); });
  } catch (const std::system_error& e) {
    // No thread for it: this connection is refused, the server goes on.
    Log(QStringLiteral("%1 refused: no thread for it (%2)")
            .arg(c.peer, QString::fromLocal8Bit(e.what())));
    connections_.pop_back();
    lock.unlock();
    Refuse(fd, PeerName(address), QStringLiteral("The application server cannot serve another "
                                                 "connection now"));
  }
  return true;
}

int Server::Impl::Serving() {
  QMutexLocker lock(&mutex_);
  int count = 0;
  for (const Connection& c : connections_)
    if (!c.finished) ++count;
  return count;
}

void Server::Impl::Serve(Connection& connection) {
  Log(QStringLiteral("%1 connected").arg(connection.peer));
  {
    rpc::FrameStream stream(connection.fd, options_.Limits, &budget_);
    std::unique_ptr<tls::Stream> tls;
    bool ready = true;
    if (options_.Tls) {
      try {
        tls = std::make_unique<tls::Stream>(options_.Tls, connection.fd);
        tls->Handshake(options_.OpenTimeoutMs);
        stream.UseTls(tls.get());
      } catch (const rpc::ESocketError& e) {
        Log(QStringLiteral("%1: %2").arg(connection.peer, e.Message()));
        ready = false;
      }
    }
    if (ready) {
      ModuleSession session(options_.PlatformFolder, options_.JobSubmitted, options_.Sessions);
      ServeFrames(connection, stream, session);
    }
    if (tls) tls->Close();
  }
  Log(QStringLiteral("%1 closed").arg(connection.peer));
  Finish(connection);
}

void Server::Impl::ServeFrames(Connection& connection, rpc::FrameStream& stream,
                               ModuleSession& session) {
  for (;;) {
    std::string answer;
    try {
      // A connection that has not opened its module object gets a short while to do so.
      const int idle =
          session.ServerName().isEmpty() ? options_.OpenTimeoutMs : options_.IdleTimeoutMs;
      const std::optional<Variant> message = stream.Receive(idle, options_.FrameStallMs);
      if (!message) return;
      rpc::Request request = rpc::ParseRequest(*message);
      request.Frame = stream.LastFrame();
      answer = session.Handle(request);
    } catch (const EWireError& e) {
      Log(QStringLiteral("%1: %2").arg(connection.peer, e.Message()));
      SendLast(connection.fd, stream,
               rpc::EncodeError(rpc::kNoticeId, rpc::kProtocolError, e.Message()));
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

// Tells a connection beyond the limit why it is closed, without a thread: the notice goes out
// at once, and the socket waits among the closing ones until the client hangs up.
void Server::Impl::Refuse(int fd, const QString& peer, const QString& reason) {
  const QString why = !reason.isEmpty()
                          ? reason
                          : QStringLiteral("The application server is busy: it serves at most "
                                           "%1 connections")
                                .arg(options_.MaxConnections);
  // A TLS client cannot read a notice in the clear: it sees the connection close.
  if (!options_.Tls) {
    const std::string notice = rpc::EncodeError(rpc::kNoticeId, rpc::kBusy, why);
    ::send(fd, notice.data(), notice.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  }
  ::shutdown(fd, SHUT_WR);
  if (reason.isEmpty()) Log(QStringLiteral("%1 refused: at the connection limit").arg(peer));
  if (closing_.size() >= kMaxClosing) {
    ::close(fd);
    return;
  }
  closing_.push_back(
      {fd, std::chrono::steady_clock::now() + std::chrono::milliseconds(kLingerMs)});
}

// Reads and drops what refused clients still send; closes them once they hang up or their
// time is over.
void Server::Impl::DrainClosing(const std::vector<pollfd>& ready) {
  const auto now = std::chrono::steady_clock::now();
  for (auto it = closing_.begin(); it != closing_.end();) {
    bool done = now >= it->deadline;
    for (const pollfd& p : ready)
      if (p.fd == it->fd && p.revents) done = done || !DrainSome(it->fd);
    if (done) {
      ::close(it->fd);
      it = closing_.erase(it);
    } else {
      ++it;
    }
  }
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
