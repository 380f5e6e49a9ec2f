// Saved option values: a scheme's names and values restored onto a job form whose options
// include selection panels, date and year-month edits, a combo box, a check box and a spin
// edit, then read back as a scheme would save them; and the panels' saved value on its own,
// which reads any text as some value or as none and, once written, reads back the same.
//
// A job form takes long to make, so one serves every input; each input starts from the same
// option values, restored by a scheme of its own (what an input changed besides the values,
// such as a mask or a width, stays for the next).
//
// Input: a byte for the date kind, then the names (separated by ";") and after a zero byte the
// values (separated by CR LF).
#include "controls/BtChkBox.h"
#include "controls/Parts.h"
#include "controls/QmSpin.h"
#include "controls/SelectPanelModel.h"
#include "controls/SelectPnl.h"
#include "framework/BaseGene.h"
#include "fuzz/FuzzSupport.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/Mask.h"
#include "platform/widgets/StdCtrls.h"

#include <cstdint>
#include <cstdlib>

namespace {

using namespace qm;

const char kAllNames[] =
    "spDate.Style;spList.Style;spChoice.Style;edDate.Text;edMonth.Text;edText.Text;"
    "cboKind.ItemIndex;chkOne.Checked;seCount.Value";
const char kStartValues[] =
    "sp_Range\x03\x03\r\nsp_Discrete\x03\r\nsp_UserChoice\x03" "False\x03\r\n\r\n\r\n\r\n"
    "-1\r\nFalse\r\n0\r\n";

TfrmBaseGene* NewForm() {
  auto* form = CreateForm<TfrmBaseGene>(nullptr);
  TWinControl* page = form->tsOption1;
  MakePart<TSelectPanel>(form, page, "spDate");
  MakePart<TSelectPanel>(form, page, "spList")->SetStyle(sp_Discrete);
  MakePart<TSelectPanel>(form, page, "spChoice")->SetStyle(sp_UserChoice);
  MakePart<TMaskEdit>(form, page, "edDate");
  MakePart<TMaskEdit>(form, page, "edMonth");
  MakePart<TEdit>(form, page, "edText");
  auto* combo = MakePart<TComboBox>(form, page, "cboKind");
  combo->Items()->Add(QStringLiteral("one"));
  combo->Items()->Add(QStringLiteral("two"));
  MakePart<TBitCheckBox>(form, page, "chkOne");
  MakePart<TQmSpinEdit>(form, page, "seCount");
  form->SetDateControls(QStringLiteral("spDate,edDate"));
  form->YearMonthControls = QStringLiteral("edMonth");
  return form;
}

void CheckPanelValue(const QString& text) {
  const std::optional<TPanelValue> value = ParsePanelValue(text);
  if (!value) return;
  const QString written = SavedPanelValue(*value);
  const std::optional<TPanelValue> again = ParsePanelValue(written);
  if (!again || SavedPanelValue(*again) != written) std::abort();
}

void CheckRanges(const QString& begin, const QString& final) {
  for (int type = vt_String; type <= vt_OtherMask; ++type) {
    for (int date = dt_NoneCare; date <= dt_YYYMMDD; ++date) {
      TRangeRules rules;
      rules.ValueType = static_cast<TValueType>(type);
      rules.DateType = static_cast<TDateType>(date);
      QString b = begin, f = final;
      CheckRange(b, f, rules);
      ReadPanelDate(begin, rules.DateType, rules.DateSign);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::StartApplication();
  fuzz::InputReader input(data, size);
  const int kind = input.Byte() % 6;
  const QString names = input.Field();
  const QString values = input.Rest();

  const QStringList lines = values.split(QStringLiteral("\r\n"));
  for (const QString& line : lines) CheckPanelValue(line);
  CheckRanges(lines.value(0), lines.value(1));

  static TfrmBaseGene* form = NewForm();
  form->SystemSettings->SetValues(QStringLiteral("Sys001"), QStringLiteral("1"));
  if (!form->ApplySavedValues(QLatin1String(kAllNames), QLatin1String(kStartValues)))
    std::abort();
  form->SystemSettings->SetValues(QStringLiteral("Sys001"), QString::number(kind));
  form->ApplySavedValues(names, values);
  // Read back as a scheme saves them.
  for (const QString& entry : names.split(QLatin1Char(';'))) {
    const qsizetype dot = entry.indexOf(QLatin1Char('.'));
    if (TComponent* c = dot > 0 ? form->FindComponent(entry.left(dot).trimmed()) : nullptr)
      form->ReadPropertyText(c, entry.mid(dot + 1));
  }
  fuzz::ProcessPendingEvents();
  return 0;
}
