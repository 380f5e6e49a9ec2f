// The transfer form as the module tests open it: created, given the host and initialised for
// the demo company's user DS.
#pragma once

#include "module/EXGR05CF.h"
#include "tests/support/TestSupport.h"

namespace qm::test {

// The initialised form; null (and freed) when the initialisation failed.
inline TfrmExgr05* OpenTransferForm(const std::shared_ptr<TestHost>& host) {
  auto* form = static_cast<TfrmExgr05*>(TfrmExgr05::Create(nullptr));
  form->SetModulePath("/opt/qmx/C_PKG/EXGR05C.so");
  form->HostObject = Variant(DispatchPtr(host));
  if (form->InitWithParams(VarArrayOf({"DS", "DEMO", "DEMODB", 0, "host"}))) return form;
  form->Free();
  return nullptr;
}

}  // namespace qm::test
