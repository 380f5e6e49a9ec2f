// The report queue manager: "QueueManagerC.Class1". OpenReport waits, without freezing the
// calling form, until the application server has the report of a job, fetches it and shows it
// in a report viewer window.
//
//   OpenReport([[job id, report key, user, product], user, show]) -> 0 when the report was
//   shown, 1 when the job failed or was refused, 2 when the report did not come in time.
//
// The server is the one of the client configuration (in-process for 127.0.0.1, else by
// socket); its "GetReport" answers [state, text] for the job's user alone. "TimeoutMs" (a
// property, 60000 by default, QMX_REPORT_TIMEOUT_MS in the environment) bounds the wait.
#pragma once

#include "platform/Automation.h"

#include <functional>

namespace qm::queuemanager {

inline const QString kProgId = QStringLiteral("QueueManagerC.Class1");

class QueueManager final : public AutomationObject {
 public:
  // `server` gives the application server's module object; by default the configured one.
  explicit QueueManager(std::function<Variant()> server = {});

  int TimeoutMs = 60000;
  int PollMs = 200;

 private:
  int OpenReport(const Variant& request);
  std::function<Variant()> server_;
};

}  // namespace qm::queuemanager
