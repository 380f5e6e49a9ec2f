// The client side of the application-server channel: a socket connection (address, port,
// server name) whose application server is an automation proxy. Each call on the proxy is one
// "invoke" request of the protocol in RpcProtocol.h, answered before the call returns.
//
// Calls block the calling thread until the answer comes or the time-out passes, as the job
// form's remote calls block its window. A remote error raises EOleException with the server's
// message; a socket that cannot be opened, fails or times out raises EOleError and leaves the
// connection closed. A connection may instead be handed an in-process application server, as
// local mode does; it is then not connected, and its application server is that object.
#pragma once

#include "platform/Automation.h"

#include <QString>

#include <memory>

namespace qm {

namespace tls {
class Context;
class Stream;
}  // namespace tls

class RemoteConnection {
 public:
  RemoteConnection();
  ~RemoteConnection();  // closes the socket
  RemoteConnection(const RemoteConnection&) = delete;
  RemoteConnection& operator=(const RemoteConnection&) = delete;

  // Where to connect and which module object to ask for; changes apply at the next Open.
  void SetAddress(const QString& address) { address_ = address; }
  QString Address() const { return address_; }
  void SetPort(int port) { port_ = port; }
  int Port() const { return port_; }
  void SetServerName(const QString& name) { serverName_ = name; }
  QString ServerName() const { return serverName_; }
  // The user the module object is opened for; the server keeps that object to this user's
  // data. Empty: none is named.
  void SetUser(const QString& user) { user_ = user; }
  QString User() const { return user_; }
  // Longest wait, in milliseconds, for connecting and for each answer.
  void SetTimeout(int milliseconds) { timeoutMs_ = milliseconds; }
  int Timeout() const { return timeoutMs_; }
  // The certificate authorities (a PEM file) the server's certificate must come from: the
  // connection then speaks TLS and checks that the certificate is for the address. Without
  // one the connection is plain TCP, which is made to this computer (loopback) only.
  void SetTlsAuthority(const QString& file) { tlsAuthority_ = file; }
  QString TlsAuthority() const { return tlsAuthority_; }

  // Connects and asks the server for the module object of the server name. Closes first and
  // drops an in-process application server, also when the connection then fails.
  void Open();
  // Drops the socket and the application server; proxies handed out fail from then on.
  void Close();
  bool Connected() const;

  // The module object: the remote proxy while connected, else the object given by
  // SetAppServer. Raises EOleError when there is neither.
  DispatchPtr AppServer() const;
  // Gives the connection an in-process application server (local mode).
  void SetAppServer(DispatchPtr object) { local_ = std::move(object); }

 private:
  class Channel;
  class Proxy;
  // A connected socket and, for TLS, its session after the handshake.
  struct Link {
    int fd = -1;
    std::unique_ptr<tls::Stream> tls;
  };
  static Link Dial(const QString& address, int port, int timeoutMs,
                   const std::shared_ptr<tls::Context>& tls);

  QString address_;
  int port_ = 211;
  QString serverName_;
  QString user_;
  QString tlsAuthority_;
  int timeoutMs_ = 60000;
  std::shared_ptr<Channel> channel_;
  DispatchPtr proxy_;
  DispatchPtr local_;
};

}  // namespace qm
