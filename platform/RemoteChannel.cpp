#include "platform/RemoteChannel.h"

#include "platform/RpcProtocol.h"

#include <QMutex>

#include <unistd.h>

#include <algorithm>
#include <limits>

namespace qm {

// One open socket. Shared by the connection and its proxies, so that a proxy kept after the
// connection closed raises instead of touching a dead socket.
class RemoteConnection::Channel {
 public:
  Channel(int fd, QString endpoint, int timeoutMs)
      : fd_(fd), stream_(fd), endpoint_(std::move(endpoint)), timeoutMs_(timeoutMs) {}
  ~Channel() { Shut(); }

  bool Open() const {
    QMutexLocker lock(&mutex_);
    return fd_ >= 0;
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
    if (fd_ < 0) throw EOleError(QStringLiteral("Not connected to the application server"));
    const int id = NextId();
    frame = rpc::EncodeRequest(id, method, params);
    const rpc::Response response = Exchange(frame);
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

 private:
  rpc::Response Exchange(const std::string& frame) {
    try {
      stream_.Send(frame, timeoutMs_);
      std::optional<Variant> answer = stream_.Receive(timeoutMs_, timeoutMs_);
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
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  mutable QMutex mutex_;
  int fd_;
  rpc::FrameStream stream_;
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

std::shared_ptr<RemoteConnection::Channel> RemoteConnection::Connect() const {
  const QString endpoint = QStringLiteral("%1:%2").arg(address_).arg(port_);
  int fd = -1;
  try {
    fd = rpc::ConnectTcp(address_, port_, timeoutMs_);
  } catch (const rpc::ESocketError& e) {
    throw EOleError(QStringLiteral("Cannot connect to the application server %1: %2")
                        .arg(endpoint, e.Message()));
  }
  return std::make_shared<Channel>(fd, endpoint, timeoutMs_);
}

void RemoteConnection::Open() {
  Close();
  local_.reset();  // a socket connection never falls back on an in-process server
  auto channel = Connect();
  VariantList params{Variant(serverName_)};
  if (!user_.isEmpty() || !ticket_.isEmpty()) params.push_back(Variant(user_));
  if (!ticket_.isEmpty()) params.push_back(Variant(ticket_));
  channel->Call(rpc::kOpenMethod, VarArrayOf(params));
  channel_ = std::move(channel);
  proxy_ = std::make_shared<Proxy>(channel_);
}

SessionTicket RemoteConnection::Login(const QString& user, const QString& company,
                                      const QByteArray& password) const {
  const auto channel = Connect();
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
