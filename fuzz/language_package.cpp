// Language package application: a package file of any bytes is opened by a language controller
// and applied to a form that holds each kind of component a package reaches, as the job forms
// apply theirs. A package that cannot be read is refused with a reason; whatever a readable
// package says that cannot be applied is skipped.
#include "controls/Parts.h"
#include "controls/SelectPnl.h"
#include "fuzz/FuzzSupport.h"
#include "language/LanguageController.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/Forms.h"
#include "platform/widgets/Grids.h"
#include "platform/widgets/StdCtrls.h"

#include <cstdint>
#include <cstdlib>

namespace {

using namespace qm;

TForm* NewForm() {
  auto* form = CreateForm<TForm>(nullptr);
  form->SetName(QStringLiteral("frmFuzz"));
  auto* pages = MakePart<TPageControl>(form, form, "pgOption");
  auto* sheet = MakePart<TTabSheet>(form, pages, "tsOption1");
  sheet->SetPageControl(pages);
  MakePart<TLabel>(form, sheet, "lblName");
  MakePart<TEdit>(form, sheet, "edName");
  auto* combo = MakePart<TComboBox>(form, sheet, "cboKind");
  combo->Items()->Add(QStringLiteral("one"));
  combo->SetItemIndex(0);
  auto* view = MakePart<TListView>(form, sheet, "lvRows");
  view->Columns()->Add()->SetCaption(QStringLiteral("c0"));
  view->Items()->Add()->SetCaption(QStringLiteral("i0"));
  auto* tree = MakePart<TTreeView>(form, sheet, "tvTree");
  tree->Items()->AddChild(tree->Items()->AddChild(nullptr, QStringLiteral("n0")),
                          QStringLiteral("n1"));
  MakePart<TMemo>(form, sheet, "meNotes");
  MakePart<TCheckBox>(form, sheet, "chkOne");
  MakePart<TBitBtn>(form, form, "btnOk");
  MakePart<TStatusBar>(form, form, "sbInfo")->Panels()->Add();
  MakePart<TStringGrid>(form, sheet, "grRows");
  MakePart<TSelectPanel>(form, sheet, "spRange");
  return form;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::StartApplication();
  const fuzz::InputFile file(
      QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  TForm* form = NewForm();
  {
    TLanguageController controller(nullptr);
    controller.SetFileName(file.Path());
    try {
      controller.SetActive(true);
    } catch (const LanguageControllerError& error) {
      if (error.Message().isEmpty()) std::abort();
    }
    if (controller.Active()) controller.GetReader()->ReadComponent(form);
  }
  form->Free();
  fuzz::ProcessPendingEvents();
  return 0;
}
