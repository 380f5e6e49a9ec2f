// The application server's network side: a TCP listener that gives each client connection a
// thread of its own and a module object of its own, within a fixed number of connections.
#pragma once

#include "peers/appserver/ModuleSession.h"
#include "platform/VariantWire.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>

namespace qm::tls {
class Context;
}

namespace qm::appserver {

struct ServerOptions {
  QString PlatformFolder;           // the database and configuration live here
  QString Host = QStringLiteral("127.0.0.1");
  int Port = 211;                   // 0 lets the system choose
  int MaxConnections = 64;          // served at once; more are refused with an answer
  int FrameStallMs = 30000;         // longest wait for the rest of a frame once it began
  // Longest silence of a connection before it opened its module object (the TLS handshake
  // included), and after: idle sockets give their place back.
  int OpenTimeoutMs = 10000;
  int IdleTimeoutMs = 30 * 60 * 1000;
  WireLimits Limits;                // what one frame may hold
  // What all connections together may hold of frames not yet read whole.
  std::size_t MemoryBudgetBytes = std::size_t{256} << 20;
  std::shared_ptr<tls::Context> Tls;   // null: plain TCP
  std::function<void()> JobSubmitted;  // runs after each "Request" (from any connection)
  SessionPolicy Sessions;           // who may open a module object (ModuleSession.h)
};

class Server {
 public:
  explicit Server(ServerOptions options);
  ~Server();  // stops and joins every connection
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and listens; answers the port, the chosen one when 0 was asked. Raises EFileError.
  int Listen();
  // Accepts and serves until `stopFd` becomes readable (a signalfd, a pipe), then closes every
  // connection, waits for their threads and returns.
  void Run(int stopFd);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// Writes one line to the log (standard error), whole even when threads log at once.
void Log(const QString& line);

}  // namespace qm::appserver
