// The server controller of a module's server library ("<module code>S.DLL"), as the
// library's export GetSvrController returns it. The slot order is the contract between the
// job form and every module's server library: never reorder it.
#pragma once

#include "platform/Variant.h"

#include <cstdint>
#include <string>

namespace qm {

class TSvrController {
 public:
  virtual std::u16string GetVersion() = 0;      // slot 0: the library's version text
  virtual std::int32_t GetStatus() = 0;         // slot 1: 0 idle, 1 ran, -1 failed
  virtual std::u16string GetMessageText() = 0;  // slot 2: the text of the last run
  virtual void Run(const Variant& params) = 0;  // slot 3: runs a job; raises on failure
  virtual ~TSvrController() = default;
};

// The export of a module's server library.
using TGetSvrControllerFunction = TSvrController* (*)();

}  // namespace qm
