// The controller contract between a host shell and a job module.
//
// A host loads the module library, calls its one export `GetController` and drives the
// module's job form only through the returned controller: eighteen virtual operations in a fixed
// slot order, then the virtual destructor. It stores its automation object in `HostObject` and
// its notification handler in `OnNotify` before `CreateForm`, and reads the job outcome from
// `ResultCode` and `ResultValue` after notification 0x130. The order of the fields, of the
// virtual operations and their argument types are fixed by the host: never reorder them.
#pragma once

#include "platform/Variant.h"

#include <cstdint>
#include <string>

class QObject;

namespace qm {

class TDLLBaseController;

// The host's notification handler: a function and the data it runs on (a method pointer).
struct TDLLNotifyEvent {
  void (*Code)(void* data, std::int32_t code, TDLLBaseController* sender) = nullptr;
  void* Data = nullptr;
  bool Assigned() const { return Code != nullptr; }
};

// Notification codes.
inline constexpr std::int32_t kNotifyFormCreated = 0x100;
inline constexpr std::int32_t kNotifyFormShow = 0x110;
inline constexpr std::int32_t kNotifyFormHide = 0x120;
inline constexpr std::int32_t kNotifyFormDestroy = 0x130;
inline constexpr std::int32_t kNotify140 = 0x140;

class TDLLBaseController {
 public:
  TDLLBaseController() = default;
  TDLLBaseController(const TDLLBaseController&) = delete;
  TDLLBaseController& operator=(const TDLLBaseController&) = delete;

  Variant HostObject;             // the host's automation object
  std::int32_t ResultCode = 0;    // 0 nothing done, 1 job submitted, 2 cancelled
  Variant ResultValue;            // the job identifier with ResultCode 1
  TDLLNotifyEvent OnNotify;       // may be unassigned

  // Slots 0 to 10 raise the platform's abstract-call error here; controllers override them.
  virtual std::u16string GetProgramVersion();                              // slot 0
  virtual std::int32_t IsFormVisible();                                    // slot 1: -1 / 0
  virtual void SetFormVisible(std::int16_t show);                          // slot 2
  virtual std::uintptr_t GetFormHandle();                                  // slot 3
  virtual std::int32_t CreateForm(const Variant& params);                  // slot 4
  virtual std::int32_t RunWithParams(const Variant& params);               // slot 5
  virtual std::int32_t PassParams(std::int32_t kind, const Variant& params);  // slot 6
  virtual void ShowFormModal(Variant& modalResult);                        // slot 7
  virtual void FreeForm();                                                 // slot 8
  virtual std::int32_t GetFormInfo(Variant& info);                         // slot 9
  virtual bool IsFormFreed();                                              // slot 10
  virtual void DoFormCreated();                                            // slot 11: 0x100
  // Slots 12 to 14 take the form as sender; the bare notifications here ignore it.
  virtual void DoFormShow(QObject* sender);                                // slot 12: 0x110
  virtual void DoFormHide(QObject* sender);                                // slot 13: 0x120
  virtual void DoFormDestroy(QObject* sender);                             // slot 14: 0x130
  virtual void DoNotify140();                                              // slot 15: 0x140
  virtual void Notify(std::int32_t code);                                  // slot 16
  virtual void DoNothing();                                                // slot 17
  virtual ~TDLLBaseController();
};

// A class reference: constructs a new controller of the registered class.
using TDLLControllerClass = TDLLBaseController* (*)();

}  // namespace qm

// The module's one export. Raises qm::Exception when no controller class is registered.
extern "C" qm::TDLLBaseController* GetController();
using TGetControllerFunction = qm::TDLLBaseController* (*)();
