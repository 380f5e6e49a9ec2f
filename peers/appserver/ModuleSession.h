// What one client connection holds on the server: the module object it opened, and the
// handling of its requests. Every request gets an answer; nothing a module object raises
// escapes. A job package submitted with "Request" or "Request1" is handed to the module object
// in the bytes it came in, so that the job keeps exactly what the client sent.
#pragma once

#include "platform/Automation.h"
#include "platform/RpcProtocol.h"
#include "platform/System.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace qm::appserver {

class ModuleSession {
 public:
  // `jobSubmitted` (may be empty) runs after each call of "Request", so that the job runner
  // looks at once for a job that is due now.
  explicit ModuleSession(QString platformFolder, std::function<void()> jobSubmitted = {})
      : folder_(std::move(platformFolder)), jobSubmitted_(std::move(jobSubmitted)) {}
  ~ModuleSession();
  ModuleSession(const ModuleSession&) = delete;
  ModuleSession& operator=(const ModuleSession&) = delete;

  // The encoded response to a request.
  std::string Handle(const rpc::Request& request);
  // The server name opened, empty before "open".
  const QString& ServerName() const { return serverName_; }

 private:
  std::string Open(int id, const Variant& params);
  std::string Invoke(const rpc::Request& request);
  void HandOverReceivedPackage(const rpc::InvokeCall& call, std::string_view frame);

  QString folder_;
  std::function<void()> jobSubmitted_;
  QString serverName_;
  std::unique_ptr<Library> library_;
  DispatchPtr object_;
};

}  // namespace qm::appserver
