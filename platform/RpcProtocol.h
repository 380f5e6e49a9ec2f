// The application-server protocol: msgpack-rpc over TCP, shared by the client channel and the
// server so that both ends read it from one place.
//
//   request    [0, id, method, params]        id 1..2^31-1, chosen by the client
//   response   [1, id, error, result]         error: nil, or [code, message]
//   notice     [1, 0, [code, message], nil]   sent by the server on its own before it closes
//                                             a connection (refused, malformed frame); id 0
//                                             is never a request's
//
//   method "login"   params [user, company,          result [ticket, user, company, expires]:
//                    password]                       a session ticket for the user's calls
//   method "open"    params [server name, user,      result nil; the server creates the named
//                    ticket]                         module object for this connection, for
//                    ([server name] and [server      the ticket's user alone (the shorter
//                    name, user] where the server    forms only where the server trusts its
//                    trusts its callers)             callers)
//   method "invoke"  params [name, kind, args]       kind 0 method, 1 property get, 2 put;
//                                                    result [return value, args after the call]
//
// Every message is one msgpack array, and every value inside it (ids, names, arguments,
// results) is a Variant in the wire encoding of VariantWire.h, so a whole message is itself a
// Variant: EncodeVariant/DecodeVariant read and write it. Frames follow each other on the
// stream without any length prefix; a frame beyond the limits, or one that does not decode, is
// fatal to its connection only.
#pragma once

#include "platform/Automation.h"
#include "platform/Errors.h"
#include "platform/Variant.h"
#include "platform/VariantWire.h"

#include <QString>

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

namespace qm::tls {
class Stream;
}

namespace qm::rpc {

inline constexpr int kRequestType = 0;
inline constexpr int kResponseType = 1;
inline constexpr int kNoticeId = 0;
inline const QString kLoginMethod = QStringLiteral("login");
inline const QString kOpenMethod = QStringLiteral("open");
inline const QString kInvokeMethod = QStringLiteral("invoke");

// Codes of the error element of a response.
enum ErrorCode : int {
  kProtocolError = 1,   // the frame is not a well-formed request; the connection is closed
  kUnknownMethod = 2,   // neither "open" nor "invoke"
  kRefused = 3,         // unknown server name, no module object open, bad parameters
  kRaised = 4,          // the module object raised; the message is its message
  kBusy = 5,            // the server is at its connection limit; the connection is closed
};

// A socket that failed, closed or timed out.
QM_DECLARE_EXCEPTION(ESocketError, Exception);

struct Request {
  int Id = 0;
  QString Method;
  Variant Params;
  std::string_view Frame;  // the bytes it came in, when the reader kept them
};

struct Response {
  int Id = 0;
  bool Failed = false;
  int Code = 0;
  QString Message;
  Variant Result;
};

struct InvokeCall {
  QString Name;
  InvokeKind Kind = InvokeKind::Method;
  VariantList Args;
};

std::string EncodeRequest(int id, const QString& method, const Variant& params);
std::string EncodeResult(int id, const Variant& result);
std::string EncodeError(int id, int code, const QString& message);

// Read a decoded message; raise EWireError when it does not have the shape of its kind.
Request ParseRequest(const Variant& message);

// The bytes of argument `index` of an "invoke" request exactly as they came in `frame`; empty
// when the frame does not hold its parameters and arguments as plain msgpack arrays or has
// no such argument.
std::optional<std::string_view> InvokeArgumentBytes(std::string_view frame, int index);
Response ParseResponse(const Variant& message);

// The params and the result of "invoke".
Variant InvokeParams(const QString& name, InvokeKind kind, const VariantList& args);
InvokeCall ParseInvokeParams(const Variant& params);  // raises EWireError
Variant InvokeResult(const Variant& returned, const VariantList& args);

// What the streams sharing it may hold at once of frames not yet read whole: a server's bound
// across all its connections, where the wire limits bound one frame.
class MemoryBudget {
 public:
  explicit MemoryBudget(std::size_t limit) : limit_(limit) {}
  // Takes `bytes` from the budget; false (nothing taken) when that would go beyond it.
  bool Take(std::size_t bytes);
  void Give(std::size_t bytes) { used_.fetch_sub(bytes); }
  std::size_t Used() const { return used_.load(); }

 private:
  std::size_t limit_;
  std::atomic<std::size_t> used_{0};
};

// A connected stream socket carrying frames, with blocking calls bounded by time-outs, in the
// clear or through a TLS session. It owns neither the descriptor nor the session.
class FrameStream {
 public:
  explicit FrameStream(int fd, WireLimits limits = {}, MemoryBudget* budget = nullptr)
      : fd_(fd), limits_(limits), budget_(budget) {}
  ~FrameStream();
  FrameStream(const FrameStream&) = delete;
  FrameStream& operator=(const FrameStream&) = delete;

  // From now on every byte goes through the session (after its handshake).
  void UseTls(tls::Stream* session) { tls_ = session; }

  // Sends every byte or raises ESocketError (also after `timeoutMs` without progress).
  void Send(std::string_view bytes, int timeoutMs);
  // The next message. Waits at most `idleMs` for its first byte (-1: no limit) and `frameMs`
  // for the rest. Empty when the peer closed the stream between frames; EWireError for a bad
  // frame; ESocketError for a failed, timed-out or half-sent stream. EWireError too when the
  // memory budget has no room for what the frame needs.
  std::optional<Variant> Receive(int idleMs, int frameMs);
  // The bytes of the message Receive answered last.
  const std::string& LastFrame() const { return lastFrame_; }

 private:
  bool Fill(int timeoutMs);  // false at end of stream
  void Charge();             // brings the budget's share in line with what is held

  int fd_;
  WireLimits limits_;
  MemoryBudget* budget_;
  tls::Stream* tls_ = nullptr;
  std::size_t charged_ = 0;
  std::string buffer_;
  std::string lastFrame_;
};

// Connects to host:port (a name or a numeric address) within the time-out; raises ESocketError.
int ConnectTcp(const QString& host, int port, int timeoutMs);

// Whether a host is a numeric IPv4 or IPv6 address, and whether it is this computer's own
// (loopback: 127.0.0.0/8, ::1, or the name "localhost").
bool IsNumericAddress(const QString& host);
bool IsLoopbackHost(const QString& host);

}  // namespace qm::rpc
