/*
 * Runs TLS over an already connected non-blocking socket with OpenSSL. The Context factories build
 * an SSL_CTX that allows TLS 1.2 or later and loads either the server's certificate and key or the
 * client's trusted authorities; on failure they free it and raise EFileError. A Stream makes one
 * SSL session from a shared Context, enters accept or connect state, and for a client binds the
 * expected host name or address. Handshake, Write and Read clear the OpenSSL error queue and
 * errno, call OpenSSL, and on a would-block result pass control to WaitAfter, which polls the
 * socket in the direction OpenSSL asked for or raises ESocketError.
 */
#include "platform/Tls.h"

#include "platform/RpcProtocol.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <poll.h>

#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace qm::tls {

namespace {

using Clock = std::chrono::steady_clock;

SSL_CTX* Ctx(void* handle) { return static_cast<SSL_CTX*>(handle); }
SSL* Ssl(void* handle) { return static_cast<SSL*>(handle); }

// The reason OpenSSL gave last, cleared from its queue.
QString LastReason() {
  QString reason;
  // Every entry is taken off the queue, so a later failure on this thread does not report this
  // one's reasons.
  while (const unsigned long code = ERR_get_error()) {
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    reason = QString::fromLatin1(text);  // the last is the most specific
  }
  return reason.isEmpty() ? QStringLiteral("unknown failure") : reason;
}

SSL_CTX* NewContext(bool server) {
  SSL_CTX* ctx = SSL_CTX_new(server ? TLS_server_method() : TLS_client_method());
  if (!ctx) throw EFileError(QStringLiteral("TLS is not available: %1").arg(LastReason()));
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  // A peer that closes between frames ends the stream as a closed socket does; a frame cut
  // short is still seen by the framing.
  SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF | SSL_OP_NO_RENEGOTIATION);
  // Partial writes let SSL_write_ex succeed after sending only part of the buffer, which is why
  // Write loops on the count written.
  SSL_CTX_set_mode(ctx, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_ENABLE_PARTIAL_WRITE);
  return ctx;
}

// OpenSSL takes file names as char strings, so the path is turned into the file system's 8-bit
// encoding.
QByteArray FileName(const QString& path) { return QFile::encodeName(path); }

// A negative time-out means wait without limit, so -1 goes to poll. Otherwise the milliseconds
// still left before the deadline, clamped at 0: a spent deadline makes poll return at once and the
// wait raise the time-out.
int Remaining(Clock::time_point deadline, int timeoutMs) {
  if (timeoutMs < 0) return -1;
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

Context::~Context() { SSL_CTX_free(Ctx(handle_)); }

std::shared_ptr<Context> Context::ForServer(const QString& certificateFile,
                                            const QString& keyFile) {
  SSL_CTX* ctx = NewContext(true);
  // The context is freed on each failure path because no Context owns it yet.
  if (SSL_CTX_use_certificate_chain_file(ctx, FileName(certificateFile).constData()) != 1) {
    const QString reason = LastReason();
    SSL_CTX_free(ctx);
    throw EFileError(QStringLiteral("The TLS certificate %1 cannot be used: %2")
                         .arg(certificateFile, reason));
  }
  // The second check makes sure the key belongs to the loaded certificate.
  if (SSL_CTX_use_PrivateKey_file(ctx, FileName(keyFile).constData(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(ctx) != 1) {
    const QString reason = LastReason();
    SSL_CTX_free(ctx);
    throw EFileError(
        QStringLiteral("The TLS private key %1 cannot be used: %2").arg(keyFile, reason));
  }
  return std::shared_ptr<Context>(new Context(ctx, true));
}

std::shared_ptr<Context> Context::ForClient(const QString& authorityFile) {
  SSL_CTX* ctx = NewContext(false);
  if (SSL_CTX_load_verify_locations(ctx, FileName(authorityFile).constData(), nullptr) != 1) {
    const QString reason = LastReason();
    SSL_CTX_free(ctx);
    throw EFileError(QStringLiteral("The certificate authority %1 cannot be used: %2")
                         .arg(authorityFile, reason));
  }
  // With SSL_VERIFY_PEER the handshake fails when the server's certificate does not chain to the
  // authorities loaded above.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  return std::shared_ptr<Context>(new Context(ctx, false));
}

Stream::Stream(std::shared_ptr<Context> context, int fd, const QString& peerName)
    : context_(std::move(context)), fd_(fd), ssl_(SSL_new(Ctx(context_->handle_))),
      peerName_(peerName) {
  // The destructor does not run for a constructor that throws, so the session is freed here before
  // raising.
  if (!ssl_ || SSL_set_fd(Ssl(ssl_), fd) != 1) {
    if (ssl_) SSL_free(Ssl(ssl_));
    throw rpc::ESocketError(QStringLiteral("TLS cannot start: %1").arg(LastReason()));
  }
  if (context_->IsServer()) {
    SSL_set_accept_state(Ssl(ssl_));
    return;
  }
  SSL_set_connect_state(Ssl(ssl_));
  // The certificate must be for the name or address the client asked for.
  const QByteArray name = peerName.toUtf8();
  // A numeric address is matched against the certificate's IP entries; a host name is matched by
  // name and also sent as the server name indication, which is never sent for an address.
  const bool address = rpc::IsNumericAddress(peerName);
  const int named = address ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(Ssl(ssl_)),
                                                             name.constData())
                            : SSL_set1_host(Ssl(ssl_), name.constData());
  if (!address) SSL_set_tlsext_host_name(Ssl(ssl_), name.constData());
  if (named != 1) {
    SSL_free(Ssl(ssl_));
    throw rpc::ESocketError(QStringLiteral("TLS cannot check the name %1").arg(peerName));
  }
}

Stream::~Stream() { SSL_free(Ssl(ssl_)); }

// SSL_get_error decides what happens next. WANT_READ or WANT_WRITE leads to a poll for that
// direction. SYSCALL with errno still 0 (callers zero it before each call) means the peer closed.
// Any other error raises, preferring the certificate verification failure over the queue's reason.
void Stream::WaitAfter(int result, int timeoutMs, const char* doing) {
  const int error = SSL_get_error(Ssl(ssl_), result);
  short events = 0;
  if (error == SSL_ERROR_WANT_READ) {
    events = POLLIN;
  } else if (error == SSL_ERROR_WANT_WRITE) {
    events = POLLOUT;
  } else if (error == SSL_ERROR_SYSCALL) {
    const QString why = errno != 0 ? QString::fromLocal8Bit(std::strerror(errno))
                                   : QStringLiteral("the peer closed the connection");
    throw rpc::ESocketError(QStringLiteral("TLS %1 failed: %2").arg(QLatin1String(doing), why));
  } else {
    QString reason = LastReason();
    if (SSL_get_verify_result(Ssl(ssl_)) != X509_V_OK)
      reason = QString::fromLatin1(
          X509_verify_cert_error_string(SSL_get_verify_result(Ssl(ssl_))));
    throw rpc::ESocketError(QStringLiteral("TLS %1 failed: %2").arg(QLatin1String(doing), reason));
  }
  // A positive poll result also covers error or hang-up events; the caller's next OpenSSL call
  // then reports that state.
  pollfd p{fd_, events, 0};
  for (;;) {
    const int n = ::poll(&p, 1, timeoutMs);
    if (n > 0) return;
    if (n == 0) throw rpc::ESocketError(QStringLiteral("The connection timed out"));
    if (errno != EINTR)
      throw rpc::ESocketError(QString::fromLocal8Bit(std::strerror(errno)));
  }
}

// One deadline covers every round of the handshake, so the time-out limits the whole exchange, not
// each wait.
void Stream::Handshake(int timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    ERR_clear_error();
    errno = 0;
    const int result = SSL_do_handshake(Ssl(ssl_));
    if (result == 1) return;
    WaitAfter(result, Remaining(deadline, timeoutMs), "handshake");
  }
}

// Unlike Read and Handshake, each wait here gets the full `timeoutMs`, so sending a large buffer
// can take longer than `timeoutMs` in total.
void Stream::Write(std::string_view bytes, int timeoutMs) {
  while (!bytes.empty()) {
    ERR_clear_error();
    errno = 0;
    std::size_t written = 0;
    const int result = SSL_write_ex(Ssl(ssl_), bytes.data(), bytes.size(), &written);
    if (result == 1) {
      bytes.remove_prefix(written);
      continue;
    }
    WaitAfter(result, timeoutMs, "write");
  }
}

// Returns as soon as any bytes are decrypted. A close_notify reads as 0, as does an abrupt close,
// because the context treats an unexpected EOF like a close_notify.
std::size_t Stream::Read(char* buffer, std::size_t size, int timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    ERR_clear_error();
    errno = 0;
    std::size_t read = 0;
    const int result = SSL_read_ex(Ssl(ssl_), buffer, size, &read);
    if (result == 1) return read;
    if (SSL_get_error(Ssl(ssl_), result) == SSL_ERROR_ZERO_RETURN) return 0;
    WaitAfter(result, Remaining(deadline, timeoutMs), "read");
  }
}

// The error queue is cleared afterwards too, so a failed shutdown leaves nothing behind for the
// next OpenSSL call on this thread.
void Stream::Close() {
  ERR_clear_error();
  SSL_shutdown(Ssl(ssl_));  // a non-blocking socket: sends close_notify if it can
  ERR_clear_error();
}

}  // namespace qm::tls
