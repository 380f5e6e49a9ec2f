#include "module/DLLRPCtrller.h"

#include "framework/BaseGene.h"
#include "platform/System.h"

#include <utility>

namespace qm {

TDLLControllerClass DLLControllerClass = nullptr;
TfrmBaseGeneClass frmBaseGeneClass = nullptr;

namespace {
// The controller unit registers its class when the library loads.
[[gnu::constructor(101)]] void RegisterControllerClass() {
  DLLControllerClass = &TDLLRPCtrller::Create;
}
}  // namespace

TDLLBaseController* CreateController() {
  if (!DLLControllerClass)
    throw Exception(
        QStringLiteral("QMX DLL Internal Error :\rNot Assign \"DLLControllerClass\" varible"));
  return DLLControllerClass();
}

QString ModuleLibraryPath() {
  return ModuleFileName(reinterpret_cast<const void*>(&ModuleLibraryPath));
}

namespace {
// The value as the host's automation side takes it: narrow text becomes wide text, in the
// cells of arrays too.
Variant AutomationValue(const Variant& value) {
  if (value.Type() == VarType::String) return Variant(VarToStr(value));
  if (!value.IsArray()) return value;
  Variant copy = value;
  for (int i = 0; i < copy.CellCount(); ++i) copy.Cell(i) = AutomationValue(copy.Cell(i));
  return copy;
}
}  // namespace

TDLLBaseController* TDLLRPCtrller::Create() { return new TDLLRPCtrller; }

std::u16string TDLLRPCtrller::GetProgramVersion() {
  return Form ? Form->ProgramVersion.toStdU16String() : std::u16string();
}

std::int32_t TDLLRPCtrller::IsFormVisible() { return Form && Form->isVisible() ? -1 : 0; }

void TDLLRPCtrller::SetFormVisible(std::int16_t show) {
  if (!Form) return;
  if (!show) {
    Form->SetVisible(false);
    return;
  }
  if (Form->WindowState() == wsMinimized) Form->SetWindowState(wsNormal);
  Form->SetVisible(true);
  Form->raise();
  Form->activateWindow();
}

std::uintptr_t TDLLRPCtrller::GetFormHandle() {
  return Form ? static_cast<std::uintptr_t>(Form->Handle()) : 0;
}

std::int32_t TDLLRPCtrller::CreateForm(const Variant& params) {
  if (!Form) {
    if (!frmBaseGeneClass)
      throw Exception(
          QStringLiteral("QMX DLL Internal Error :\rNot Assign \"frmBaseGeneClass\" varible"));
    Form = frmBaseGeneClass(nullptr);
    Form->SetModulePath(ModuleLibraryPath().left(260));
    Form->HostObject = HostObject;
    DoFormCreated();
  }
  HookForm();
  return Form->InitWithParams(params) ? 0 : -1;
}

// Chains the form's show, hide and destroy events to this controller. A handler that is
// already this controller's is kept, so a second CreateForm never makes a handler call itself.
void TDLLRPCtrller::HookForm() {
  const TNotifyEvent onShow = TNotifyEvent::Of(this, &TDLLRPCtrller::DoFormShow);
  const TNotifyEvent onHide = TNotifyEvent::Of(this, &TDLLRPCtrller::DoFormHide);
  const TNotifyEvent onDestroy = TNotifyEvent::Of(this, &TDLLRPCtrller::DoFormDestroy);
  if (!(Form->OnShow() == onShow)) SavedOnShow = Form->OnShow();
  if (!(Form->OnHide() == onHide)) SavedOnHide = Form->OnHide();
  if (!(Form->OnDestroy() == onDestroy)) SavedOnDestroy = Form->OnDestroy();
  Form->SetOnShow(onShow);
  Form->SetOnHide(onHide);
  Form->SetOnDestroy(onDestroy);
}

std::int32_t TDLLRPCtrller::RunWithParams(const Variant& params) {
  try {
    if (!Form || params.IsNull() || !params.IsArray()) return -1;
    Form->ApplyExternalParameters(VarArrayOf({true, params[1]}));
    return 0;
  } catch (...) {
    return -1;
  }
}

std::int32_t TDLLRPCtrller::PassParams(std::int32_t kind, const Variant& params) {
  try {
    if (!Form || (kind != 5 && kind != 9)) return -1;
    Form->ApplyExternalParameters(VarArrayOf({false, params}));
    return 0;
  } catch (...) {
    return -1;
  }
}

void TDLLRPCtrller::ShowFormModal(Variant& modalResult) {
  modalResult = Variant(Form ? static_cast<int>(Form->ShowModal()) : static_cast<int>(mrCancel));
}

void TDLLRPCtrller::FreeForm() {
  if (Form && !Form->Destroying()) Form->Free();
}

std::int32_t TDLLRPCtrller::GetFormInfo(Variant& info) {
  if (!Form) return -1;
  info = VarArrayOf({Form->UserID, Form->CompanyID, Form->ModuleCode, Form->ProgramTitle});
  return 0;
}

bool TDLLRPCtrller::IsFormFreed() { return Form == nullptr; }

void TDLLRPCtrller::DoFormShow(QObject* sender) {
  SavedOnShow(sender);
  TDLLBaseController::DoFormShow(sender);
}

void TDLLRPCtrller::DoFormHide(QObject* sender) {
  SavedOnHide(sender);
  TDLLBaseController::DoFormHide(sender);
}

// The form is no longer this controller's before anything is called: the host may free the
// controller from its 0x130 handler, so nothing of the controller is touched after it.
void TDLLRPCtrller::DoFormDestroy(QObject* sender) {
  TfrmBaseGene* form = std::exchange(Form, nullptr);
  if (!form) return;
  ResultCode = form->OutcomeCode;
  ResultValue = AutomationValue(form->OutcomeValue);
  SavedOnDestroy(sender);
  Notify(kNotifyFormDestroy);
}

TDLLRPCtrller::~TDLLRPCtrller() {
  if (Form) FreeForm();
}

}  // namespace qm
