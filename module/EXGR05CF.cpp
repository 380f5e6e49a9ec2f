/*
 * Builds the transfer form's option page in code and answers the framework's option requests for
 * it. The constructor uses small factory helpers to put three drop-down lists, two edits and their
 * labels on tsOption1, then fixes their tab order. InitWithParams sets default choices only on the
 * first initialisation. GetOptionCaptions and GetOptionValues report the options in slots 1 to 5,
 * matching the count declared in DefineModule.
 */
#include "module/EXGR05CF.h"

#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/StdCtrls.h"

namespace qm {

namespace {

TLabel* MakeLabel(TfrmExgr05* form, const char* name, const char* caption, int left, int top) {
  auto* label = new TLabel(form, form->tsOption1);
  label->SetName(QLatin1String(name));
  label->SetCaption(QString::fromUtf8(caption));
  label->SetLeft(left);
  label->SetTop(top);
  return label;
}

TComboBox* MakeList(TfrmExgr05* form, const char* name, QRect bounds,
                    std::initializer_list<const char*> items) {
  auto* combo = new TComboBox(form, form->tsOption1);
  combo->SetName(QLatin1String(name));
  combo->SetStyle(csDropDownList);
  // The height in bounds is ignored because the combo keeps its own height, so callers pass zero.
  combo->SetBounds(bounds.x(), bounds.y(), bounds.width(), combo->Height());
  QStringList lines;
  for (const char* item : items) lines << QString::fromUtf8(item);
  combo->Items()->SetLines(lines);
  return combo;
}

TEdit* MakeEdit(TfrmExgr05* form, const char* name, int left, int top, int width) {
  auto* edit = new TEdit(form, form->tsOption1);
  edit->SetName(QLatin1String(name));
  edit->SetBounds(left, top, width, edit->Height());
  return edit;
}

}  // namespace

TfrmExgr05::TfrmExgr05(TComponent* owner) : TfrmBaseRpt(owner) {
  SetName(QStringLiteral("frmExgr05"));
  // Keeps the inherited position and sets only the size, 556 by 268.
  SetBounds(Left(), Top(), 556, 268);
  lbl01 = MakeLabel(this, "lbl01", "来源产品别", 18, 17);
  cbo01 = MakeList(this, "cbo01", {87, 15, 83, 0}, {"1.KX-ERP", "2.Tavix", "3.全部"});
  lbl02 = MakeLabel(this, "lbl02", "目的产品别", 18, 50);
  cbo02 = MakeList(this, "cbo02", {87, 49, 83, 0}, {"1.KX-ERP ", "2.Tavix ", "3.全部"});
  lbl03 = MakeLabel(this, "lbl03", "抛转单据", 31, 85);
  cbo03 = MakeList(this, "cbo03", {87, 83, 83, 0},
                   {"1.订单 ", "2.订单变更 ", "3.销货 ", "4.销售发票 ", "5.销退 ", "6.采购 ",
                    "7.采购变更 ", "8.退货 ", "9.基本信息 ", "A.全部"});
  lbl04 = MakeLabel(this, "lbl04", "来源版号", 188, 20);
  ed04 = MakeEdit(this, "ed04", 244, 15, 92);
  lbl05 = MakeLabel(this, "lbl05", "目的版号", 188, 52);
  ed05 = MakeEdit(this, "ed05", 244, 49, 92);
  // Only the five input controls get a tab position: the lists first, then the two edits, numbered
  // 0 to 4 in this order.
  const TWinControl* order[] = {cbo01, cbo02, cbo03, ed04, ed05};
  for (int i = 0; i < 5; ++i) const_cast<TWinControl*>(order[i])->SetTabOrder(i);
}

TfrmBaseGene* TfrmExgr05::Create(TComponent* owner) { return CreateForm<TfrmExgr05>(owner); }

void TfrmExgr05::DefineModule() {
  TfrmBaseRpt::DefineModule();
  SetModuleOptionCount(5);
}

bool TfrmExgr05::InitWithParams(const Variant& params) {
  // The form is initialised once: a repeated call keeps the user's choices.
  if (!CompanyID.isEmpty()) return TfrmBaseRpt::InitWithParams(params);
  bool result = TfrmBaseRpt::InitWithParams(params);
  try {
    // Index 2 is the third entry of the first two lists, and index 0 is the first entry of cbo03.
    cbo01->SetItemIndex(2);
    cbo02->SetItemIndex(2);
    cbo03->SetItemIndex(0);
    PageEndControls.push_back(ed05);
  } catch (const std::exception&) {
    // A failure while setting the defaults makes the call report false even when the base
    // succeeded.
    result = false;
  }
  return result;
}

bool TfrmExgr05::GetOptionCaptions(Variant& captions, int moduleCount) {
  if (!TfrmBaseRpt::GetOptionCaptions(captions, moduleCount)) return false;
  try {
    // Each slot pairs a label's caption with the name its control was given in the constructor.
    captions[1] = VarArrayOf({lbl01->Caption(), "cbo01"});
    captions[2] = VarArrayOf({lbl02->Caption(), "cbo02"});
    captions[3] = VarArrayOf({lbl03->Caption(), "cbo03"});
    captions[4] = VarArrayOf({lbl04->Caption(), "ed04"});
    captions[5] = VarArrayOf({lbl05->Caption(), "ed05"});
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TfrmExgr05::GetOptionValues(Variant& values, int moduleCount) {
  if (!TfrmBaseRpt::GetOptionValues(values, moduleCount)) return false;
  try {
    const auto choice = [](TComboBox* combo) {
      // The code is the one-based position as text: ItemIndex 1 gives "2", paired with the visible
      // entry text.
      return VarArrayOf({QString::number(combo->ItemIndex() + 1), combo->GetText()});
    };
    values[1] = choice(cbo01);
    values[2] = choice(cbo02);
    // The tenth entry of cbo03 is coded "A" instead of the "10" that ItemIndex 9 plus one would
    // give.
    values[3] = cbo03->ItemIndex() == 9 ? VarArrayOf({"A", cbo03->GetText()}) : choice(cbo03);
    values[4] = ed04->GetText();
    values[5] = ed05->GetText();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TfrmExgr05::F2KeyAction(int key, TWinControl* control) {
  TfrmBaseRpt::F2KeyAction(key, control);
}

}  // namespace qm
