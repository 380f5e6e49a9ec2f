/*
 * Gives the base controller its default bodies. The eleven operations that a controller must
 * override fail with an EAbstractError. Each of the five form notifications turns into one code
 * passed to Notify, which forwards it to the host's handler.
 */
#include "module/DLLBaseCtrller.h"

namespace qm {

QM_DECLARE_EXCEPTION(EAbstractError, Exception);

namespace {
// Being noreturn lets the non-void stubs below end without a return statement.
[[noreturn]] void AbstractCall() { throw EAbstractError(QStringLiteral("Abstract Error")); }
}  // namespace

std::u16string TDLLBaseController::GetProgramVersion() { AbstractCall(); }
std::int32_t TDLLBaseController::IsFormVisible() { AbstractCall(); }
void TDLLBaseController::SetFormVisible(std::int16_t) { AbstractCall(); }
std::uintptr_t TDLLBaseController::GetFormHandle() { AbstractCall(); }
std::int32_t TDLLBaseController::CreateForm(const Variant&) { AbstractCall(); }
std::int32_t TDLLBaseController::RunWithParams(const Variant&) { AbstractCall(); }
std::int32_t TDLLBaseController::PassParams(std::int32_t, const Variant&) { AbstractCall(); }
void TDLLBaseController::ShowFormModal(Variant&) { AbstractCall(); }
void TDLLBaseController::FreeForm() { AbstractCall(); }
std::int32_t TDLLBaseController::GetFormInfo(Variant&) { AbstractCall(); }
bool TDLLBaseController::IsFormFreed() { AbstractCall(); }

void TDLLBaseController::DoFormCreated() { Notify(kNotifyFormCreated); }
void TDLLBaseController::DoFormShow(QObject*) { Notify(kNotifyFormShow); }
void TDLLBaseController::DoFormHide(QObject*) { Notify(kNotifyFormHide); }
void TDLLBaseController::DoFormDestroy(QObject*) { Notify(kNotifyFormDestroy); }
void TDLLBaseController::DoNotify140() { Notify(kNotify140); }

// With no handler assigned, the code is dropped; otherwise the host receives its own data pointer,
// the code and this controller as sender.
void TDLLBaseController::Notify(std::int32_t code) {
  if (OnNotify.Assigned()) OnNotify.Code(OnNotify.Data, code, this);
}

void TDLLBaseController::DoNothing() {}

// The destructor is virtual, so deleting a controller through this base type also runs the derived
// destructor.
TDLLBaseController::~TDLLBaseController() = default;

}  // namespace qm
