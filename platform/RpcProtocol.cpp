/*
 * Implements the wire side of the protocol: building and shape-checking request and response
 * messages, and a FrameStream that writes and reads frames over a nonblocking socket or a TLS
 * session within deadlines. Receive decodes frames from a buffer that Fill tops up in batches, and
 * after every change Charge brings the bytes held into line with a shared MemoryBudget. The bytes
 * of the last frame are kept so that InvokeArgumentBytes can pick out an argument's raw bytes.
 * ConnectTcp resolves a host and tries its addresses in turn, and the address helpers judge hosts
 * by their text without any lookup.
 */
#include "platform/RpcProtocol.h"

#include "platform/Tls.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace qm::rpc {

namespace {

using Clock = std::chrono::steady_clock;

// Bytes read from the socket before the buffer is measured again: measuring walks the whole
// buffered frame, so it runs once per batch rather than once per packet.
constexpr std::size_t kReadBatch = std::size_t{1} << 20;
// Size of the stack buffer for one recv or TLS read; with 64 KiB chunks a full batch is sixteen
// full reads.
constexpr std::size_t kReadChunk = std::size_t{64} << 10;

[[noreturn]] void NotA(const char* what, const QString& why) {
  throw EWireError(QStringLiteral("The message is not %1: %2").arg(QLatin1String(what), why));
}

QString SystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A list must have one dimension starting at 0, so that cell 0 is the type and cell 1 the id; a
// list with another low bound is refused.
bool IsPlainList(const Variant& v) { return v.DimCount() == 1 && v.Bound(1).Low == 0; }

// The cells of a message: a list of exactly `count` values with an integer type first.
void CheckShape(const Variant& message, int count, int type, const char* what) {
  // Example: a request must be exactly four cells with cell 0 the integer 0, so [0, 5, "invoke"]
  // fails on its count before the type is looked at.
  if (!IsPlainList(message) || message.Bound(1).Count() != count)
    NotA(what, QStringLiteral("it must be a list of %1 values").arg(count));
  if (message[0].Type() != VarType::Integer || message[0].ToInt() != type)
    NotA(what, QStringLiteral("its type must be %1").arg(type));
  if (message[1].Type() != VarType::Integer || message[1].ToInt() < 0)
    NotA(what, QStringLiteral("its id must be a non-negative integer"));
}

int Remaining(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // A passed deadline gives 0 rather than a negative number, so poll returns at once and WaitFor
  // raises the time-out instead of waiting without limit.
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits for `events` on the socket; raises on time-out.
void WaitFor(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int n = ::poll(&p, 1, timeoutMs);
    if (n > 0) return;
    if (n == 0) throw ESocketError(QStringLiteral("The connection timed out"));
    // An interrupted poll is simply retried; any other failure raises with the system's text.
    if (errno != EINTR) throw ESocketError(SystemError(errno));
  }
}

// The socket is nonblocking, so connect answers EINPROGRESS and the wait for writability bounds it
// by the time-out. Every failure closes the descriptor before raising, so the caller owns it only
// when it is returned.
int ConnectOne(const addrinfo* ai, int timeoutMs) {
  const int fd =
      ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
  if (fd < 0) throw ESocketError(SystemError(errno));
  if (::connect(fd, ai->ai_addr, ai->ai_addrlen) != 0 && errno != EINPROGRESS) {
    const int error = errno;
    ::close(fd);
    throw ESocketError(SystemError(error));
  }
  try {
    WaitFor(fd, POLLOUT, timeoutMs);
  } catch (...) {
    ::close(fd);
    throw;
  }
  // Writability alone does not mean success: SO_ERROR holds the outcome of the pending connect.
  int error = 0;
  socklen_t length = sizeof error;
  ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
  if (error != 0) {
    ::close(fd);
    throw ESocketError(SystemError(error));
  }
  // Requests and answers are small and strictly alternate: never hold one back.
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

}  // namespace

std::string EncodeRequest(int id, const QString& method, const Variant& params) {
  // Example: id 5 and method "invoke" give [0, 5, "invoke", params].
  return EncodeVariant(VarArrayOf({Variant(kRequestType), Variant(id), Variant(method), params}));
}

std::string EncodeResult(int id, const Variant& result) {
  return EncodeVariant(VarArrayOf({Variant(kResponseType), Variant(id), Variant::Null(), result}));
}

std::string EncodeError(int id, int code, const QString& message) {
  const Variant error = VarArrayOf({Variant(code), Variant(message)});
  // The result cell is nil when the error cell is set, which is how ParseResponse tells failure
  // from success.
  return EncodeVariant(VarArrayOf({Variant(kResponseType), Variant(id), error, Variant::Null()}));
}

Request ParseRequest(const Variant& message) {
  CheckShape(message, 4, kRequestType, "a request");
  if (!message[2].IsText()) NotA("a request", QStringLiteral("its method must be a text"));
  if (!IsPlainList(message[3])) NotA("a request", QStringLiteral("its params must be a list"));
  // Frame is left empty here; only a reader that kept the frame's bytes can fill it in.
  return Request{message[1].ToInt(), VarToStr(message[2]), message[3], {}};
}

// Walks the raw msgpack bytes rather than the decoded Variant: element 3 of the message is params,
// element 2 of params is args, then the argument at `index`. A malformed walk gives empty instead
// of raising.
std::optional<std::string_view> InvokeArgumentBytes(std::string_view frame, int index) {
  if (index < 0) return std::nullopt;
  try {
    // [0, id, "invoke", [name, kind, [arguments]]]
    const auto params = MsgpackArrayElement(frame, 3);
    const auto args = params ? MsgpackArrayElement(*params, 2) : std::nullopt;
    return args ? MsgpackArrayElement(*args, static_cast<std::size_t>(index)) : std::nullopt;
  } catch (const EWireError&) {
    return std::nullopt;
  }
}

Response ParseResponse(const Variant& message) {
  CheckShape(message, 4, kResponseType, "a response");
  Response response;
  response.Id = message[1].ToInt();
  const Variant& error = message[2];
  // A nil error means success, and the result is taken whatever its shape.
  if (error.IsNull()) {
    response.Result = message[3];
    return response;
  }
  // The code must be an integer, while the message is turned into text whatever its type.
  if (!IsPlainList(error) || error.Bound(1).Count() != 2 || error[0].Type() != VarType::Integer)
    NotA("a response", QStringLiteral("its error must be nil or [code, message]"));
  response.Failed = true;
  response.Code = error[0].ToInt();
  response.Message = VarToStr(error[1]);
  return response;
}

Variant InvokeParams(const QString& name, InvokeKind kind, const VariantList& args) {
  return VarArrayOf({Variant(name), Variant(static_cast<int>(kind)), VarArrayOf(args)});
}

InvokeCall ParseInvokeParams(const Variant& params) {
  if (!IsPlainList(params) || params.Bound(1).Count() != 3)
    throw EWireError(QStringLiteral("invoke takes [name, kind, args]"));
  const Variant& kind = params[1];
  // Only kinds 0 to 2 are accepted, before the integer is cast to InvokeKind.
  if (!params[0].IsText() || kind.Type() != VarType::Integer || kind.ToInt() < 0 ||
      kind.ToInt() > 2 || !IsPlainList(params[2]))
    throw EWireError(QStringLiteral("invoke takes [name, kind 0..2, args]"));
  InvokeCall call{VarToStr(params[0]), static_cast<InvokeKind>(kind.ToInt()), {}};
  call.Args.reserve(static_cast<std::size_t>(params[2].CellCount()));
  for (int i = 0; i < params[2].CellCount(); ++i) call.Args.push_back(params[2][i]);
  return call;
}

Variant InvokeResult(const Variant& returned, const VariantList& args) {
  // The arguments go back after the call so that values the call changed reach the caller.
  return VarArrayOf({returned, VarArrayOf(args)});
}

bool MemoryBudget::Take(std::size_t bytes) {
  // Adding first and comparing afterwards makes concurrent takers see each other's share. Example:
  // limit 100, used 90, Take(20): the sum is 110, so 20 is given back and false returned.
  if (used_.fetch_add(bytes) + bytes <= limit_) return true;
  used_.fetch_sub(bytes);
  return false;
}

FrameStream::~FrameStream() {
  // Gives back whatever this stream still has charged, so a closed connection frees its share.
  if (budget_) budget_->Give(charged_);
}

void FrameStream::Charge() {
  if (!budget_) return;
  // Only the difference moves. Example: charged 300 and held 500 takes 200; held 100 gives 200
  // back. A refused take leaves charged_ unchanged.
  const std::size_t held = buffer_.size() + lastFrame_.size();
  if (held < charged_) {
    budget_->Give(charged_ - held);
  } else if (held > charged_) {
    if (!budget_->Take(held - charged_))
      throw EWireError(QStringLiteral("The server has no room for this request now"));
  }
  charged_ = held;
}

void FrameStream::Send(std::string_view bytes, int timeoutMs) {
  if (tls_) {
    tls_->Write(bytes, timeoutMs);
    return;
  }
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a closed peer an error here rather than a signal; the time-out bounds
    // each wait, not the whole send.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      WaitFor(fd_, POLLOUT, timeoutMs);
    } else if (errno != EINTR) {
      throw ESocketError(SystemError(errno));
    }
  }
}

bool FrameStream::Fill(int timeoutMs) {
  if (tls_) {
    char chunk[kReadChunk];
    const std::size_t n = tls_->Read(chunk, sizeof chunk, timeoutMs);
    buffer_.append(chunk, n);
    return n > 0;
  }
  // Waits once for readable data, then drains without blocking up to one batch.
  WaitFor(fd_, POLLIN, timeoutMs);
  std::size_t got = 0;
  char chunk[kReadChunk];
  while (got < kReadBatch) {
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n > 0) {
      buffer_.append(chunk, static_cast<std::size_t>(n));
      got += static_cast<std::size_t>(n);
    } else if (n == 0) {
      return got > 0;  // the end is seen again by the next call
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // Nothing left to read now; this is true even when nothing was read, and Receive then simply
      // loops.
      return true;
    } else if (errno != EINTR) {
      throw ESocketError(SystemError(errno));
    }
  }
  return true;
}

std::optional<Variant> FrameStream::Receive(int idleMs, int frameMs) {
  Clock::time_point frameDeadline = Clock::now() + std::chrono::milliseconds(frameMs);
  for (;;) {
    if (!buffer_.empty()) {
      // Frames already buffered from an earlier batch are decoded before the socket is touched
      // again; an incomplete frame gives empty.
      if (std::optional<DecodedVariant> d = TryDecodeVariant(buffer_, limits_)) {
        // The frame's bytes are copied before they are erased, and Charge counts the copy as held.
        lastFrame_.assign(buffer_, 0, d->Used);
        buffer_.erase(0, d->Used);
        Charge();
        return std::move(d->Value);
      }
    }
    const bool idle = buffer_.empty();
    // An empty buffer means no frame has begun, so the wait is the idle time; otherwise it is what
    // is left of the frame's deadline.
    const bool filled = Fill(idle ? idleMs : Remaining(frameDeadline));
    Charge();
    if (!filled) {
      if (idle) return std::nullopt;
      throw ESocketError(
          QStringLiteral("The peer closed the connection in the middle of a frame"));
    }
    // After an idle wait the frame deadline restarts, so frameMs counts from the frame's first
    // bytes rather than from the call.
    if (idle) frameDeadline = Clock::now() + std::chrono::milliseconds(frameMs);
  }
}

int ConnectTcp(const QString& host, int port, int timeoutMs) {
  addrinfo hints{};
  // AF_UNSPEC asks for both IPv4 and IPv6 addresses; each is tried with the full time-out, and if
  // all fail the last error is raised.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const QByteArray name = host.toUtf8();
  const QByteArray service = QByteArray::number(port);
  const int status = ::getaddrinfo(name.constData(), service.constData(), &hints, &found);
  if (status != 0)
    throw ESocketError(QStringLiteral("Cannot resolve %1: %2")
                           .arg(host, QString::fromLocal8Bit(::gai_strerror(status))));
  QString lastError;
  for (const addrinfo* ai = found; ai; ai = ai->ai_next) {
    try {
      const int fd = ConnectOne(ai, timeoutMs);
      ::freeaddrinfo(found);
      return fd;
    } catch (const ESocketError& e) {
      lastError = e.Message();
    }
  }
  ::freeaddrinfo(found);
  throw ESocketError(lastError);
}

}  // namespace qm::rpc

namespace qm::rpc {

bool IsNumericAddress(const QString& host) {
  const QByteArray text = host.toLatin1();
  in6_addr v6{};
  in_addr v4{};
  return ::inet_pton(AF_INET, text.constData(), &v4) == 1 ||
         ::inet_pton(AF_INET6, text.constData(), &v6) == 1;
}

bool IsLoopbackHost(const QString& host) {
  // Only the literal name counts; other names are not resolved.
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QByteArray text = host.toLatin1();
  in_addr v4{};
  if (::inet_pton(AF_INET, text.constData(), &v4) == 1)
    return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return ::inet_pton(AF_INET6, text.constData(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

}  // namespace qm::rpc
