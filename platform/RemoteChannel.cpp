#include "platform/RemoteChannel.h"

#include "platform/RpcProtocol.h"
#include "platform/Tls.h"

#include <QMutex>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <limits>

namespace qm {


// One connection to the server: its socket, its TLS session and its module object. Shared by
// the connection and its proxies, so that a proxy kept after the connection closed raises
// instead of touching a dead socket. A connection the server closed while it was idle (its
// idle time-out) is opened again before the next request, as the same module object.
class RemoteConnection::Channel {
 public:
  // What `dial` connects to; `open` asks for the module object once connected (Empty: nothing
  // is opened).
  Channel(std::function<Link()> dial, Variant open, QString endpoint, int timeoutMs)
      : dial_(std::move(dial)), open_(std::move(open)), endpoint_(std::move(endpoint)),
        timeoutMs_(timeoutMs) {}
  ~Channel() { Shut(); }

  // Connects and opens the module object; raises EOleError or EOleException.
  void Start() {
    QMutexLocker lock(&mutex_);
    StartLocked();
  }
  bool Open() const {
    QMutexLocker lock(&mutex_);
    return link_.fd >= 0;
  }
  void Shut() {
    QMutexLocker lock(&mutex_);
    CloseLocked();
  }

  // One request and its answer; raises as the header of RemoteChannel.h says.
  Variant Call(const QString& method, const Variant& params) {
    std::string frame;
    try {
      frame = rpc::EncodeRequest(0, method, params);  // checks the values before any id is used
    } catch (const EWireError& e) {
      throw EOleError(QStringLiteral("A value cannot be sent to the application server: %1")
                          .arg(e.Message()));
    }
    QMutexLocker lock(&mutex_);
    if (link_.fd < 0) throw EOleError(QStringLiteral("Not connected to the application server"));
    if (HungUp()) {
      // Nothing of this request was sent: connecting again cannot run it twice.
      CloseLocked();
      StartLocked();
    }
    return CallLocked(method, params);
  }

 private:
  Variant CallLocked(const QString& method, const Variant& params) {
    const int id = NextId();
    const rpc::Response response = Exchange(rpc::EncodeRequest(id, method, params));
    if (response.Id != id && response.Id != rpc::kNoticeId) {
      CloseLocked();
      throw EOleError(Failure(QStringLiteral("the answer belongs to another request")));
    }
    if (response.Failed) {
      if (response.Id == rpc::kNoticeId) CloseLocked();
      throw EOleException(response.Message);
    }
    return response.Result;
  }

  void StartLocked() {
    link_ = dial_();
    stream_ = std::make_unique<rpc::FrameStream>(link_.fd);
    if (link_.tls) stream_->UseTls(link_.tls.get());
    if (open_.IsEmpty()) return;  // a channel for a login, which opens nothing
    try {
      CallLocked(rpc::kOpenMethod, open_);
    } catch (...) {
      CloseLocked();
      throw;
    }
  }

  // Whether the server closed the connection (or said something unasked, which it does only
  // as it closes) since the last answer.
  bool HungUp() const {
    pollfd p{link_.fd, POLLIN | POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0;
  }

  rpc::Response Exchange(const std::string& frame) {
    try {
      stream_->Send(frame, timeoutMs_);
      std::optional<Variant> answer = stream_->Receive(timeoutMs_, timeoutMs_);
      if (!answer) throw rpc::ESocketError(QStringLiteral("The server closed the connection"));
      return rpc::ParseResponse(*answer);
    } catch (const Exception& e) {
      // A socket that failed or spoke out of turn cannot be trusted with the next call.
      CloseLocked();
      throw EOleError(Failure(e.Message()));
    }
  }
  int NextId() {
    if (lastId_ == std::numeric_limits<int>::max()) lastId_ = 0;
    return ++lastId_;
  }
  QString Failure(const QString& why) const {
    return QStringLiteral("The connection to the application server %1 failed: %2")
        .arg(endpoint_, why);
  }
  void CloseLocked() {
    stream_.reset();
    if (link_.tls) link_.tls->Close();
    link_.tls.reset();
    if (link_.fd >= 0) ::close(link_.fd);
    link_.fd = -1;
  }

  mutable QMutex mutex_;
  std::function<Link()> dial_;
  Variant open_;
  Link link_;
  std::unique_ptr<rpc::FrameStream> stream_;
  QString endpoint_;
  int timeoutMs_;
  int lastId_ = 0;
};

// The application server as seen through the socket: every call is an "invoke" request, and
// the arguments come back as the object left them.
class RemoteConnection::Proxy final : public Dispatch {
 public:
  explicit Proxy(std::shared_ptr<Channel> channel)
      : channel_(std::move(channel)) {}

  Variant Invoke(const QString& name, InvokeKind kind, VariantList& args) override {
    const Variant result = channel_->Call(rpc::kInvokeMethod, rpc::InvokeParams(name, kind, args));
    if (result.DimCount() != 1 || result.Bound(1).Count() != 2 || result[1].DimCount() != 1)
      throw EOleError(QStringLiteral("The application server answered %1 with a malformed result")
                          .arg(name));
    const Variant& after = result[1];
    const int count = std::min<int>(static_cast<int>(args.size()), after.CellCount());
    for (int i = 0; i < count; ++i) args[static_cast<std::size_t>(i)] = after.Cell(i);
    return result[0];
  }

 private:
  std::shared_ptr<Channel> channel_;
};

RemoteConnection::RemoteConnection() = default;

RemoteConnection::~RemoteConnection() { Close(); }

RemoteConnection::Link RemoteConnection::Dial(const QString& address, int port, int timeoutMs,
                                              const std::shared_ptr<tls::Context>& tls) {
  const QString endpoint = QStringLiteral("%1:%2").arg(address).arg(port);
  Link link;
  try {
    link.fd = rpc::ConnectTcp(address, port, timeoutMs);
    if (tls) {
      link.tls = std::make_unique<tls::Stream>(tls, link.fd, address);
      link.tls->Handshake(timeoutMs);
    }
  } catch (const rpc::ESocketError& e) {
    link.tls.reset();
    if (link.fd >= 0) ::close(link.fd);
    throw EOleError(QStringLiteral("Cannot connect to the application server %1: %2")
                        .arg(endpoint, e.Message()));
  }
  return link;
}

std::shared_ptr<RemoteConnection::Channel> RemoteConnection::NewChannel(Variant open) const {
  const QString endpoint = QStringLiteral("%1:%2").arg(address_).arg(port_);
  std::shared_ptr<tls::Context> tls;
  if (!tlsAuthority_.isEmpty()) {
    try {
      tls = tls::Context::ForClient(tlsAuthority_);
    } catch (const Exception& e) {
      throw EOleError(e.Message());
    }
  } else if (!rpc::IsLoopbackHost(address_)) {
    // Across the network the connection is encrypted, and the server proven, or not made.
    throw EOleError(QStringLiteral("The application server %1 is on another computer: the "
                                   "connection needs TLS and the certificate authority of "
                                   "the server's certificate ([TLS] CAFile)")
                        .arg(endpoint));
  }
  auto channel = std::make_shared<Channel>(
      [address = address_, port = port_, timeout = timeoutMs_, tls] {
        return Dial(address, port, timeout, tls);
      },
      std::move(open), endpoint, timeoutMs_);
  channel->Start();
  return channel;
}

void RemoteConnection::Open() {
  Close();
  local_.reset();  // a socket connection never falls back on an in-process server
  VariantList open{Variant(serverName_)};
  if (!user_.isEmpty() || !ticket_.isEmpty()) open.push_back(Variant(user_));
  if (!ticket_.isEmpty()) open.push_back(Variant(ticket_));
  auto channel = NewChannel(VarArrayOf(open));
  channel_ = std::move(channel);
  proxy_ = std::make_shared<Proxy>(channel_);
}

SessionTicket RemoteConnection::Login(const QString& user, const QString& company,
                                      const QByteArray& password) const {
  const auto channel = NewChannel(Variant());  // no module object: the login alone
  const Variant answer = channel->Call(
      rpc::kLoginMethod,
      VarArrayOf({Variant(user), Variant(company), Variant(QString::fromUtf8(password))}));
  if (answer.DimCount() != 1 || answer.CellCount() < 4 || !answer[0].IsText())
    throw EOleError(QStringLiteral("The application server answered the login with a malformed "
                                   "result"));
  return {VarToStr(answer[0]), VarToStr(answer[1]), VarToStr(answer[2]), answer[3].ToDate()};
}

void RemoteConnection::Close() {
  if (channel_) channel_->Shut();
  channel_.reset();
  proxy_.reset();
}

bool RemoteConnection::Connected() const { return channel_ && channel_->Open(); }

DispatchPtr RemoteConnection::AppServer() const {
  if (Connected()) return proxy_;
  if (local_) return local_;
  throw EOleError(QStringLiteral("Not connected to the application server"));
}

}  // namespace qm
