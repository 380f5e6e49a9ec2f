// The server controller of a module's server library ("<module code>S.DLL"), as the
// library's export GetSvrController returns it. The slot order is the contract between the
// job form, the application server's job runner and every module's server library: callers
// call the operations by slot, so never reorder them.
#pragma once

#include "platform/Variant.h"

#include <cstdint>
#include <string>

namespace qm {

// How the last Run of a controller ended.
enum TSvrRunStatus : std::int32_t {
  srNotRun = 0,   // not run yet
  srDone = 1,     // every part of the job done; the message text is empty
  srRefused = 2,  // the report is written, and some parts were refused (message: the reasons)
  srFailed = 3,   // Run raised (message: the error)
};

class TSvrController {
 public:
  // Slot 0: full path of the report file the last run wrote; empty when none.
  virtual std::u16string GetReportFile() = 0;
  // Slot 1: a TSvrRunStatus.
  virtual std::int32_t GetStatus() = 0;
  // Slot 2: the message of the last run: empty after a full success.
  virtual std::u16string GetMessageText() = 0;
  // Slot 3: runs the job of the parameters; raises qm::Exception when it cannot.
  virtual void Run(const Variant& params) = 0;
  // Slot 4: the controller is destroyed by its caller.
  virtual ~TSvrController() = default;
};

// The library's export, and its name; the caller owns the controller.
using TGetSvrControllerFunction = TSvrController* (*)();
inline constexpr char kGetSvrControllerName[] = "GetSvrController";

}  // namespace qm
