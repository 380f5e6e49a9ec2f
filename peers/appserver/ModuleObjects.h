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
  // Raises EOleException when there is no folder or the database cannot be opened.
  AppServerStore& Store();
  const QString& PlatformFolder() const { return folder_; }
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
};

// "ReportCounterS.dmReportCounter" and "ReportCounterS.dmHostServices".
Dispatch* NewReportCounter(const QString& platformFolder);
Dispatch* NewHostServices(const QString& platformFolder);

}  // namespace qm::appserver
