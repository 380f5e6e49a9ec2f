/*
 * Tests the Variant value type: conversions to text, integer, double, boolean and date, and the
 * error classes and messages raised when a conversion fails. It also covers equality between
 * kinds, arrays with arbitrary bounds in one or two dimensions, copy semantics, narrow text read
 * through the configured ANSI code page, and date serial numbers. Most tests are tables of rows
 * run through one loop, with SCOPED_TRACE naming the row that fails. CheckConversions runs any row
 * with either an expected value or an expected error message, so each conversion test supplies
 * only its rows and a converter.
 */
#include "platform/Variant.h"

#include "platform/Locale.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <utility>
#include <limits>
#include <string>
#include <vector>

namespace qm {
namespace {

// One conversion: the value, and either the result or the message raised instead.
template <typename T>
struct ConversionRow {
  const char* name;
  Variant value;
  // Value-initialized, so rows that expect an error can leave it as {}.
  T expected{};
  // When set, the conversion must throw an EVariantError with exactly this message, and expected
  // is ignored.
  const char* error = nullptr;
};

template <typename T>
void CheckConversions(const std::vector<ConversionRow<T>>& rows,
                      const std::function<T(const Variant&)>& convert) {
  for (const ConversionRow<T>& row : rows) {
    SCOPED_TRACE(row.name);
    if (!row.error) {
      EXPECT_EQ(convert(row.value), row.expected);
      continue;
    }
    // A row with an error must throw. Returning normally fails the row, and an exception that is
    // not an EVariantError escapes and fails the whole test.
    try {
      convert(row.value);
      ADD_FAILURE() << "converted without error";
    } catch (const EVariantError& e) {
      EXPECT_EQ(e.Message().toStdString(), row.error);
    }
  }
}

// Adapts ToString to std::string so the rows can use plain string literals.
std::string Text(const Variant& v) { return v.ToString().toStdString(); }

// Day serial used throughout. Serials count days from day zero, and the fraction is the time of
// day.
const double kLeapDay = 45351;  // 2024-02-29

TEST(VariantTest, ConvertsToText) {
  // Text keeps fixed notation down to 0.00005 and switches to exponent form with a capital E for
  // very large or very small doubles. Booleans read True/False. A date with a time below one
  // second shows only the day.
  CheckConversions<std::string>(
      {
          {"empty is blank", Variant(), ""},
          {"integer", -42, "-42"},
          {"double", 0.1, "0.1"},
          {"large double in exponent form", 1e20, "1E20"},
          {"small double in exponent form", 1.5e-6, "1.5E-6"},
          {"double down to 0.00001 stays fixed", 0.00005, "0.00005"},
          {"true", true, "True"},
          {"false", false, "False"},
          {"date", Variant::FromDate(kLeapDay), "2024/02/29"},
          {"date and time", Variant::FromDate(kLeapDay + EncodeTime(13, 5, 9, 0)),
           "2024/02/29 13:05:09"},
          {"milliseconds after midnight show no time",
           Variant::FromDate(kLeapDay + EncodeTime(0, 0, 0, 400)), "2024/02/29"},
          {"wide", "中文", "中文"},
          {"null raises", Variant::Null(), {},
           "Could not convert variant of type (Null) into type (String)"},
          {"array raises", VarArrayOf({1}), {},
           "Could not convert variant of type (Array) into type (String)"},
      },
      Text);
  // VarToStr turns Null into an empty QString where ToString raises.
  EXPECT_EQ(VarToStr(Variant::Null()), QString());
}

TEST(VariantTest, ConvertsToInteger) {
  // Halves round to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. A date serial of kLeapDay
  // + 0.75 rounds up to 45352. Text may carry spaces, a fraction or a $ hex prefix. In the
  // messages, wide text is named OleStr and narrow text String.
  CheckConversions<int>(
      {
          {"empty is 0", Variant(), 0},
          {"true is -1", true, -1},
          {"false is 0", false, 0},
          {"2.5 rounds to even 2", 2.5, 2},
          {"3.5 rounds to even 4", 3.5, 4},
          {"-2.5 rounds to even -2", -2.5, -2},
          {"date rounds", Variant::FromDate(kLeapDay + 0.75), 45352},
          {"hex text", "$1F", 31},
          {"text with spaces", " 12 ", 12},
          {"text with a fraction rounds", "2.5", 2},
          {"narrow text", Variant::Narrow("-7"), -7},
          {"text that is no number", "abc", {},
           "Could not convert variant of type (OleStr) into type (Integer)"},
          {"narrow text that is no number", Variant::Narrow("abc"), {},
           "Could not convert variant of type (String) into type (Integer)"},
          {"null", Variant::Null(), {},
           "Could not convert variant of type (Null) into type (Integer)"},
          {"double beyond 32 bits", 3e9, {},
           "Overflow while converting variant of type (Double) into type (Integer)"},
      },
      [](const Variant& v) { return v.ToInt(); });
}

TEST(VariantTest, ConversionErrorsNameTheirClass) {
  // Each lambda causes one failure. All are caught as EVariantError, but each must report its own
  // most specific class name.
  const std::vector<std::pair<std::function<void()>, const char*>> rows = {
      {[] { Variant::Null().ToInt(); }, "EVariantTypeCastError"},
      {[] { Variant(3e9).ToInt(); }, "EVariantOverflowError"},
      {[] { VarArrayCreate(1, 2)[3]; }, "EVariantBadIndexError"},
      {[] { VarEquals(VarArrayOf({1}), 1); }, "EVariantError"},
  };
  for (const auto& [raise, className] : rows) {
    try {
      raise();
      ADD_FAILURE() << className << " not raised";
    } catch (const EVariantError& e) {
      EXPECT_STREQ(e.ClassName(), className);
    }
  }
}

// From the rows: n and nn are minutes and zzz is milliseconds. m/mm, in either case, mean minutes
// only directly after an hour specifier and months everywhere else. Quoted text is copied as it
// stands, so in the fourth row the closing mm is the month.
TEST(VariantTest, FormatsDatesWithThePlatformsSpecifiers) {
  const double moment = kLeapDay + EncodeTime(8, 7, 6, 5);
  const std::vector<std::pair<const char*, const char*>> rows = {
      {"yyyy/mm/dd hh:nn:ss:zzz", "2024/02/29 08:07:06:005"},
      {"yy-m-d h:n:s", "24-2-29 8:7:6"},
      {"YYYYMMDDHHMMSS", "20240229080706"},  // "MM" after an hour is minutes
      {"hh:mm' mm 'mm", "08:07 mm 02"},  // only right after the hour
      {"mm/dd hh", "02/29 08"},
  };
  for (const auto& [format, expected] : rows)
    EXPECT_EQ(FormatDateTime(QString::fromLatin1(format), moment).toStdString(), expected)
        << format;
}

TEST(VariantTest, ConvertsToDoubleAndBoolean) {
  // As a number, true is -1 and empty is 0. Text may carry surrounding spaces.
  CheckConversions<double>(
      {
          {"empty is 0", Variant(), 0},
          {"true is -1", true, -1},
          {"integer", 7, 7},
          {"text", " 2.25 ", 2.25},
          {"date", Variant::FromDate(kLeapDay + 0.5), kLeapDay + 0.5},
          {"text that is no number", "abc", {},
           "Could not convert variant of type (OleStr) into type (Double)"},
          {"null", Variant::Null(), {},
           "Could not convert variant of type (Null) into type (Double)"},
      },
      [](const Variant& v) { return v.ToDouble(); });
  // Boolean text is accepted in any case. Numeric text converts as its number, so only zero is
  // false; the same holds for a fraction such as 0.1.
  CheckConversions<bool>(
      {
          {"empty is false", Variant(), false},
          {"zero", 0, false},
          {"non-zero integer", 5, true},
          {"fraction", 0.1, true},
          {"text true", "true", true},
          {"text FALSE", "FALSE", false},
          {"text 0", "0", false},
          {"text 2", "2", true},
          {"text that is no boolean", "abc", {},
           "Could not convert variant of type (OleStr) into type (Boolean)"},
          {"null", Variant::Null(), {},
           "Could not convert variant of type (Null) into type (Boolean)"},
      },
      [](const Variant& v) { return v.ToBool(); });
}

TEST(VariantTest, ConvertsToDate) {
  // Empty gives serial 0, and an integer is taken as a day serial. Text is parsed in the short
  // date format with an optional time, where noon adds 0.5. A day that does not exist raises.
  CheckConversions<double>(
      {
          {"empty is 1899-12-30", Variant(), 0},
          {"integer", 45351, kLeapDay},
          {"text in the short date format", "2024/02/29", kLeapDay},
          {"text with time", "2024/02/29 12:00:00", kLeapDay + 0.5},
          {"text of an impossible date", "2023/02/29", {},
           "Could not convert variant of type (OleStr) into type (Date)"},
          {"null", Variant::Null(), {},
           "Could not convert variant of type (Null) into type (Date)"},
      },
      [](const Variant& v) { return v.ToDate(); });
}

struct EqualsRow {
  const char* name;
  Variant a;
  Variant b;
  bool equal;
};

TEST(VariantTest, EqualsFollowsThePlatformsComparison) {
  // Each row is checked in both argument orders, so equality must be symmetric. True equals only
  // -1, and Null equals only Null. Empty equals both 0 and blank text. Text equals a number when
  // it parses to that number, and texts compare case-sensitively.
  const std::vector<EqualsRow> rows = {
      {"true equals -1", true, -1, true},
      {"true is not 0", true, 0, false},
      {"true is not 1", true, 1, false},
      {"false equals 0", false, 0, true},
      {"null equals null", Variant::Null(), Variant::Null(), true},
      {"null is not empty", Variant::Null(), Variant(), false},
      {"null is not 0", Variant::Null(), 0, false},
      {"null is not blank text", "", Variant::Null(), false},
      {"empty equals 0", Variant(), 0, true},
      {"empty equals blank text", Variant(), "", true},
      {"empty is not text", Variant(), "x", false},
      {"text 1 equals 1", "1", 1, true},
      {"number equals text 1.0", 1, "1.0", true},
      {"integer equals double", 2, 2.0, true},
      {"date equals its day number", Variant::FromDate(kLeapDay), 45351, true},
      {"texts compare with case", "abc", "ABC", false},
      {"narrow equals wide", Variant::Narrow("abc"), "abc", true},
  };
  for (const EqualsRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(VarEquals(row.a, row.b), row.equal);
    EXPECT_EQ(VarEquals(row.b, row.a), row.equal);
  }
  // Arrays cannot be compared, so the comparison raises instead of returning false.
  EXPECT_THROW(VarEquals(VarArrayOf({1}), 1), EVariantError);
}

// Runs an access that must fail with the bounds message. An EVariantError with any other message
// fails the expectation.
void ExpectOutOfBounds(const std::function<void()>& access) {
  try {
    access();
    ADD_FAILURE() << "index accepted";
  } catch (const EVariantError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Variant or safe array index out of bounds"));
  }
}

TEST(VariantTest, ArraysKeepTheirBoundsAndRefuseOthers) {
  // An array from 1 to 3. Cell takes a zero-based position across all cells, so Cell(2) is
  // list[3], and unwritten cells stay Empty.
  Variant list = VarArrayCreate(1, 3);
  list[3] = "c";
  EXPECT_EQ(VarArrayDimCount(list), 1);
  EXPECT_EQ(VarArrayLowBound(list, 1), 1);
  EXPECT_EQ(VarArrayHighBound(list, 1), 3);
  EXPECT_EQ(VarToStr(list.Cell(2)), QStringLiteral("c"));
  EXPECT_TRUE(VarIsEmpty(list[1]));
  // Index 0 is below the low bound and 4 is above the high one, for both the mutable and the const
  // operator[]. Bound takes a dimension number, and list has only one dimension.
  ExpectOutOfBounds([&] { list[0]; });
  ExpectOutOfBounds([&] { std::as_const(list)[4]; });
  ExpectOutOfBounds([&] { list.Bound(2); });

  // Rows 1..2 by columns 0..2 make six cells. The row-major position of (r, c) is (r - 1) * 3 + c,
  // so At(1, 2) is cell 2 and At(2, 0) is cell 3.
  Variant grid = Variant::Array({{1, 2}, {0, 2}});
  grid.At(2, 0) = 20;
  grid.At(1, 2) = 12;
  EXPECT_EQ(grid.DimCount(), 2);
  EXPECT_EQ(grid.Bound(2).Low, 0);
  EXPECT_EQ(grid.Bound(2).High, 2);
  EXPECT_EQ(grid.Cell(2).ToInt(), 12);  // row-major: row 1 comes first
  EXPECT_EQ(grid.Cell(3).ToInt(), 20);
  // Each call steps one past a bound: row 3, column 3, row 0.
  ExpectOutOfBounds([&] { grid.At(3, 0); });
  ExpectOutOfBounds([&] { grid.At(1, 3); });
  ExpectOutOfBounds([&] { grid.At(0, 0); });

  // Bounds 1..0 give an empty array, but a high bound two below the low one is refused.
  EXPECT_EQ(VarArrayCreate(1, 0).CellCount(), 0);
  EXPECT_THROW(VarArrayCreate(1, -1), EVariantError);
  EXPECT_THROW(VarArrayLowBound(Variant(5), 1), EVariantError);
  // Bounds whose cell count leaves 32 bits are refused, not allocated.
  EXPECT_THROW(VarArrayCreate(std::numeric_limits<int>::min(), std::numeric_limits<int>::max()),
               EVariantError);
  // 65536 rows by 65536 columns is 2^32 cells, one more than 32 bits can count.
  EXPECT_THROW(Variant::Array({{0, 65535}, {0, 65535}}), EVariantError);

  // An array made with its cells holds them in row-major order, and only as many as it has.
  const Variant made = Variant::Array({{1, 2}, {0, 1}}, {11, 12, 21, 22});
  EXPECT_EQ(made.At(2, 0).ToInt(), 21);
  EXPECT_EQ(made.Bound(1).High, 2);
  // A value list one short of the four cells is refused. So are three dimensions, even when the
  // single cell they hold is supplied.
  EXPECT_THROW(Variant::Array({{1, 2}, {0, 1}}, {11, 12, 21}), EVariantError);
  EXPECT_THROW(Variant::Array({{0, 0}, {0, 0}, {0, 0}}, {1}), EVariantError);
}

TEST(VariantTest, ArrayCopiesAreIndependentAtEveryLevel) {
  // Copies must be independent at every nesting level. Writes through the copy, or through a copy
  // of an inner array, leave original equal to its snapshot, and later writes to original reach
  // neither copy.
  Variant original = VarArrayCreate(1, 2);
  original[1] = 1;
  original[2] = VarArrayOf({"a", VarArrayOf({"deep"})});
  const Variant snapshot = original;

  Variant copy = original;
  copy[1] = 99;
  copy[2][0] = "changed";
  copy[2][1][0] = "changed too";
  Variant inner = original[2];
  inner[0] = "x";
  EXPECT_TRUE(original.SameAs(snapshot));
  EXPECT_EQ(VarToStr(std::as_const(copy)[2][1][0]), QStringLiteral("changed too"));

  original[1] = 5;
  EXPECT_EQ(std::as_const(copy)[1].ToInt(), 99);
  EXPECT_EQ(std::as_const(snapshot)[1].ToInt(), 1);

  // Two-dimensional arrays copy the same way: the cell written in gridCopy stays Empty in grid.
  const Variant grid = Variant::Array({{0, 1}, {0, 1}});
  Variant gridCopy = grid;
  gridCopy.At(1, 1) = true;
  EXPECT_TRUE(VarIsEmpty(grid.At(1, 1)));
}

TEST(VariantTest, NarrowTextIsReadInTheSystemAnsiCodePage) {
  // The code page is read from QMX_ANSI_CODEPAGE when the text is converted, not when the Variant
  // is made. The same bytes give the expected text under 936 and something else under 950, and
  // VarEquals follows that conversion. Each ScopedEnv holds for its own scope.
  const Variant narrow = Variant::Narrow("\xd6\xd0\xce\xc4");  // 中文 in GB2312
  {
    test::ScopedEnv codePage("QMX_ANSI_CODEPAGE", QStringLiteral("936"));
    EXPECT_EQ(VarToStr(narrow), QStringLiteral("中文"));
    EXPECT_TRUE(VarEquals(narrow, "中文"));
  }
  test::ScopedEnv codePage("QMX_ANSI_CODEPAGE", QStringLiteral("950"));
  EXPECT_NE(VarToStr(narrow), QStringLiteral("中文"));
  EXPECT_FALSE(VarEquals(narrow, "中文"));
}

struct DateRow {
  const char* name;
  int year, month, day;
  double serial;
};

TEST(VariantTest, EncodesAndDecodesDates) {
  // Serial 0 is day zero and -1 the day before it. The row for the first of March shows the
  // calendar has no phantom leap day in that year, so the first of January is serial 2 and not 1.
  // Years run from 1 to 9999.
  const std::vector<DateRow> rows = {
      {"day zero", 1899, 12, 30, 0},
      {"the day before", 1899, 12, 29, -1},
      {"1900-01-01", 1900, 1, 1, 2},
      {"1900-03-01, no phantom leap day", 1900, 3, 1, 61},
      {"leap day 2024", 2024, 2, 29, kLeapDay},
      {"first day", 1, 1, 1, -693593},
      {"last day", 9999, 12, 31, 2958465},
  };
  for (const DateRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(EncodeDate(row.year, row.month, row.day), row.serial);
    int year = 0, month = 0, day = 0;
    // Before day zero the time of day counts away from zero too: -1.75 is 1899-12-29 18:00.
    DecodeDate(row.serial < 0 ? row.serial - 0.75 : row.serial + 0.75, year, month, day);
    // Packing year, month and day into one number makes a mismatch print as a single readable
    // value.
    EXPECT_EQ(year * 10000 + month * 100 + day, row.year * 10000 + row.month * 100 + row.day);
  }
  double date = 0;
  // Each triple is an impossible day or lies outside years 1 to 9999. TryEncodeDate returns false
  // for these, while EncodeDate throws EConvertError.
  for (const auto& [y, m, d] : std::vector<std::tuple<int, int, int>>{
           {2023, 2, 29}, {2024, 13, 1}, {2024, 4, 31}, {2024, 1, 0}, {0, 1, 1}, {10000, 1, 1}})
    EXPECT_FALSE(TryEncodeDate(y, m, d, date)) << y << "-" << m << "-" << d;
  EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
  int hour = 0, minute = 0, second = 0, msec = 0;
  DecodeTime(kLeapDay + EncodeTime(23, 59, 58, 500), hour, minute, second, msec);
  // Packs the fields as hhmmsszzz, so 23:59:58.500 reads 235958500.
  EXPECT_EQ(hour * 10000000 + minute * 100000 + second * 1000 + msec, 235958500);
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

TEST(VariantSelfAssignment, ArrayAssignedIntoItsOwnCellStoresACopy) {
  // Assigning an array into one of its own cells stores the array as it was before the assignment,
  // so v becomes [[1, [2, 3]], [2, 3]].
  Variant v = VarArrayOf({1, VarArrayOf({2, 3})});
  v[0] = v;
  ASSERT_TRUE(v[0].IsArray());
  EXPECT_EQ(v[0][0].ToInt(), 1);
  EXPECT_TRUE(v[0][1].IsArray());
  Variant& inner = v[1];
  // Through a reference to v[1], cell [1] becomes a copy of the whole v. That makes v[1] equal [2,
  // [[1, [2, 3]], [2, 3]]], whose [1][1][0] is 2.
  inner[1] = v;  // two levels down
  EXPECT_EQ(v[1][1][1][0].ToInt(), 2);
  EXPECT_EQ(v[1][0].ToInt(), 2);
}

}  // namespace
}  // namespace qm
