/*
 * Checks the date arithmetic of periodic jobs: the first run date for each cycle kind, the nth
 * weekday of a month, the run moments a TPeriodicJob yields within its range, the values each run
 * moves by its date rules, and the schedules its constructor refuses. The helpers build a cycle as
 * [kind, settings]: kind 0 counts days, 1 weekly, 2 monthly and 3 hours, as the cases use them.
 * Package wraps a cycle and a range into the job description the constructor reads, and Moments
 * collects RunMoment texts for runs 1 to count. A range reads [start date, end kind, value]: 0 has
 * no end, 1 gives a number of runs as text and 2 an end date.
 */
#include <gtest/gtest.h>

#include "environment/schedule/DateArithmetic.h"
#include "environment/schedule/DateRules.h"
#include "tests/environment/DateRuleText.h"
#include "environment/schedule/PeriodSchedule.h"
#include "platform/Errors.h"

namespace qm {
namespace {

using test::Rule;

// Weekly cycle [1, [every n weeks as text, weekday]]; the cases use 1 for Monday, 5 for Friday and
// 0 for Sunday, and 7 is refused.
Variant Weekly(int n, int weekday) { return VarArrayOf({1, VarArrayOf({QString::number(n), weekday})}); }
// Monthly on a day, sub-mode 0: [0, every n months, day], both as texts; a day past the month's
// length falls on its last day, so 31 gives 20240229 in February.
Variant MonthlyOnDay(int n, int day) {
  return VarArrayOf({2, VarArrayOf({0, QString::number(n), QString::number(day)})});
}
// Monthly on a weekday, sub-mode 1: ordinal 0 to 3 picks the first to fourth and 4 the last;
// unlike the day form, ordinal and weekday stay numbers.
Variant MonthlyOnWeekday(int n, int ordinal, int weekday) {
  return VarArrayOf({2, VarArrayOf({1, QString::number(n), ordinal, weekday})});
}

// A start date that already matches the cycle is the first run; otherwise the first matching date
// after it is. With a cycle of two weeks, 20240103 skips Friday 20240105 and runs first on
// 20240112. Hourly cycles and a seven-digit start yield an empty text.
TEST(FirstRunDate, FollowsEachCycleKind) {
  const struct {
    const char* start;
    Variant mode;
    const char* first;
  } cases[] = {
      {"20240110", VarArrayOf({0, "3"}), "20240110"},
      {"20240103", Weekly(1, 1), "20240108"},         // Wednesday start, Mondays: five days on
      {"20240101", Weekly(1, 1), "20240101"},         // a Monday start is the first run
      {"20240103", Weekly(2, 5), "20240112"},         // every 2 weeks on Friday: nine days on
      {"20240210", MonthlyOnDay(1, 31), "20240229"},  // no 31 February: its last day
      {"20240120", MonthlyOnDay(1, 15), "20240215"},
      {"20240120", MonthlyOnDay(1, 20), "20240120"},
      {"20240329", MonthlyOnWeekday(1, 4, 0), "20240331"},  // last Sunday of March
      {"20240429", MonthlyOnWeekday(1, 4, 0), "20240526"},  // April's was the 28th: May's
      {"20240101", MonthlyOnWeekday(1, 0, 1), "20240101"},  // first Monday
      {"20240102", MonthlyOnWeekday(1, 2, 3), "20240117"},  // third Wednesday
      {"20240110", VarArrayOf({3, 1.5}), ""},               // hourly: no first run date
      {"2024011", VarArrayOf({0, "1"}), ""},
  };
  // The failure message names the start and the mode, so a failing row can be told apart from the
  // others.
  for (const auto& c : cases)
    EXPECT_EQ(FirstRunDateOf(QString::fromLatin1(c.start), c.mode), QString::fromLatin1(c.first))
        << c.start << " " << ValueLine(c.mode).toStdString();
}

// Arguments are year, month, ordinal and weekday; ordinal 4 is the last and 3 the fourth, so March
// 2024 gives Friday the 22nd and not the last Friday, the 29th.
TEST(NthWeekday, FirstToFourthAndLast) {
  EXPECT_EQ(NthWeekdayOfMonth(2024, 2, 4, 4), "20240229");  // last Thursday of leap February
  EXPECT_EQ(NthWeekdayOfMonth(2023, 2, 4, 2), "20230228");  // last Tuesday
  EXPECT_EQ(NthWeekdayOfMonth(2024, 3, 3, 5), "20240322");  // fourth Friday
  // A month outside 1 to 12 gives a null text and no error.
  EXPECT_EQ(NthWeekdayOfMonth(2024, 13, 0, 0), QString());
}

// A package with values [ed1 = a date, sp2 = a range], its period settings and its rules.
Variant Package(const Variant& cycle, const Variant& range, const Variant& rules = Variant()) {
  // Bounds 1 to 2, so the values are indexed from 1: values[1] is ed1 and values[2] is the range
  // sp2 as ["0", from, to].
  Variant values = VarArrayCreate(1, 2);
  values[1] = "20240101";
  values[2] = VarArrayOf({"0", "20240101", "20240131"});
  // Element 3 carries ["Y", run time, cycle, range]; the run time 08:05 is the time of day in
  // every expected moment. The rule list starts with its count, so [0] stands for no rules.
  return VarArrayOf({VarArrayOf({0}), VarArrayOf({0}), values, VarArrayOf({"Y", "08:05", cycle, range}),
                     rules.IsEmpty() ? VarArrayOf({0}) : rules});
}

// RunMoment is 1-based and gives nothing for a run past the range, so the list can be shorter than
// count.
QStringList Moments(const TPeriodicJob& job, int count) {
  QStringList moments;
  for (int n = 1; n <= count; ++n)
    if (const auto moment = job.RunMoment(n)) moments << MomentText(*moment);
  return moments;
}

// Monthly on the 31st keeps falling back to a shorter month's last day but returns to the 31st in
// March. Every two months from 20240110 skips January's last Friday, the 26th, and starts with
// 20240223. With end kind 0 all four requested moments come.
TEST(PeriodicJob, RunsOnItsCycleUntilTheRangeEnds) {
  // The same date serves as start date and, for end kind 2, as end date, so "hourly until the end
  // of the day" stops after 18:05: the next run, at 04:05, falls on the following day.
  const QString range = QStringLiteral("20240110");
  const struct {
    const char* what;
    Variant cycle;
    Variant range;
    QStringList moments;
  } cases[] = {
      {"every 10 days, 3 runs", VarArrayOf({0, "10"}), VarArrayOf({range, 1, "3"}),
       {"2024-01-10 08:05:00", "2024-01-20 08:05:00", "2024-01-30 08:05:00"}},
      {"every 2 weeks on Monday until 5 February", Weekly(2, 1), VarArrayOf({range, 2, "20240205"}),
       {"2024-01-22 08:05:00", "2024-02-05 08:05:00"}},
      {"monthly on the 31st keeps the 31st where it exists", MonthlyOnDay(1, 31),
       VarArrayOf({"20240110", 1, "4"}),
       {"2024-01-31 08:05:00", "2024-02-29 08:05:00", "2024-03-31 08:05:00", "2024-04-30 08:05:00"}},
      {"every 2 months on the last Friday", MonthlyOnWeekday(2, 4, 5), VarArrayOf({range, 0}),
       {"2024-02-23 08:05:00", "2024-04-26 08:05:00", "2024-06-28 08:05:00", "2024-08-30 08:05:00"}},
      {"every 1.5 hours from the start date", VarArrayOf({3, 1.5}), VarArrayOf({range, 1, "3"}),
       {"2024-01-10 08:05:00", "2024-01-10 09:35:00", "2024-01-10 11:05:00"}},
      {"hourly until the end of the day", VarArrayOf({3, "10"}), VarArrayOf({range, 2, range}),
       {"2024-01-10 08:05:00", "2024-01-10 18:05:00"}},
  };
  for (const auto& c : cases) {
    // Assembly time 0 lets hourly cycles start at the start date and the run time.
    const TPeriodicJob job(Package(c.cycle, c.range), 0);
    EXPECT_EQ(Moments(job, 4), c.moments) << c.what;
  }
}

TEST(PeriodicJob, HourlyStartsWhenAssembled) {
  // The moment is days plus a fraction of a day, here 2024-01-12 14:20; a quarter hour then gives
  // 14:20 and 14:35, ignoring the start date and 08:05.
  const double assembled = EncodeDate(2024, 1, 12) + EncodeTime(14, 20, 0, 0);
  const TPeriodicJob job(Package(VarArrayOf({3, "0.25"}), VarArrayOf({"20240110", 0})), assembled);
  EXPECT_EQ(Moments(job, 2), (QStringList{"2024-01-12 14:20:00", "2024-01-12 14:35:00"}));
}

TEST(PeriodicJob, EachRunGetsItsOwnMovedDates) {
  // Rules are moved per run: for the run on 2024-01-26, ed1 becomes 20231201 and sp2 becomes [0,
  // 20231201, 20231231], one month before the run.
  const Variant rules = VarArrayOf({
      2, Rule({"1", "ed1", "Y", "-1", "1", "1", "0", "D", "1"}),  // first day of the month before
      Rule({"0", "sp2", "Y", "-1", "1", "1", "0", "Y", "-1", "1", "2", "0", "D", "2"})});
  const TPeriodicJob job(Package(MonthlyOnWeekday(1, 4, 5), VarArrayOf({"20240110", 1, "2"}), rules), 0);
  // Although 1 and 5 are passed, only two lines come, since the range allows two runs; each line
  // is run number, moment and moved values, separated by tabs.
  EXPECT_EQ(job.Preview(1, 5),
            (QStringList{"1\t2024-01-26 08:05:00\t[20231201, [0, 20231201, 20231231]]",
                         "2\t2024-02-23 08:05:00\t[20240101, [0, 20240101, 20240131]]"}));
}

// The constructor alone validates; it throws EConvertError whose message starts with the reason,
// and only that prefix is compared.
TEST(PeriodicJob, SchedulesThatCannotRunAreRefusedWithTheirReason) {
  const struct {
    const char* what;
    Variant package;
    const char* reason;
  } cases[] = {
      {"end before the first run", Package(MonthlyOnDay(1, 15), VarArrayOf({"20240120", 2, "20240201"})),
       "The end date 20240201 is before the first run on 20240215"},
      {"zero days", Package(VarArrayOf({0, "0"}), VarArrayOf({"20240120", 0})),
       "The number of days 0 is not between 1 and 999"},
      {"no weekday 7", Package(Weekly(1, 7), VarArrayOf({"20240120", 0})), "The weekday 7"},
      {"no hours", Package(VarArrayOf({3, "0"}), VarArrayOf({"20240120", 0})), "The hourly cycle"},
      {"no runs", Package(VarArrayOf({0, "1"}), VarArrayOf({"20240120", 1, "0"})),
       "The number of runs 0"},
      {"start no date", Package(VarArrayOf({0, "1"}), VarArrayOf({"20240230", 0})),
       "The start date \"20240230\" is not a date"},
      {"a rule without its option", Package(VarArrayOf({0, "1"}), VarArrayOf({"20240120", 0}),
                                            VarArrayOf({1, Rule({"1", "ed9", "Y", "1", "1", "0", "0", "D"})})),
       "The date rule of ed9 names no option of the job"},
  };
  for (const auto& c : cases) {
    try {
      TPeriodicJob job(c.package, 0);
      // Reached only when the constructor did not throw.
      ADD_FAILURE() << c.what << " was accepted";
    } catch (const EConvertError& e) {
      EXPECT_TRUE(e.Message().startsWith(QString::fromUtf8(c.reason))) << c.what << ": "
                                                                       << e.Message().toStdString();
    }
  }
}

// February lacks day 30, so the job notes the fallback; every month has a 28th, so that cycle has
// no note.
TEST(PeriodicJob, AMonthlyDaySomeMonthsLackIsExplained) {
  EXPECT_EQ(TPeriodicJob(Package(MonthlyOnDay(1, 30), VarArrayOf({"20240110", 0})), 0).Note(),
            "In months without a day 30 the job runs on the month's last day");
  EXPECT_EQ(TPeriodicJob(Package(MonthlyOnDay(1, 28), VarArrayOf({"20240110", 0})), 0).Note(), "");
}

}  // namespace
}  // namespace qm
