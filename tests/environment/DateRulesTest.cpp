#include <gtest/gtest.h>

#include "environment/schedule/DateArithmetic.h"
#include "environment/schedule/DateRules.h"
#include "tests/environment/DateRuleText.h"

namespace qm {
namespace {

using test::Rule;

TEST(RelativeDate, MovesByMonthsWeeksAndDays) {
  const struct {
    const char* base;
    const char* count;
    const char* unit;
    const char* mode;
    const char* days;
    const char* result;
  } cases[] = {
      {"20240131", "1", "1", "0", "0", "20240229"},   // the day lowered to February's last
      {"20240131", "1", "1", "2", "0", "20240229"},   // last day of the next month
      {"20240131", "-1", "1", "1", "0", "20231201"},  // first day of the month before
      {"20240131", "0", "0", "1", "0", "20240128"},   // the Sunday that begins the week
      {"20240131", "0", "0", "2", "0", "20240203"},   // the Saturday that ends it
      {"20240131", "1", "0", "0", "-3", "20240204"},  // a week on, three days back
      {"20240115", "1", "1", "2", "0", "20240229"},   // leap February's last day
      {"20230115", "1", "1", "2", "0", "20230228"},   // common February's last day
      {"20240122", "0", "0", "1", "0", "20240121"},   // week of 22 January 2024 begins the 21st
      {"20240131", "1", "1", "0", "5", "20240305"},   // months, then plus days
      {"20241215", "1", "1", "7", "0", "20250115"},   // an unknown mode keeps the moved date
      {"202402", "2", "0", "2", "9", "202404"},       // a year-month moves by months only
      {"202401", "-1", "1", "0", "0", "202312"},
      {"20240131", "0", "0", "0", "0", "20240131"},
      // Moves beyond every date, whose day counts do not fit a 32-bit number, give no date;
      // weeks and days that cancel out still move by what is left.
      {"20240131", "2147483647", "0", "0", "0", ""},
      {"20240131", "-306783379", "0", "1", "0", ""},
      {"20240131", "306783378", "0", "0", "2147483647", ""},
      {"20240131", "306783379", "0", "0", "-2147483648", "20240205"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RelativeDate(c.base, c.count, c.unit, c.mode, c.days), QString::fromLatin1(c.result))
        << c.base << " " << c.count << "/" << c.unit << "/" << c.mode << "/" << c.days;
  EXPECT_EQ(RelativeDate("2024013x", "1", "1", "0", "0"), QString());
}

TEST(DateRules, TextsReadAndWriteBothLayouts) {
  const QString range = Rule({"0", "sp1", "Y", "1", "1", "1", "0", "N", "0", "0", "2", "0", "D"});
  const std::optional<TDateRule> r = TDateRule::Parse(range);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->Range);
  EXPECT_EQ(r->Name, "sp1");
  EXPECT_TRUE(r->Begin.On);
  EXPECT_EQ(r->Begin.Count, "1");
  EXPECT_EQ(r->End.Mode, "2");
  EXPECT_FALSE(r->OptionIndex);
  EXPECT_EQ(r->Text(), range);

  // A second submission appends the index again: the first one counts.
  const QString single = Rule({"1", "ed1", "N", "0", "0", "0", "0", "M", "4", "7"});
  const std::optional<TDateRule> s = TDateRule::Parse(single);
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->Range);
  EXPECT_EQ(s->Kind, "M");
  EXPECT_EQ(s->OptionIndex, 4);

  EXPECT_EQ(TDateRule::NewRange("sp").Text(),
            Rule({"0", "sp", "N", "0", "0", "0", "0", "N", "0", "0", "0", "0", "D"}));
  EXPECT_EQ(TDateRule::NewSingle("ed").Text(), Rule({"1", "ed", "N", "0", "0", "0", "0", "D"}));
  EXPECT_FALSE(TDateRule::Parse(Rule({"1", "ed", "Y", "0"})));
  EXPECT_FALSE(TDateRule::Parse(Rule({"0", "sp", "N", "0", "0", "0", "0", "D"})));
  EXPECT_FALSE(TDateRule::Parse(Rule({"7", "x", "N", "0", "0", "0", "0", "D"})));
}

TEST(DynamicFields, MoveSwitchedOnDatesFromTheRunDate) {
  const Variant values = VarArrayOf({Variant(), "V1", "20240101", VarArrayOf({0, "20240101", "20240131"}),
                                     "202401", "20240101"});
  Variant valuesFrom1 = VarArrayCreate(1, 5);
  for (int i = 1; i <= 5; ++i) valuesFrom1[i] = values[i];
  const Variant rules = VarArrayOf({
      4,
      Rule({"1", "ed2", "Y", "1", "1", "2", "0", "D", "2"}),   // last day of the next month
      Rule({"0", "sp3", "Y", "-1", "1", "1", "0", "Y", "-1", "1", "2", "0", "D", "3"}),
      Rule({"1", "ed4", "Y", "-1", "0", "0", "0", "M", "4"}),  // the month before
      Rule({"1", "ed5", "N", "3", "0", "0", "0", "D", "5"}),   // off: stays
  });
  const Variant moved = EvaluateDynamicFields(valuesFrom1, rules, "20240115");
  ASSERT_TRUE(moved.IsArray());
  EXPECT_EQ(VarToStr(moved[1]), "V1");
  EXPECT_EQ(VarToStr(moved[2]), "20240229");
  EXPECT_EQ(VarToStr(moved[3][0]), "0");
  EXPECT_EQ(VarToStr(moved[3][1]), "20231201");
  EXPECT_EQ(VarToStr(moved[3][2]), "20231231");
  EXPECT_EQ(VarToStr(moved[4]), "202312");
  EXPECT_EQ(VarToStr(moved[5]), "20240101");

  // A rule that moves nothing takes the run date itself.
  const Variant still =
      EvaluateDynamicFields(valuesFrom1, VarArrayOf({1, Rule({"1", "ed2", "Y", "0", "1", "0", "0", "D", "2"})}),
                            "20240115");
  EXPECT_EQ(VarToStr(still[2]), "20240115");
}

TEST(DynamicFields, ARuleThatCannotApplyEmptiesTheValues) {
  Variant values = VarArrayCreate(1, 2);
  values[1] = "20240101";
  values[2] = "plain";
  const struct {
    const char* why;
    QString rule;
  } cases[] = {
      {"no option index", Rule({"1", "ed1", "Y", "1", "1", "0", "0", "D"})},
      {"no such option", Rule({"1", "ed9", "Y", "1", "1", "0", "0", "D", "9"})},
      {"a range on a plain value", Rule({"0", "sp", "Y", "1", "1", "0", "0", "N", "0", "0", "0", "0", "D", "2"})},
      {"fields missing", Rule({"1", "ed1", "Y"})},
  };
  for (const auto& c : cases) {
    const Variant result = EvaluateDynamicFields(values, VarArrayOf({1, c.rule}), "20240115");
    EXPECT_TRUE(result.IsText() && VarToStr(result).isEmpty()) << c.why;
  }
  EXPECT_THROW(MoveOptionValues(values, VarArrayOf({1, cases[0].rule}), "20240115"), EConvertError);
}

}  // namespace
}  // namespace qm
