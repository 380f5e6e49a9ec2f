/*
 * Turns a periodic job package into run moments and the option values of each run.
 * ReadPeriodSettings reads element 3 through ReadCycle and ReadRange, which check each number and
 * date and raise EConvertError through Refuse at the first one that does not fit. The TPeriodicJob
 * constructor finds the first run date with FirstRunDateOf, or the first moment for hourly cycles,
 * and tries the date rules once so that rules that cannot apply are refused up front. RunMoment
 * derives run n from the first date or moment alone, and Preview pairs each moment with ValuesAt,
 * which moves the date conditions to that run's date.
 */
#include "environment/schedule/PeriodSchedule.h"

#include <cmath>

#include "environment/schedule/DateArithmetic.h"
#include "environment/schedule/DateRules.h"
#include "platform/Errors.h"

namespace qm {

namespace {

// Date values count days, with the time of day as the fraction, so seconds are divided by this.
constexpr double kSecondsPerDay = 86400.0;

[[noreturn]] void Refuse(const QString& why) { throw EConvertError(why); }

// Element k of a list by its own indexes, Empty when it has none.
Variant At(const Variant& list, int k) {
  // A missing element comes back Empty instead of raising here, so it reaches the checks of the
  // caller.
  if (list.DimCount() != 1) return Variant();
  const ArrayBound b = list.Bound(1);
  return k >= b.Low && k <= b.High ? list[k] : Variant();
}

// A whole number given as a number or as the decimal text of an editor.
std::optional<int> WholeNumber(const Variant& value) {
  if (value.Type() == VarType::Integer) return value.ToInt();
  if (!value.IsText() && value.Type() != VarType::Double) return std::nullopt;
  bool ok = false;
  const double number = VarToStr(value).trimmed().toDouble(&ok);
  // "12" and 12.0 give 12, and "12.5" is refused; the 1e9 limit keeps the cast to int in range.
  if (!ok || number != std::trunc(number) || std::fabs(number) > 1e9) return std::nullopt;
  return static_cast<int>(number);
}

int NumberIn(const Variant& value, int low, int high, const QString& what) {
  const std::optional<int> number = WholeNumber(value);
  if (!number)
    Refuse(QStringLiteral("The %1 \"%2\" is not a whole number").arg(what, VarToStr(value)));
  if (*number < low || *number > high)
    Refuse(QStringLiteral("The %1 %2 is not between %3 and %4: the job could never run")
               .arg(what)
               .arg(*number)
               .arg(low)
               .arg(high));
  return *number;
}

QString CompactIn(const Variant& value, const QString& what) {
  const QString text = VarToStr(value).trimmed();
  // The date must both exist and lie within the range IsValidCompactDate allows; the trimmed text
  // is what gets stored.
  if (text.isEmpty() || CompactToDate(text) == 0 || !IsValidCompactDate(text))
    Refuse(QStringLiteral("The %1 \"%2\" is not a date").arg(what, text));
  return text;
}

void ReadCycle(const Variant& mode, TPeriodSettings& s) {
  // Checked to 0 to 3 before the cast, so the switch sees only the four enumerators.
  const int kind = NumberIn(At(mode, 0), 0, 3, QStringLiteral("cycle kind"));
  s.Kind = static_cast<TCycleKind>(kind);
  const Variant p = At(mode, 1);
  switch (s.Kind) {
    // For days the parameter is the number itself; the other kinds take a list.
    case TCycleKind::Days:
      s.Every = NumberIn(p, 1, 999, QStringLiteral("number of days"));
      break;
    case TCycleKind::Weeks:
      s.Every = NumberIn(At(p, 0), 1, 99, QStringLiteral("number of weeks"));
      s.Weekday = NumberIn(At(p, 1), 0, 6, QStringLiteral("weekday"));
      break;
    case TCycleKind::Months:
      // Element 0 chooses the monthly line, and the later elements are read according to that
      // choice.
      s.ByWeekday = NumberIn(At(p, 0), 0, 1, QStringLiteral("monthly line")) == 1;
      s.Every = NumberIn(At(p, 1), 1, 99, QStringLiteral("number of months"));
      if (s.ByWeekday) {
        s.Ordinal = NumberIn(At(p, 2), 0, 4, QStringLiteral("weekday of the month"));
        s.Weekday = NumberIn(At(p, 3), 0, 6, QStringLiteral("weekday"));
      } else {
        s.MonthDay = NumberIn(At(p, 2), 1, 31, QStringLiteral("day of the month"));
      }
      break;
    case TCycleKind::Hours: {
      bool ok = p.Type() == VarType::Double || p.Type() == VarType::Integer;
      double hours = 0;
      if (ok) {
        hours = p.ToDouble();
      } else if (p.IsText()) {
        // A text such as " 1.5 " is read as a double; any other type leaves ok false and is
        // refused.
        hours = VarToStr(p).trimmed().toDouble(&ok);
      }
      // A run at least every second: anything finer could never keep up.
      if (!ok || !std::isfinite(hours) || hours * 3600 < 1)
        Refuse(QStringLiteral("The hourly cycle \"%1\" is not a positive number of hours: the "
                              "job could never run")
                   .arg(VarToStr(p)));
      // 0.25 passes as 900 seconds; 0.0002 is 0.72 seconds and is refused.
      s.EveryHours = hours;
      break;
    }
  }
}

void ReadRange(const Variant& range, TPeriodSettings& s) {
  s.StartDate = CompactIn(At(range, 0), QStringLiteral("start date"));
  // The range kind decides whether a third element is read at all.
  s.Range = static_cast<TCycleRange>(NumberIn(At(range, 1), 0, 2, QStringLiteral("cycle range")));
  if (s.Range == TCycleRange::Runs)
    s.Runs = NumberIn(At(range, 2), 1, 999999, QStringLiteral("number of runs"));
  else if (s.Range == TCycleRange::EndDate)
    s.EndDate = CompactIn(At(range, 2), QStringLiteral("end date"));
}

QString Compact(int year, int month, int day) {
  return QString::asprintf("%04d%02d%02d", year, month, day);
}

// The date of a compact text moved by whole days.
QString AddDays(const QString& compact, long long days) {
  // The day count is narrowed to int; an empty result from DateAddText passes through.
  return DateAddText(Variant(compact), QStringLiteral("D"), static_cast<int>(days));
}

// Year and month moved by n months.
bool MonthAfter(int year, int month, long long n, int& newYear, int& newMonth) {
  // Months count from 0 here, so December needs no correction: 2024, month 11, n = 3 gives t =
  // 24301, year 2025, month 2.
  const long long t = year * 12LL + (month - 1) + n;
  // Totals below year 0 or above year 9999 are refused before the int casts, and year 0 by the
  // return.
  if (t < 0 || t / 12 > 9999) return false;
  newYear = static_cast<int>(t / 12);
  newMonth = static_cast<int>(t % 12) + 1;
  return newYear >= 1;
}

// A day of the month, or the month's last day when the month is shorter.
QString DayOrLast(int year, int month, int day) {
  const QString wanted = Compact(year, month, day);
  // A day the month lacks, or a date outside the allowed range, gives the last day: 2023, 2, 31
  // gives 20230228.
  return CompactToDate(wanted) != 0 && IsValidCompactDate(wanted)
             ? wanted
             : Compact(year, month, DaysInMonth(year, month));
}

}  // namespace

TPeriodSettings ReadPeriodSettings(const Variant& settings) {
  if (settings.DimCount() != 1 || At(settings, 0).IsEmpty())
    Refuse(QStringLiteral("The period settings are no list"));
  if (VarToStr(At(settings, 0)) != QLatin1String("Y"))
    Refuse(QStringLiteral("The period settings are not switched on"));
  TPeriodSettings s;
  const QString time = VarToStr(At(settings, 1)).trimmed();
  // " 7:30" splits into "7" and "30"; "7:30:00" has three parts and is refused.
  const QStringList parts = time.split(QLatin1Char(':'));
  if (parts.size() != 2) Refuse(QStringLiteral("The run time \"%1\" is not hh:mm").arg(time));
  s.RunHour = NumberIn(parts[0], 0, 23, QStringLiteral("run hour"));
  s.RunMinute = NumberIn(parts[1], 0, 59, QStringLiteral("run minute"));
  // Run time, cycle and range are read in this order, so the first one that fails names the error.
  ReadCycle(At(settings, 2), s);
  ReadRange(At(settings, 3), s);
  return s;
}

QString NthWeekdayOfMonth(int year, int month, int ordinal, int weekday) {
  if (DaysInMonth(year, month) == 0 || year < 1 || year > 9999) return QString();
  // The last one counts back from the month's last day: January 2024 ends on Wednesday (4), and
  // for Friday (weekday 5, so 6) d = -2, giving a move of -5 days to 20240126.
  if (ordinal == 4) {
    const QString last = Compact(year, month, DaysInMonth(year, month));
    const int d = CompactDayOfWeek(last) - (weekday + 1);
    return AddDays(last, d >= 0 ? -d : -d - 7);
  }
  const QString first = Compact(year, month, 1);
  // Weekday + 1 matches CompactDayOfWeek's 1 for Sunday. For the second (1) Tuesday (2, so 3) of
  // January 2024, which starts on a Monday (2), c = 1, plus 7 days, gives 20240109.
  const int c = (weekday + 1) - CompactDayOfWeek(first);
  return AddDays(first, (c >= 0 ? c : c + 7) + 7LL * ordinal);
}

QString FirstRunDateOf(const QString& start, const Variant& periodMode) {
  TPeriodSettings s;
  try {
    ReadCycle(periodMode, s);
  } catch (const Exception&) {
    return QString();
  }
  if (CompactToDate(start) == 0) return QString();
  switch (s.Kind) {
    case TCycleKind::Days:
      return start;
    case TCycleKind::Weeks: {
      const int c = s.Weekday + 1, b = CompactDayOfWeek(start);
      // Weeks start on Sunday. When the wanted day comes earlier in the week than the start, that
      // week's run would precede the start, so all Every weeks are added. From Wednesday 20240110,
      // every 2 weeks on Monday: c = 2 < 4, so 14 days to 20240124, then -2 to 20240122.
      const int weeks = c < b ? s.Every : s.Every - 1;
      const QString t = AddDays(start, 7LL * weeks);
      // t keeps the start's weekday because it moved by whole weeks, so this lands on the wanted
      // day of t's week.
      return t.isEmpty() ? t : AddDays(t, c - CompactDayOfWeek(t));
    }
    case TCycleKind::Months: {
      if (!s.ByWeekday) {
        // The start month counts when its wanted day is still to come. From 20240115 with Every 1,
        // day 20 runs on 20240120 and day 10 on 20240210.
        const int m = s.MonthDay >= start.mid(6, 2).toInt() ? s.Every - 1 : s.Every;
        const QString t = DateAddText(Variant(start), QStringLiteral("M"), m);
        return t.isEmpty() ? t : DayOrLast(t.left(4).toInt(), t.mid(4, 2).toInt(), s.MonthDay);
      }
      QString result;
      // The first pass tries the month Every - 1 ahead. When that month's n-th weekday lies before
      // the start, the second pass tries Every months ahead. Compact texts of equal length compare
      // as their dates do.
      for (int m = s.Every - 1, pass = 0; pass < 2; m = s.Every, ++pass) {
        const QString t = DateAddText(Variant(start), QStringLiteral("M"), m);
        if (t.isEmpty()) return t;
        result = NthWeekdayOfMonth(t.left(4).toInt(), t.mid(4, 2).toInt(), s.Ordinal, s.Weekday);
        if (result >= start) break;
      }
      return result;
    }
    case TCycleKind::Hours:
      break;
  }
  return QString();
}

bool IsPeriodicPackage(const Variant& package) {
  return VarToStr(At(At(package, 3), 0)) == QLatin1String("Y");
}

TPeriodicJob::TPeriodicJob(const Variant& package, double assembled)
    : settings_(ReadPeriodSettings(At(package, 3))),
      values_(At(package, 2)),
      rules_(At(package, 4)) {
  const TPeriodSettings& s = settings_;
  // The run time as a fraction of a day: 07:30 gives 27000 / 86400 = 0.3125.
  const double runTime = (s.RunHour * 3600.0 + s.RunMinute * 60.0) / kSecondsPerDay;
  if (s.Kind == TCycleKind::Hours) {
    // Hourly runs start when the job was assembled, or on the start date when that is later.
    const double start = CompactToDate(s.StartDate) + runTime;
    // When the start date has already passed, an hourly job starts at the assembly moment itself.
    firstMoment_ = std::max(assembled, start);
    firstDate_ = CompactText(firstMoment_);
  } else {
    // The cycle list is rebuilt from the settings already read, in the shape FirstRunDateOf reads.
    const Variant mode =
        s.Kind == TCycleKind::Days
            ? VarArrayOf({0, s.Every})
            : s.Kind == TCycleKind::Weeks
                  ? VarArrayOf({1, VarArrayOf({s.Every, s.Weekday})})
                  : VarArrayOf({2, s.ByWeekday ? VarArrayOf({1, s.Every, s.Ordinal, s.Weekday})
                                               : VarArrayOf({0, s.Every, s.MonthDay})});
    firstDate_ = FirstRunDateOf(s.StartDate, mode);
    if (firstDate_.isEmpty() || !IsValidCompactDate(firstDate_))
      Refuse(QStringLiteral("The cycle has no run from the start date %1").arg(s.StartDate));
    firstMoment_ = CompactToDate(firstDate_) + runTime;
  }
  // An end date equal to the first run date is allowed.
  if (s.Range == TCycleRange::EndDate && s.EndDate < firstDate_)
    Refuse(QStringLiteral("The end date %1 is before the first run on %2: the job would never run")
               .arg(s.EndDate, firstDate_));
  if (!IsValidCompactDate(firstDate_))
    Refuse(QStringLiteral("The first run date %1 is out of range").arg(firstDate_));
  // The moved values are discarded; the call only makes a rule that cannot apply refuse the job
  // now rather than at a run.
  if (!rules_.IsEmpty() && !(rules_.IsText() && VarToStr(rules_).isEmpty()))
    MoveOptionValues(values_, rules_, firstDate_);  // raises for a rule that cannot apply
  // Some months lack days above 28, so the fallback to the last day in DayOrLast is announced.
  if (s.Kind == TCycleKind::Months && !s.ByWeekday && s.MonthDay > 28)
    note_ = QStringLiteral("In months without a day %1 the job runs on the month's last day")
                .arg(s.MonthDay);
}

QString TPeriodicJob::FirstRunDate() const { return firstDate_; }

QString TPeriodicJob::RunDate(int n) const {
  const TPeriodSettings& s = settings_;
  // Every run is derived from the first date, never from the run before, in long long so that k x
  // Every does not overflow before AddDays narrows it.
  const long long k = n - 1;
  switch (s.Kind) {
    case TCycleKind::Days: return AddDays(firstDate_, k * s.Every);
    case TCycleKind::Weeks: return AddDays(firstDate_, 7 * k * s.Every);
    case TCycleKind::Months: {
      int year = 0, month = 0;
      // Each month is computed afresh, so a day 31 that gave 20240229 still gives 20240331 for the
      // next month.
      if (!MonthAfter(firstDate_.left(4).toInt(), firstDate_.mid(4, 2).toInt(), k * s.Every, year,
                      month))
        return QString();
      return s.ByWeekday ? NthWeekdayOfMonth(year, month, s.Ordinal, s.Weekday)
                         : DayOrLast(year, month, s.MonthDay);
    }
    case TCycleKind::Hours: break;
  }
  return QString();
}

std::optional<double> TPeriodicJob::RunMoment(int n) const {
  const TPeriodSettings& s = settings_;
  if (n < 1 || (s.Range == TCycleRange::Runs && n > s.Runs)) return std::nullopt;
  double moment = 0;
  if (s.Kind == TCycleKind::Hours) {
    // Whole seconds, so that a fractional cycle does not drift.
    const double seconds = std::round((n - 1) * s.EveryHours * 3600.0);
    // The whole offset is rounded, not each step: every 0.25 hours, run 4 lies 2700 seconds, or
    // 0.03125 days, after the first.
    moment = firstMoment_ + seconds / kSecondsPerDay;
  } else {
    const QString date = RunDate(n);
    if (date.isEmpty()) return std::nullopt;
    // A dated run takes the time of day of the first moment.
    moment = CompactToDate(date) + (firstMoment_ - std::floor(firstMoment_));
  }
  const QString date = CompactText(moment);
  if (date.isEmpty() || !IsValidCompactDate(date)) return std::nullopt;
  // The end date is inclusive: a run on it takes place, and one after it does not.
  if (s.Range == TCycleRange::EndDate && date > s.EndDate) return std::nullopt;
  return moment;
}

Variant TPeriodicJob::ValuesAt(double moment) const {
  // Without rules, given as Empty or the empty text, every run gets the stored values unchanged.
  if (rules_.IsEmpty() || (rules_.IsText() && VarToStr(rules_).isEmpty())) return values_;
  return MoveOptionValues(values_, rules_, CompactText(moment));
}

QStringList TPeriodicJob::Preview(int from, int count) const {
  QStringList lines;
  for (int n = from; n < from + count; ++n) {
    const std::optional<double> moment = RunMoment(n);
    // The first run that does not take place ends the preview, so fewer than count lines may come
    // back; an exception from ValuesAt is not caught.
    if (!moment) break;
    lines << QStringLiteral("%1\t%2\t%3").arg(n).arg(MomentText(*moment),
                                                    ValueLine(ValuesAt(*moment)));
  }
  return lines;
}

QString ValueLine(const Variant& value) {
  // Nested lists are written recursively, each in its own brackets.
  if (!value.IsArray()) return VarToStr(value);
  QStringList cells;
  for (int i = 0; i < value.CellCount(); ++i) cells << ValueLine(value.Cell(i));
  return QLatin1Char('[') + cells.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString MomentText(double moment) {
  int year, month, day, hour, minute, second, msec;
  DecodeDate(moment, year, month, day);
  // Milliseconds are dropped from the text.
  DecodeTime(moment, hour, minute, second, msec);
  return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute,
                           second);
}

}  // namespace qm
