// The module objects of ReportCounterS.so, as its factory exports make them.
#pragma once

#include "peers/appserver/AppServerStore.h"
#include "platform/Automation.h"

#include <QString>

#include <memory>

namespace qm::appserver {

// A module object on the database of a platform folder, opened at its first use.
class StoreObject : public AutomationObject {
 protected:
  explicit StoreObject(QString platformFolder) : folder_(std::move(platformFolder)) {}
  // The store stays open for the next object of its database.
  ~StoreObject() override;
  // Raises EOleException when there is no folder or the database cannot be opened.
  AppServerStore& Store();
  const QString& PlatformFolder() const { return folder_; }

  // BindUser(user[, company]): the server names the user its connection was opened for, and,
  // for a session that logged in, the user's company. Raises when the arguments are missing.
  void Bind(const VariantList& args);
  // The user this object serves: the one bound, else the first one a request named (an object
  // created in-process serves its own process's user). Raises with `refusal` (filled with the
  // named and the serving user) when `user` is another.
  void Serve(const QString& user, const QString& refusal);
  const QString& ServedUser() const { return user_; }
  // The company of a logged-in session; empty otherwise (in-process, or a server's trusted
  // local mode), where the object checks no company, no rights and no one else's data.
  const QString& SessionCompany() const { return company_; }
  bool Authenticated() const { return !company_.isEmpty(); }
  // Raises unless an authenticated session names its own user and company; `what` begins the
  // reason ("The package").
  void CheckSessionUser(const QString& user, const QString& what) const;
  void CheckSessionCompany(const QString& company, const QString& what) const;
  // Runs an operation, raising the failures of the store as the object's own.
  template <typename Operation>
  auto Guarded(Operation operation) {
    try {
      return operation();
    } catch (const EOleException&) {
      throw;
    } catch (const Exception& e) {
      throw EOleException(e.Message());
    }
  }

 private:
  QString folder_;
  std::unique_ptr<AppServerStore> store_;
  QString user_;
  QString company_;
};

// "ReportCounterS.dmReportCounter" and "ReportCounterS.dmHostServices".
Dispatch* NewReportCounter(const QString& platformFolder);
Dispatch* NewHostServices(const QString& platformFolder);

}  // namespace qm::appserver
