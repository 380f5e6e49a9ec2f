// The client side of the application-server channel: a socket connection (address, port,
// server name) whose application server is an automation proxy. Each call on the proxy is one
// "invoke" request of the protocol in RpcProtocol.h, answered before the call returns.
//
// Calls block the calling thread until the answer comes or the time-out passes, as the job
// form's remote calls block its window. A remote error raises EOleException with the server's
// message; a socket that cannot be opened, fails or times out raises EOleError and leaves the
// connection closed. A connection may instead be handed an in-process application server, as
// local mode does; it is then not connected, and its application server is that object.
//
// Who is calling: Login asks the server for a session ticket with a user's password; the
// connection presents the ticket (SetTicket) whenever it opens its module object (again after
// an idle close too), and the server
// binds the object to that user and company.
#pragma once

#include "platform/Automation.h"

#include <QString>

#include <memory>

namespace qm {

namespace tls {
class Context;
class Stream;
}  // namespace tls

// What a login answers: the ticket with which connections open their module objects.
struct SessionTicket {
  QString Ticket;
  QString User;     // as the server's account writes it
  QString Company;
  double Expires = 0;  // automation date, the server's clock
};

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
  // The session ticket presented with the user at the opening; empty: none (a server that
  // trusts its local callers takes the user as named, any other refuses the opening).
  void SetTicket(const QString& ticket) { ticket_ = ticket; }
  QString Ticket() const { return ticket_; }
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
  // Logs a user of a company (empty: the account's own) in at the connection's address and
  // port on a connection of its own, closed afterwards. Raises EOleException with the
  // server's reason when it refuses, EOleError when it cannot be reached. The password is sent
  // once and kept nowhere.
  SessionTicket Login(const QString& user, const QString& company,
                      const QByteArray& password) const;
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
  // A connected channel to the address and port (TLS as configured) that has asked for
  // `open`; raises EOleError, or EOleException when the server refuses the opening.
  std::shared_ptr<Channel> NewChannel(Variant open) const;

  QString address_;
  int port_ = 211;
  QString serverName_;
  QString user_;
  QString ticket_;
  QString tlsAuthority_;
  int timeoutMs_ = 60000;
  std::shared_ptr<Channel> channel_;
  DispatchPtr proxy_;
  DispatchPtr local_;
};

}  // namespace qm
