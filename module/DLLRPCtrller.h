// The module's controller: creates the job form from the registered form class, forwards the
// host's requests to it, chains the form's show, hide and destroy events to the host and copies
// the job outcome when the form is destroyed.
#pragma once

#include "module/DLLBaseCtrller.h"
#include "platform/widgets/Events.h"


namespace qm {

class TComponent;
class TfrmBaseGene;

// A form class reference: constructs a job form with the given owner (none for the module's
// form) and runs its creation event.
using TfrmBaseGeneClass = TfrmBaseGene* (*)(TComponent* owner);

// Registrations made at load: the controller class that GetController constructs (the
// controller unit sets it) and the job form class that CreateForm constructs (the module sets it).
extern TDLLControllerClass DLLControllerClass;
extern TfrmBaseGeneClass frmBaseGeneClass;

class TDLLRPCtrller : public TDLLBaseController {
 public:
  TfrmBaseGene* Form = nullptr;  // the one form of this controller, owned
  TNotifyEvent SavedOnShow;
  TNotifyEvent SavedOnHide;
  TNotifyEvent SavedOnDestroy;

  std::u16string GetProgramVersion() override;
  std::int32_t IsFormVisible() override;
  void SetFormVisible(std::int16_t show) override;
  std::uintptr_t GetFormHandle() override;
  // Exceptions of the form's creation and initialisation reach the host.
  std::int32_t CreateForm(const Variant& params) override;
  // Never raise: a failure answers -1.
  std::int32_t RunWithParams(const Variant& params) override;
  std::int32_t PassParams(std::int32_t kind, const Variant& params) override;
  void ShowFormModal(Variant& modalResult) override;
  void FreeForm() override;
  std::int32_t GetFormInfo(Variant& info) override;
  bool IsFormFreed() override;
  void DoFormShow(QObject* sender) override;
  void DoFormHide(QObject* sender) override;
  void DoFormDestroy(QObject* sender) override;
  ~TDLLRPCtrller() override;

  // Constructs a controller of this class (the class reference registered at load).
  static TDLLBaseController* Create();

 private:
  void HookForm();
};

// A new controller of the registered class; raises when none is registered.
TDLLBaseController* CreateController();

// The full path of the module library, as the form needs it for its module code.
QString ModuleLibraryPath();

}  // namespace qm
