// TLS on the application-server connection (OpenSSL): a context holds what one side proves or
// trusts (the server's certificate and key, the client's certificate authority), a stream
// runs one session over a connected non-blocking socket. The socket stays its owner's: a
// stream never closes it.
#pragma once

#include "platform/Errors.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <string_view>

namespace qm::tls {

class Context {
 public:
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // A server's context: its certificate chain and private key (PEM files). Raises EFileError
  // naming the file that cannot be used.
  static std::shared_ptr<Context> ForServer(const QString& certificateFile,
                                            const QString& keyFile);
  // A client's context that trusts the certificate authorities of a PEM file, and only them.
  // Raises EFileError.
  static std::shared_ptr<Context> ForClient(const QString& authorityFile);

  bool IsServer() const { return server_; }

 private:
  friend class Stream;
  Context(void* handle, bool server) : handle_(handle), server_(server) {}
  void* handle_;  // SSL_CTX
  bool server_;
};

// One TLS session. Failures and time-outs raise rpc::ESocketError (RpcProtocol.h).
class Stream {
 public:
  // `peerName` is, for a client, the host name or address the certificate must be for.
  Stream(std::shared_ptr<Context> context, int fd, const QString& peerName = {});
  ~Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // Runs the handshake within the time; a client checks the server's certificate here.
  void Handshake(int timeoutMs);
  // Sends every byte, waiting at most `timeoutMs` for each step of progress.
  void Write(std::string_view bytes, int timeoutMs);
  // Reads what is there, waiting at most `timeoutMs` for the first byte: the count read, 0 at
  // the end of the stream.
  std::size_t Read(char* buffer, std::size_t size, int timeoutMs);
  // Tells the peer the session ends (best effort, without waiting).
  void Close();

 private:
  // Waits as the last call asked (readable or writable); raises on time-out.
  void WaitAfter(int result, int timeoutMs, const char* doing);

  std::shared_ptr<Context> context_;
  int fd_;
  void* ssl_;  // SSL
  QString peerName_;
};

}  // namespace qm::tls
