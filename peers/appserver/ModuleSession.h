// What one client connection holds on the server: the module object it opened, and the
// handling of its requests. Every request gets an answer; nothing a module object raises
// escapes. A job package submitted with "Request" or "Request1" is handed to the module object
// in the bytes it came in, so that the job keeps exactly what the client sent.
//
// Who is calling: "login" [user, company, password] checks the password (Sessions.h) and
// answers [ticket, user, company, expires]; "open" [server name, user, ticket] opens the module
// object for the ticket's user and company, and the object then acts for them alone. An open
// without a ticket is refused, except in the trusted local mode of a server on loopback, where
// [server name] or [server name, user] is accepted and the user is taken as named.
#pragma once

#include "platform/Automation.h"
#include "platform/RpcProtocol.h"
#include "platform/System.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace qm::appserver {

class AppServerStore;

// How the server takes the callers of its connections.
struct SessionPolicy {
  // An open without a ticket is accepted for the user it names (a demo on one machine).
  bool TrustedLocal = false;
  // How long a ticket lasts after its login, in days.
  double LifetimeDays = 0.5;
};

class ModuleSession {
 public:
  // `jobSubmitted` (may be empty) runs after each call of "Request", so that the job runner
  // looks at once for a job that is due now.
  explicit ModuleSession(QString platformFolder, std::function<void()> jobSubmitted = {},
                         SessionPolicy policy = {});
  ~ModuleSession();
  ModuleSession(const ModuleSession&) = delete;
  ModuleSession& operator=(const ModuleSession&) = delete;

  // The encoded response to a request.
  std::string Handle(const rpc::Request& request);
  // The server name opened, empty before "open".
  const QString& ServerName() const { return serverName_; }

 private:
  std::string Login(int id, const Variant& params);
  std::string Open(int id, const Variant& params);
  // The user and company an open acts for, from its ticket (or, trusted, its user); raises
  // EOleException with the reason it is refused.
  std::pair<QString, QString> Caller(const Variant& params);
  AppServerStore& Store();
  std::string Invoke(const rpc::Request& request);
  void HandOverReceivedPackage(const rpc::InvokeCall& call, std::string_view frame);

  QString folder_;
  std::function<void()> jobSubmitted_;
  SessionPolicy policy_;
  std::unique_ptr<AppServerStore> store_;
  QString serverName_;
  std::unique_ptr<Library> library_;
  DispatchPtr object_;
};

}  // namespace qm::appserver
