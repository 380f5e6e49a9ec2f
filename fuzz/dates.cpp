// The date and text helpers that read what users type and what schemes and job packages carry:
// display dates of the company's date kind as keys, date texts in a date order, compact dates,
// date-rule texts and the relative dates they give. Any text gives a date, a key, the text back
// or nothing, never a crash; a rule text that reads is written back to a text that reads the
// same.
//
// Input: a byte for the unit, four bytes of a count, then texts separated by zero bytes: the
// separator, a display date, a base date and the fields of a move, then the rule texts. The
// display date is read in every date kind and order, and in none.
#include "environment/LibStrs.h"
#include "environment/schedule/DateArithmetic.h"
#include "environment/schedule/DateRules.h"
#include "framework/BaseGene.h"
#include "fuzz/FuzzSupport.h"
#include "platform/widgets/Classes.h"

#include <cstdint>
#include <cstdlib>

namespace {

using namespace qm;

TfrmBaseGene* Form() {
  static TfrmBaseGene* form = [] {
    fuzz::StartApplication();
    return CreateForm<TfrmBaseGene>(nullptr);
  }();
  return form;
}

void CheckRule(const QString& text) {
  const std::optional<TDateRule> rule = TDateRule::Parse(text);
  if (!rule) return;
  const QString written = rule->Text();
  const std::optional<TDateRule> again = TDateRule::Parse(written);
  if (!again || again->Text() != written) std::abort();
  MovedDate(QStringLiteral("20240229"), rule->Begin);
  MovedDate(QStringLiteral("202402"), rule->End);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader input(data, size);
  const QString unit = QString(QLatin1Char("DMYdx"[input.Byte() % 5]));
  const int count = input.Int32();
  const QString separator = input.Field();
  const QString display = input.Field();
  const QString base = input.Field();
  const QString moveCount = input.Field(), moveUnit = input.Field(), mode = input.Field(),
                days = input.Field();

  TfrmBaseGene* form = Form();
  form->SystemSettings->SetValues(QStringLiteral("Sys002"), separator);
  double date = 0;
  for (int kind = 0; kind <= 6; ++kind) {  // 1 to 5, and kinds that are none
    form->SystemSettings->SetValues(QStringLiteral("Sys001"), QString::number(kind));
    form->DisplayDateToKey(display, true, QStringLiteral("-1"));
    form->DisplayYearMonthToKey(display);
    if (const double parsed = ParseDateText(display, kind, separator); parsed != 0) date = parsed;
    FormatDateText(kind, separator, date);
    FormatYearMonthText(kind, separator, date);
  }
  CompactToDate(display);
  IsValidCompactDate(display);
  CompactDayOfWeek(display);
  DateAddText(Variant(base), unit, count);
  DateAddText(Variant::FromDate(date), unit, count);
  RelativeDate(base, moveCount, moveUnit, mode, days);

  const QStringList rules = input.Rest().split(QLatin1Char('\n'));
  VariantList ruleList{Variant(static_cast<int>(rules.size()))};
  for (const QString& rule : rules) {
    CheckRule(rule);
    ruleList.push_back(Variant(rule));
  }
  // Option values as a job package carries them: single dates and two-part ranges.
  const Variant values = VarArrayOf(
      {Variant(base), VarArrayOf({Variant(), Variant(base), Variant(display)}), Variant(count)});
  EvaluateDynamicFields(values, VarArrayOf(ruleList), base);
  return 0;
}
