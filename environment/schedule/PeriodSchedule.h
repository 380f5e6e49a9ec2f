// Periodic schedules: when a periodic job runs and with which option values. The option form
// describes the schedule in the job package, the application server runs it; both compute the
// runs here.
//
// Package elements of a periodic job: 2 the option values, 3 the period settings ["Y", run
// time "hh:mm", cycle, range], 4 the date rules [n, rule 1, ..., rule n] (DateRules.h). The
// cycle is [kind, parameters]:
//   0 every N days          N
//   1 every N weeks         [N, weekday 0 Sunday .. 6 Saturday]
//   2 every N months        [0, N, day of month] or [1, N, n-th 0..3 first to fourth / 4 last,
//                           weekday]
//   3 every N hours         N, fractions allowed
// and the range [start "yyyymmdd", 0] without end, [start, 1, runs] for a number of runs, or
// [start, 2, end "yyyymmdd"] until an end date. Numbers may come as texts, as the form's editors
// hold them.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "platform/Variant.h"

namespace qm {

enum class TCycleKind { Days = 0, Weeks = 1, Months = 2, Hours = 3 };
enum class TCycleRange { NoEnd = 0, Runs = 1, EndDate = 2 };

struct TPeriodSettings {
  int RunHour = 0;
  int RunMinute = 0;
  TCycleKind Kind = TCycleKind::Days;
  int Every = 1;               // N days, weeks or months
  int Weekday = 0;             // 0 Sunday to 6 Saturday: weekly, and monthly by weekday
  bool ByWeekday = false;      // monthly on the n-th weekday instead of a day of the month
  int MonthDay = 1;            // monthly on this day
  int Ordinal = 0;             // monthly by weekday: 0 to 3 the first to fourth, 4 the last
  double EveryHours = 1;       // hourly
  QString StartDate;           // "yyyymmdd"
  TCycleRange Range = TCycleRange::NoEnd;
  int Runs = 0;                // for TCycleRange::Runs
  QString EndDate;             // for TCycleRange::EndDate
};

// The settings of package element 3; raises EConvertError saying what does not read.
TPeriodSettings ReadPeriodSettings(const Variant& settings);

// The first run date ("yyyymmdd") of a cycle (`[kind, parameters]`) from a start date; empty
// for the hourly cycle, whose first run is the moment the job was assembled, and when the
// start or the cycle does not read.
QString FirstRunDateOf(const QString& start, const Variant& periodMode);

// The n-th (0 to 3: first to fourth; 4: last) weekday (0 Sunday to 6 Saturday) of a month, as
// "yyyymmdd"; empty when the month is out of range.
QString NthWeekdayOfMonth(int year, int month, int ordinal, int weekday);

// Whether a job package carries period settings.
bool IsPeriodicPackage(const Variant& package);

// The runs of a periodic job package.
class TPeriodicJob {
 public:
  // Reads and checks the schedule; `assembled` is the moment the job was assembled (the first
  // run of an hourly cycle). Raises EConvertError with the reason when the job cannot run as
  // described: settings that do not read, a cycle that can never run, an end before the first
  // run, date rules that cannot be applied to the option values.
  TPeriodicJob(const Variant& package, double assembled);

  const TPeriodSettings& Settings() const { return settings_; }
  // The date of the first run, "yyyymmdd".
  QString FirstRunDate() const;
  // The moment of run n (from 1); none once the range has ended.
  std::optional<double> RunMoment(int n) const;
  // The option values a run at that moment receives: its date conditions moved to its date.
  // Raises EConvertError when a rule cannot be applied.
  Variant ValuesAt(double moment) const;
  // What the job will do that its settings do not say outright (a monthly day that some
  // months lack); empty when there is nothing to say.
  const QString& Note() const { return note_; }
  // Runs `from` to `from + count - 1` that take place, one line each:
  // "run<TAB>yyyy-MM-dd hh:mm:ss<TAB>option values".
  QStringList Preview(int from, int count) const;

 private:
  QString RunDate(int n) const;  // kinds 0 to 2

  TPeriodSettings settings_;
  Variant values_;
  Variant rules_;
  QString firstDate_;
  double firstMoment_ = 0;
  QString note_;
};

// A value as one line of text: lists as "[a, b]", texts as they are.
QString ValueLine(const Variant& value);
// A moment as "yyyy-MM-dd hh:mm:ss".
QString MomentText(double moment);

}  // namespace qm
