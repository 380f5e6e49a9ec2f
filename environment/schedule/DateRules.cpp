/*
 * Reads and writes date-rule texts and applies the rules to a job's option values. Parse splits a
 * text on kDateRuleSeparator and reads each date's five fields with MoveOf, and Text writes them
 * back in the same order with AppendMove. RelativeDate does the arithmetic through DateAddText,
 * and MovedDate skips it when a move does nothing. MoveOptionValues walks a rule array, parsing
 * each rule and writing moved dates into a copy of the values, and EvaluateDynamicFields returns
 * the empty text where it would raise.
 */
#include "environment/schedule/DateRules.h"

#include "environment/schedule/DateArithmetic.h"
#include "platform/Errors.h"

#include <limits>

namespace qm {

namespace {

// A range holds the type, the name, two moves of five fields each and the kind; a single date
// holds one move.
constexpr int kRangeFields = 13;
constexpr int kSingleFields = 8;

// A decimal text as the rule's users read it: surrounding blanks ignored, 0 when no number.
int RuleNumber(const QString& text) {
  bool ok = false;
  // " 3 " gives 3; "x" and the empty text give 0.
  const int value = text.trimmed().toInt(&ok);
  return ok ? value : 0;
}

TDateMove MoveOf(const QStringList& fields, int first) {
  TDateMove move;
  // Any text other than "Y" switches the date off.
  move.On = fields[first] == QLatin1String("Y");
  move.Count = fields[first + 1];
  move.Unit = fields[first + 2];
  move.Mode = fields[first + 3];
  move.Days = fields[first + 4];
  return move;
}

void AppendMove(QStringList& fields, const TDateMove& move) {
  fields << (move.On ? QStringLiteral("Y") : QStringLiteral("N")) << move.Count << move.Unit
         << move.Mode << move.Days;
}

// A move of whole weeks and days in days; none when it is beyond the day counts DateAddText
// takes, by which no date of years 1 to 9999 could be moved anyway.
std::optional<int> MoveDays(int weeks, int days) {
  // Summed in long long so that a week count such as 400000000 (2800000000 days) is refused
  // instead of wrapping.
  const long long total = 7LL * weeks + days;
  if (total < std::numeric_limits<int>::min() || total > std::numeric_limits<int>::max())
    return std::nullopt;
  return static_cast<int>(total);
}

// Element i of an array by its own indexes; raises when it has none.
template <typename V>
V& ElementOf(V& array, int i, const QString& what) {
  // The array's own bounds are used, so a list from 1 is indexed from 1; more than one dimension
  // also raises.
  if (array.DimCount() != 1 || i < array.Bound(1).Low || i > array.Bound(1).High)
    throw EConvertError(QStringLiteral("%1 has no element %2").arg(what).arg(i));
  return array[i];
}

}  // namespace

bool TDateMove::MovesNothing() const {
  // Compared as texts, so " 0" or "00" count as a move although RuleNumber reads them as 0; Unit
  // is not looked at.
  return Count == QLatin1String("0") && Mode == QLatin1String("0") && Days == QLatin1String("0");
}

TDateRule TDateRule::NewRange(const QString& name) {
  TDateRule rule;
  rule.Range = true;
  rule.Name = name;
  return rule;
}

TDateRule TDateRule::NewSingle(const QString& name) {
  TDateRule rule;
  rule.Name = name;
  return rule;
}

std::optional<TDateRule> TDateRule::Parse(const QString& text) {
  const QStringList fields = text.split(kDateRuleSeparator);
  TDateRule rule;
  // Any type other than "0" is read as a single date and must then be exactly "1".
  rule.Range = fields.value(0) == QLatin1String("0");
  const int count = rule.Range ? kRangeFields : kSingleFields;
  if (fields.size() < count || (!rule.Range && fields.value(0) != QLatin1String("1")))
    return std::nullopt;
  rule.Name = fields[1];
  rule.Begin = MoveOf(fields, 2);
  if (rule.Range) rule.End = MoveOf(fields, 7);
  // The kind is the last field of the type, the 13th for a range or the 8th for a single date; a
  // range's end reads fields 7 to 11.
  rule.Kind = fields[count - 1];
  if (fields.size() > count) {
    bool ok = false;
    // An index that does not read as a number is dropped, leaving the rule without one; later
    // fields are never read.
    const int index = fields[count].trimmed().toInt(&ok);
    if (ok) rule.OptionIndex = index;
  }
  return rule;
}

QString TDateRule::Text() const {
  QStringList fields{Range ? QStringLiteral("0") : QStringLiteral("1"), Name};
  AppendMove(fields, Begin);
  if (Range) AppendMove(fields, End);
  fields << Kind;
  // Written only when present, as the field after the kind, where Parse looks for it.
  if (OptionIndex) fields << QString::number(*OptionIndex);
  return fields.join(kDateRuleSeparator);
}

QString RelativeDate(const QString& base, const QString& count, const QString& unit,
                     const QString& mode, const QString& days) {
  const int n = RuleNumber(count);
  // A year-month moves by months only, ignoring unit, mode and days: "202401" with n = -1 becomes
  // "20240101", then "20231201", then "202312".
  if (base.size() <= 6)
    return DateAddText(Variant(base + QStringLiteral("01")), QStringLiteral("M"), n).left(6);
  const Variant baseDate(base);
  if (unit != QLatin1String("0")) {
    const QString moved = DateAddText(baseDate, QStringLiteral("M"), n);
    if (moved.isEmpty()) return moved;
    // The days are added after the month move: count 1 and days -1 from 20240115 give 20240214.
    if (mode == QLatin1String("0"))
      return DateAddText(Variant(moved), QStringLiteral("D"), RuleNumber(days));
    const int year = moved.left(4).toInt(), month = moved.mid(4, 2).toInt();
    // Modes 1 and 2 keep the moved year and month and replace the day; any other mode returns the
    // moved date itself.
    if (mode == QLatin1String("1")) return moved.left(6) + QStringLiteral("01");
    if (mode == QLatin1String("2"))
      return moved.left(6) + QString::asprintf("%02d", DaysInMonth(year, month));
    return moved;
  }
  if (mode != QLatin1String("0")) {
    const std::optional<int> weeks = MoveDays(n, 0);
    const QString week = weeks ? DateAddText(baseDate, QStringLiteral("D"), *weeks) : QString();
    // When the week move fails, the empty text gives weekday 0 and so an empty result.
    const int weekday = CompactDayOfWeek(week);
    if (weekday == 0) return QString();
    // From Wednesday 20240110 (weekday 4), mode "1" shifts -3 to Sunday 20240107; any other
    // non-zero mode shifts +3 to Saturday 20240113.
    const int shift = mode == QLatin1String("1") ? 1 - weekday : 7 - weekday;
    return DateAddText(Variant(week), QStringLiteral("D"), shift);
  }
  const std::optional<int> shift = MoveDays(n, RuleNumber(days));
  return shift ? DateAddText(baseDate, QStringLiteral("D"), *shift) : QString();
}

QString MovedDate(const QString& base, const TDateMove& move) {
  // A base that moves nothing is returned unchecked, even when it is no date.
  return move.MovesNothing() ? base
                             : RelativeDate(base, move.Count, move.Unit, move.Mode, move.Days);
}

Variant MoveOptionValues(const Variant& values, const Variant& rules, const QString& runDate) {
  Variant result = values;
  if (rules.DimCount() != 1 || rules.Bound(1).Low != 0)
    throw EConvertError(QStringLiteral("The date rules are no list from 0"));
  // The count comes from element 0, not from the bound; ElementOf raises when it names more rules
  // than the array holds.
  const int count = rules[0].ToInt();
  for (int i = 1; i <= count; ++i) {
    const Variant& text = ElementOf(rules, i, QStringLiteral("The date rules"));
    const std::optional<TDateRule> rule = TDateRule::Parse(VarToStr(text));
    if (!rule) throw EConvertError(QStringLiteral("Date rule %1 does not read").arg(i));
    if (!rule->OptionIndex)
      throw EConvertError(
          QStringLiteral("The date rule of %1 names no option of the job").arg(rule->Name));
    // Checked inside the loop, so a count of 0 returns the values unchanged whatever their shape.
    if (!values.IsArray()) throw EConvertError(QStringLiteral("The option values are no list"));
    // A year-month rule moves from the run date's first six characters, which RelativeDate then
    // treats as a year-month.
    const QString base = rule->Kind == QLatin1String("D") ? runDate : runDate.left(6);
    const QString what = QStringLiteral("The option values");
    // A reference into the copy: moves are written into result, never into values.
    Variant& value = ElementOf(result, *rule->OptionIndex, what);
    if (!rule->Range) {
      if (rule->Begin.On) value = MovedDate(base, rule->Begin);
      continue;
    }
    const QString range = QStringLiteral("The value of %1").arg(rule->Name);
    // A range's option value must itself be a list holding elements 1 and 2 by its own bounds.
    if (rule->Begin.On) ElementOf(value, 1, range) = MovedDate(base, rule->Begin);
    if (rule->End.On) ElementOf(value, 2, range) = MovedDate(base, rule->End);
  }
  return result;
}

Variant EvaluateDynamicFields(const Variant& values, const Variant& rules, const QString& runDate) {
  try {
    return MoveOptionValues(values, rules, runDate);
  } catch (const std::exception&) {
    return Variant(QString());
  }
}

}  // namespace qm
