// The module library EXGR05C: its one export and the registration of its job form.
#include "module/DLLRPCtrller.h"
#include "module/EXGR05CF.h"

namespace qm {
namespace {
// The module's main block runs after the framework's units have registered the controller.
[[gnu::constructor(102)]] void RegisterFormClass() { frmBaseGeneClass = &TfrmExgr05::Create; }
}  // namespace
}  // namespace qm

extern "C" qm::TDLLBaseController* GetController() { return qm::CreateController(); }
