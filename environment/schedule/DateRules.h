// Date rules: a date condition of a job form that moves with a base date (the first day of
// the following month, the Saturday of the week before, three days earlier, ...), and the
// relative-date computation behind them.
//
// A rule is one text of fields separated by the character 3. A range (a selection panel's
// begin and end) has 13 fields: "0", component name, then for the begin "Y"/"N", count, unit,
// mode, days, the same five for the end, and the kind "D" (a date) or "M" (a year-month). A
// single date (an edit) has 8: "1", component name, "Y"/"N", count, unit, mode, days, kind.
// Units are 0 weeks and 1 months; modes 0 plus/minus days, 1 first day, 2 last day. A
// periodic job's rules carry one more field, the position of the condition's option in the
// job package.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "platform/Variant.h"

namespace qm {

inline constexpr QChar kDateRuleSeparator = QChar(3);

// How one date of a rule moves; the numbers are kept as the decimal texts the rule holds.
struct TDateMove {
  bool On = false;
  QString Count = QStringLiteral("0");
  QString Unit = QStringLiteral("0");
  QString Mode = QStringLiteral("0");
  QString Days = QStringLiteral("0");

  // Count, mode and days all "0": the rule's users keep the base date.
  bool MovesNothing() const;
};

struct TDateRule {
  bool Range = false;  // a selection panel's range (type "0"), else a single date (type "1")
  QString Name;        // the condition's component
  TDateMove Begin;     // the single date, or the range's begin
  TDateMove End;       // the range's end
  QString Kind = QStringLiteral("D");  // "D" a date, "M" a year-month
  std::optional<int> OptionIndex;      // the first appended option index, when there is one

  // A new rule: off, every number 0, kind "D".
  static TDateRule NewRange(const QString& name);
  static TDateRule NewSingle(const QString& name);
  // The rule of a text; none when it lacks fields of its type. Fields after the option index
  // (the index appended again by a second submission) are ignored.
  static std::optional<TDateRule> Parse(const QString& text);
  // The rule's text, with its option index when it has one.
  QString Text() const;
};

// The date `base` moved by a rule's count, unit, mode and days (decimal texts). A base of at
// most six characters is a year-month: it moves by `count` months and stays a year-month.
// Otherwise months (unit not "0") move by whole months, then to plus/minus days, the first or
// the last day of that month; weeks move by 7 x count days, then to plus/minus days, or to the
// Sunday that begins or the Saturday that ends that week. Empty when the base is no date.
QString RelativeDate(const QString& base, const QString& count, const QString& unit,
                     const QString& mode, const QString& days);
// The base itself when the move moves nothing, else RelativeDate.
QString MovedDate(const QString& base, const TDateMove& move);

// The option values (a list by option index) with every switched-on date of the rules moved
// from the run date ("yyyymmdd"; a year-month condition takes its first six characters).
// `rules` is a date-rule array [n, rule 1, ..., rule n]. A range's value is its option's two-part
// value, element 1 the begin and element 2 the end. The empty text when any rule cannot be
// applied (no option index, no such option, a value of the wrong shape).
Variant EvaluateDynamicFields(const Variant& values, const Variant& rules, const QString& runDate);
// The same; raises EConvertError naming the rule that cannot be applied.
Variant MoveOptionValues(const Variant& values, const Variant& rules, const QString& runDate);

}  // namespace qm
