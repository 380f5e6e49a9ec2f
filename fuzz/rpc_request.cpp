// The application server's request reader: the bytes a peer sends arrive through a socket and
// are read frame by frame, as the server reads them, then taken apart as requests (and, as the
// client reads them, as responses). No input may crash the reader or make it wait for ever;
// the bytes of an invoke argument, where they are handed out, are that argument.
#include "platform/RpcProtocol.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <thread>

namespace {

using namespace qm;

void CheckRequest(const Variant& message, std::string_view frame) {
  try {
    const rpc::Request request = rpc::ParseRequest(message);
    if (request.Method != rpc::kInvokeMethod) return;
    const rpc::InvokeCall call = rpc::ParseInvokeParams(request.Params);
    for (int i = 0; i <= static_cast<int>(call.Args.size()); ++i) {
      const std::optional<std::string_view> bytes = rpc::InvokeArgumentBytes(frame, i);
      if (!bytes) continue;
      if (i == static_cast<int>(call.Args.size())) std::abort();  // no such argument
      if (EncodeVariant(DecodeVariant(*bytes)) != EncodeVariant(call.Args[i])) std::abort();
    }
  } catch (const EWireError&) {
  }
  // The client reads answers so, and takes any error of the platform as a failed call.
  try {
    rpc::ParseResponse(message);
  } catch (const Exception&) {
  }
}

// The peer: writes every byte, then closes its side.
void Send(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) break;  // the reader gave up and closed its side
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  ::shutdown(fd, SHUT_WR);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::thread peer(Send, fds[1], bytes);
  {
    rpc::MemoryBudget budget(std::size_t{64} << 20);
    rpc::FrameStream stream(fds[0], WireLimits{}, &budget);
    try {
      // Generous time-outs: the peer never stalls, so reaching one is a fault of the reader.
      while (const std::optional<Variant> message = stream.Receive(10000, 10000))
        CheckRequest(*message, stream.LastFrame());
    } catch (const EWireError&) {
    } catch (const rpc::ESocketError& error) {
      if (error.Message().contains(QStringLiteral("timed out"))) std::abort();
    }
  }
  ::close(fds[0]);
  peer.join();
  ::close(fds[1]);
  return 0;
}
