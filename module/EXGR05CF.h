// TfrmExgr05: the module's own job form. It transfers documents between two product lines:
// the source and target product line, the kind of documents and the two version numbers.
#pragma once

#include "framework/BaseRpt.h"

namespace qm {

class TComboBox;
class TEdit;
class TLabel;

class TfrmExgr05 : public TfrmBaseRpt {
  Q_OBJECT

 public:
  explicit TfrmExgr05(TComponent* owner);

  TLabel* lbl01 = nullptr;
  TComboBox* cbo01 = nullptr;
  TLabel* lbl02 = nullptr;
  TComboBox* cbo02 = nullptr;
  TLabel* lbl03 = nullptr;
  TComboBox* cbo03 = nullptr;
  TLabel* lbl04 = nullptr;
  TEdit* ed04 = nullptr;
  TLabel* lbl05 = nullptr;
  TEdit* ed05 = nullptr;

  void DefineModule() override;
  bool InitWithParams(const Variant& params) override;
  bool GetOptionCaptions(Variant& captions, int moduleCount) override;
  bool GetOptionValues(Variant& values, int moduleCount) override;
  void F2KeyAction(int key, TWinControl* control) override;

  // The form class reference registered with the controller.
  static TfrmBaseGene* Create(TComponent* owner);
};

}  // namespace qm
