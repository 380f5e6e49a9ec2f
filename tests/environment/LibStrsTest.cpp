/*
 * Google Test cases that pin down the behaviour of the LibStrs helpers and the platform's
 * published-property accessors. The helpers cover delimited fields, text replacement and small
 * text fixes, date texts, variant code-page conversion, and property access by name. Most tests
 * keep their inputs and expected outputs in a local struct array and check each row in a loop.
 * Each failure message carries the row's inputs, so a failing row can be found. Some tests set
 * process state for their duration through test::ScopedEnv or test::ScopedRegistry (TMPDIR, the
 * system code page, the client path), and their expectations hold only under those settings.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <string>

#include "environment/AlertLog.h"
#include "environment/LibStrs.h"
#include "platform/widgets/StdCtrls.h"
#include "tests/support/TestSupport.h"

namespace qm {
namespace {

// Builds a one-character separator from a control code such as 1, 3 or 4, for helpers whose
// separators are non-printing characters.
QString Sep(char16_t c) { return QString(QChar(c)); }

// Delimited texts.

TEST(DelimitedFields, FieldsAreTakenFromTheFront) {
  // Fields count from 1. An n of 0 or below, or past the last field, gives an empty text. An empty
  // separator makes the whole text field 1 and leaves no field 2.
  const struct {
    const char* text;
    const char* separator;
    int n;
    const char* field;
  } cases[] = {
      {"a#b", "#", 1, "a"},  {"a#b", "#", 2, "b"}, {"a#b", "#", 3, ""}, {"abc", "#", 1, "abc"},
      {"abc", "#", 0, ""},   {"a#b", "#", -1, ""}, {"a#", "#", 1, "a"}, {"a#", "#", 2, ""},
      {"#b", "#", 1, ""},    {"#b", "#", 2, "b"},  {"", "#", 1, ""},    {"a::b::c", "::", 3, "c"},
      {"a#b", "", 1, "a#b"}, {"a#b", "", 2, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetDelimitedField(QString::fromUtf8(c.text), QString::fromUtf8(c.separator), c.n),
              QString::fromUtf8(c.field))
        << c.text << " " << c.n;
}

// An empty text has zero fields, yet a text of separators alone has one more field than
// separators: ",," is three empty fields.
TEST(DelimitedFields, CountIsSeparatorsPlusOne) {
  const struct {
    QString text;
    QString separator;
    int count;
  } cases[] = {
      {"", ",", 0},    {"a", ",", 1},
      {"a,b", ",", 2}, {"a,", ",", 2},
      {",,", ",", 3},  {"a" + Sep(1) + "b" + Sep(1), Sep(1), 3},
      {"x", "", 1},    {"订单" + Sep(4) + "出货", Sep(4), 2},
      {"aaa", "aa", 2},  // overlapping separators count once, as the fields are taken
  };
  // In the "aaa"/"aa" row, the first "aa" is consumed and only "a" remains, so the match starting
  // at offset 1 is never counted.
  for (const auto& c : cases)
    EXPECT_EQ(CountDelimitedFields(c.text, c.separator), c.count) << c.text.toStdString();
}

TEST(DelimitedFields, SplitHeadTakesTheTextBeforeTheFirstSeparator) {
  const struct {
    const char* text;
    const char* separator;
    const char* head;
    const char* rest;
  } cases[] = {
      {"a/b/c", "/", "a", "b/c"}, {"abc", "/", "abc", ""}, {"/b", "/", "", "b"},
      {"a/", "/", "a", ""},       {"", "/", "", ""},       {"a--b", "--", "a", "b"},
  };
  // head starts as "stale" so every row proves SplitHead overwrites it, even with an empty head as
  // in "/b". With no separator, the whole text moves into head and text is left empty.
  for (const auto& c : cases) {
    QString text = QString::fromLatin1(c.text), head = QStringLiteral("stale");
    SplitHead(text, QString::fromLatin1(c.separator), head);
    EXPECT_EQ(head, QString::fromLatin1(c.head)) << c.text;
    EXPECT_EQ(text, QString::fromLatin1(c.rest)) << c.text;
  }
}

// A separator byte that is the trail byte of a double-byte character is no match: 億 is 0xB0 0x7C
// in GBK and 許 is 0xB3 0x5C in BIG5.
TEST(DelimitedFields, NarrowSearchesSkipTrailBytesOfDoubleByteCharacters) {
  const struct {
    const char* name;
    int codePage;
    QString text;
    std::string separator;
    QString first;
    QString second;
  } cases[] = {
      {"GBK, trail byte |", 936, QStringLiteral("億東|单据"), "|", QStringLiteral("億東"),
       QStringLiteral("单据")},
      {"BIG5, trail byte backslash", 950, QStringLiteral("許功\\蓋"), "\\", QStringLiteral("許功"),
       QStringLiteral("蓋")},
  };
  for (const auto& c : cases) {
    // The wide text is first encoded in the case's double-byte code page, so the search below runs
    // over raw bytes.
    const std::string text = *TryWideToCodePage(c.text, c.codePage);
    // Proves the separator byte occurs at least twice in the encoded text, once inside the
    // double-byte character and once as the real separator; with only one occurrence the row would
    // not test the skip.
    ASSERT_NE(text.find(c.separator), text.rfind(c.separator)) << c.name << ": no trap byte";
    const auto wide = [&](const std::string& bytes) { return CodePageToWide(bytes, c.codePage); };
    EXPECT_EQ(wide(GetDelimitedField(text, c.separator, 1, c.codePage)), c.first) << c.name;
    EXPECT_EQ(wide(GetDelimitedField(text, c.separator, 2, c.codePage)), c.second) << c.name;
    EXPECT_EQ(CountDelimitedFields(text, c.separator, c.codePage), 2) << c.name;
    // SplitHead is checked on a copy so text stays whole for the single-byte check that follows.
    std::string rest = text, head;
    SplitHead(rest, c.separator, head, c.codePage);
    EXPECT_EQ(wide(head), c.first) << c.name;
    EXPECT_EQ(wide(rest), c.second) << c.name;
    // Under code page 1252 every byte is a character of its own, so the trail byte also splits and
    // more than two fields appear; the code-page argument is what stops the false match.
    EXPECT_GT(CountDelimitedFields(text, c.separator, 1252), 2) << c.name << ": single-byte";
  }
}

// Texts.

TEST(ReplaceAllText, ReplacesAsIfSearchingFromTheFrontEachTime) {
  // Traced rows: "aabb" loses "ab" to leave "ab", which is then removed too, giving "". In "aaa",
  // "aa" becomes "aba" to give "abaa", and the later "aa" gives "ababa". A replacement equal to
  // the searched text apart from case leaves the text as it was.
  const struct {
    const char* name;
    const char* text;
    const char* oldText;
    const char* newText;
    bool trim;
    const char* result;
  } cases[] = {
      {"plain", "a-b-c", "-", "+", false, "a+b+c"},
      {"equal ignoring case", "xabx", "ab", "AB", false, "xabx"},
      {"case-sensitive search", "AB ab", "ab", "x", false, "AB x"},
      {"new occurrences are replaced too", "aabb", "ab", "", false, ""},
      {"growing chain", "aaa", "aa", "aba", false, "ababa"},
      {"long chain of equal-length replacements", "bbbbaaaa", "ba", "ab", false, "aaaabbbb"},
      {"replacement holds the searched text", "aXa", "a", "aa", false, "aaXaa"},
      // Each replacement makes a new "ab" in front of the last: searched from the front until
      // the text outgrows (3 + 1) * 4 characters, then after the inserted text, where none is.
      {"self-reproducing pair ends", "aab", "ab", "bbaa", false, "bbbbbbabbaaaaaaaa"},
      {"trimmed", "  a b  ", "b", "c", true, "a c"},
      {"trimmed when nothing changes", " ab ", "ab", "AB", true, "ab"},
      {"empty searched text", "abc", "", "x", false, "abc"},
  };
  // In "aXa" with "a" to "aa", each original "a" is replaced once, so a replacement that holds the
  // searched text still ends. With trim set, the result is trimmed even when nothing was replaced.
  for (const auto& c : cases) {
    const QString result =
        ReplaceAllText(QString::fromLatin1(c.text), QString::fromLatin1(c.oldText),
                       QString::fromLatin1(c.newText), c.trim);
    EXPECT_EQ(result, QString::fromLatin1(c.result)) << c.name;
  }
}

// The text is trimmed first, and a blank text stays empty. A trailing '/' does not count as a
// backslash, so "/tmp/x/" still gains one.
TEST(TextHelpers, EnsureTrailingBackslashAppendsOneUnlessThere) {
  const struct {
    const char* text;
    const char* result;
  } cases[] = {
      {"C:\\Pkg", "C:\\Pkg\\"},
      {"C:\\Pkg\\", "C:\\Pkg\\"},
      {" C:\\Pkg\\ ", "C:\\Pkg\\"},
      {" /tmp/x ", "/tmp/x\\"},
      {"/tmp/x/", "/tmp/x/\\"},
      {"Pkg", "Pkg\\"},
      {"", ""},
      {"   ", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EnsureTrailingBackslash(QString::fromLatin1(c.text)), QString::fromLatin1(c.result))
        << c.text;
}

// The joined text is the prefix, the count and then each item, each followed by separator 3. The
// count is written as given even when fewer items follow. A value that is not an array gives count
// 0 and no items.
TEST(TextHelpers, JoinOptionItemsListsTheCountedItems) {
  const QString s = Sep(3);
  const struct {
    const char* name;
    Variant items;
    QString joined;
  } cases[] = {
      {"two items", VarArrayOf({2, "甲", 3.5}), "cbo" + s + "2" + s + "甲" + s + "3.5" + s},
      {"no items", VarArrayOf({0}), "cbo" + s + "0" + s},
      {"count past the end", VarArrayOf({3, "a"}), "cbo" + s + "3" + s + "a" + s},
      {"not a list", Variant(QStringLiteral("x")), "cbo" + s + "0" + s},
  };
  for (const auto& c : cases)
    EXPECT_EQ(JoinOptionItems(QStringLiteral("cbo"), c.items), c.joined) << c.name;
}

// Only the exact English names are mapped. "ok" in lower case, the unknown "Close" and the empty
// name all come back unchanged.
TEST(TextHelpers, ButtonCaptionsMatchExactly) {
  const struct {
    const char* name;
    QString caption;
  } cases[] = {
      {"Yes", "是(&Y)"},       {"No", "否(&N)"},
      {"OK", "确定"},          {"Cancel", "取消"},
      {"Abort", "中断(&A)"},   {"Retry", "重试(&R)"},
      {"Ignore", "忽略(&I)"},  {"All", "全部(&A)"},
      {"NoToAll", "全否(&o)"}, {"YesToAll", "全是(&A)"},
      {"Help", "帮助(&H)"},    {"ok", "ok"},
      {"Close", "Close"},      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ButtonCaption(QString::fromLatin1(c.name)), c.caption) << c.name;
}

#if QM_FRAMEWORK_GENERATION >= 2
// Only plain decimals with an optional sign, point and exponent are read, with surrounding spaces
// allowed. Commas, hex, inf, nan, an overflowing "1e999", a bare exponent and empty text all give
// the default, here -1.
TEST(TextHelpers, TextToFloatDefReadsPlainDecimals) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"1.5", 1.5}, {"-2", -2},   {" 3.25 ", 3.25}, {"1e3", 1000}, {"2.5E-1", 0.25}, {".5", 0.5},
      {"5.", 5},    {"+7", 7},    {"1,5", -1},      {"1,000", -1}, {"", -1},         {"abc", -1},
      {"1e", -1},   {"0x10", -1}, {"inf", -1},      {"nan", -1},   {"1e999", -1},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(TextToFloatDef(c.text, -1), c.value) << c.text;
}
#endif

TEST(TextHelpers, OnlyTheLoopbackAddressIsLocal) {
  for (const char* address : {"127.0.0.1", "localhost", "127.0.0.2", " 127.0.0.1", ""})
    EXPECT_EQ(IsLocalHostAddress(QString::fromLatin1(address)), std::string(address) == "127.0.0.1")
        << address;
}

// TMPDIR points at a symbolic link to "real". The expected value is the link target's canonical
// path plus '/', so the link must be resolved, not returned as given.
TEST(TextHelpers, LongTempPathResolvesLinks) {
  QTemporaryDir dir;
  QDir().mkpath(dir.filePath(QStringLiteral("real")));
  QFile::link(dir.filePath(QStringLiteral("real")), dir.filePath(QStringLiteral("link")));
  const test::ScopedEnv temp("TMPDIR", dir.filePath(QStringLiteral("link")));
  EXPECT_EQ(GetLongTempPath(),
            QDir(dir.filePath(QStringLiteral("real"))).canonicalPath() + QLatin1Char('/'));
}

// Dates.

double D(int year, int month, int day) { return EncodeDate(year, month, day); }

TEST(DateTexts, FormatInTheFiveOrders) {
  const double date = D(2024, 3, 1);
  const struct {
    int order;
    const char* separator;
    double date;
    const char* text;
    const char* yearMonth;
  } cases[] = {
      {1, "/", date, "2024/03/01", "2024/03"},
      {2, "/", date, "03/01/2024", "03/2024"},
      {3, ".", date, "01.03.2024", "03.2024"},
      {4, "/", date, "113/03/01", "113/03"},
      {5, "", date, "1130301", "11303"},
      {4, "-/", date, "113-03-01", "113-03"},
      {4, "/", D(1915, 6, 9), "04/06/09", "04/06"},
      {5, "/", D(1915, 6, 9), "004/06/09", "004/06"},
      {1, "/", D(2024, 3, 1) + 0.75, "2024/03/01", "2024/03"},
      {1, "/", 0, "", ""},
      {6, "/", date, "", ""},
      {0, "/", date, "", ""},
  };
  for (const auto& c : cases) {
    const QString separator = QString::fromLatin1(c.separator);
    EXPECT_EQ(FormatDateText(c.order, separator, c.date), QString::fromLatin1(c.text))
        << c.order << " " << c.text;
    EXPECT_EQ(FormatYearMonthText(c.order, separator, c.date), QString::fromLatin1(c.yearMonth))
        << c.order << " " << c.yearMonth;
  }
}

// A day past the month's end carries over: 2024/02/30 is 1 March because February 2024 has 29
// days, and 2023/12/32 is 1 January 2024. A month of 0 or 13, a day of 0, a non-number or a
// missing day gives 0. Spaces around parts are allowed, and text after the day is ignored.
TEST(DateTexts, ParseRunsDaysOnIntoTheNextMonth) {
  const struct {
    const char* text;
    int order;
    const char* separator;
    double date;
  } cases[] = {
      {"2024/02/30", 1, "/", D(2024, 3, 1)},
      {"2024/13/01", 1, "/", 0},
      {"2024/02", 1, "/", 0},
      {"03/01/2024", 2, "/", D(2024, 3, 1)},
      {"01.03.2024", 3, ".", D(2024, 3, 1)},
      {"113/03/01", 4, "/", D(2024, 3, 1)},
      {"113-03-01", 5, "-", D(2024, 3, 1)},
      {" 2024 / 3 / 1 ", 1, "/", D(2024, 3, 1)},
      {"2024/00/01", 1, "/", 0},
      {"2024/01/0", 1, "/", 0},
      {"2024/x/01", 1, "/", 0},
      {"2024/01/01/junk", 1, "/", D(2024, 1, 1)},
      {"   ", 1, "/", 0},
      {"2024/01/01", 6, "/", 0},
      {"2023/12/32", 1, "/", D(2024, 1, 1)},
      {"2147483647/01/01", 4, "/", 0},  // an era year beyond every year
      {"8088/12/31", 5, "/", D(9999, 12, 31)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseDateText(QString::fromLatin1(c.text), c.order, QString::fromLatin1(c.separator)),
              c.date)
        << c.text;
}

// valid holds under generation 2 and later. validEarlier holds without the range check: 1752-12-31
// converts to a date but fails the range check, while 1753-01-01 passes. Empty and seven-character
// texts count as valid yet convert to 0.
TEST(DateTexts, CompactDatesAreEightDigitsOfARealDate) {
  const struct {
    const char* text;
    double date;
    bool valid;
    bool validEarlier;  // without the range check
  } cases[] = {
      {"20240229", D(2024, 2, 29), true, true},
      {"20230229", 0, false, false},
      {"17521231", D(1752, 12, 31), false, true},
      {"17530101", D(1753, 1, 1), true, true},
      {"99991231", D(9999, 12, 31), true, true},
      {"", 0, true, true},
      {"2024022", 0, true, true},  // characters by position: the day is "2"
      {"2024-1-1", 0, false, false},
      {"202402xx", 0, false, false},
      {"00000101", 0, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompactToDate(QString::fromLatin1(c.text)), c.date) << c.text;
#if QM_FRAMEWORK_GENERATION >= 2
    EXPECT_EQ(IsValidCompactDate(QString::fromLatin1(c.text)), c.valid) << c.text;
#else
    EXPECT_EQ(IsValidCompactDate(QString::fromLatin1(c.text)), c.validEarlier) << c.text;
#endif
  }
}

// Units M, Y and D are read in either case; W gives an empty result. Month and year moves lower
// the day to the target month's last day: 20240131 plus one month is 20240229, and 20240229 plus
// one year is 20250228.
TEST(DateTexts, DateAddMovesByDaysMonthsAndYears) {
  const struct {
    Variant base;
    const char* unit;
    int n;
    // The base may be wide text, narrow text or a date with a time fraction. A number, a
    // seven-character text, an empty variant, date 0, or a move past 9999-12-31 or before year 1
    // gives an empty text.
    const char* result;
  } cases[] = {
      {"20240131", "M", 1, "20240229"},
      {"20241215", "m", 2, "20250215"},
      {"20240315", "M", -3, "20231215"},
      {"20240229", "Y", 1, "20250228"},
      {"20240229", "y", 4, "20280229"},
      {"20240131", "W", 1, ""},
      {"20240228", "D", 2, "20240301"},
      {"20240101", "d", -1, "20231231"},
      {"20241231", "M", 12, "20251231"},
      {"20240331", "M", -1, "20240229"},
      {Variant::Narrow("20240115"), "D", 1, "20240116"},
      {Variant::FromDate(D(2024, 5, 31) + 0.5), "M", 1, "20240630"},
      {Variant(20240101), "D", 1, ""},
      {"2024011", "D", 1, ""},
      {Variant(), "D", 1, ""},
      {Variant::FromDate(0), "D", 1, ""},
      {"99991231", "D", 1, ""},
      {"00010115", "M", -1, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DateAddText(c.base, QString::fromLatin1(c.unit), c.n), QString::fromLatin1(c.result))
        << VarToStr(c.base).toStdString() << " " << c.unit << " " << c.n;
}

// Months outside 1..12 give 0. Century years are leap only when divisible by 400, so 1900 has 28
// days in February and 2000 has 29.
TEST(DateTexts, DaysInMonthKnowsLeapYears) {
  const struct {
    int year, month, days;
  } cases[] = {{2024, 2, 29}, {2023, 2, 28},  {1900, 2, 28}, {2000, 2, 29},
               {2024, 4, 30}, {2024, 6, 30},  {2024, 9, 30}, {2024, 11, 30},
               {2024, 1, 31}, {2024, 12, 31}, {2024, 0, 0},  {2024, 13, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(DaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
}

// Variants.

TEST(VariantHelpers, IIfCopiesAndBlankMeansEmptyOrNull) {
  // VarIIf gives its second argument when true and its third otherwise. Only empty and null count
  // as blank; zero, an empty text and an empty array with bounds 0..-1 are not blank.
  EXPECT_TRUE(VarIIf(true, 1, "b").SameAs(Variant(1)));
  EXPECT_TRUE(VarIIf(false, 1, "b").SameAs(Variant("b")));
  const struct {
    const char* name;
    Variant value;
    bool blank;
  } cases[] = {{"empty", Variant(), true},
               {"null", Variant::Null(), true},
               {"zero", Variant(0), false},
               {"empty text", Variant(QString()), false},
               {"empty array", VarArrayCreate(0, -1), false}};
  for (const auto& c : cases) EXPECT_EQ(VarIsBlank(c.value), c.blank) << c.name;
}

// GB2312 bytes of 订单 and BIG5 bytes of 訂單.
constexpr char kGb[] = "\xB6\xA9\xB5\xA5";
constexpr char kBig5[] = "\xAD\x71\xB3\xE6";

TEST(VariantHelpers, ToCodePageNarrowsWideTextsOfArraysAndNestedArrays) {
  // The system code page is set to 936 so that a lone narrow input is read as GBK.
  const test::ScopedEnv codePage("QMX_ANSI_CODEPAGE", QStringLiteral("936"));
  Variant grid = Variant::Array({{0, 1}, {0, 1}});
  grid.At(0, 0) = QStringLiteral("訂單");
  grid.At(0, 1) = VarArrayOf({QStringLiteral("訂單")});
  grid.At(1, 0) = 7;
  const Variant value = VarArrayOf({QStringLiteral("訂單"), VarArrayOf({QStringLiteral("訂單"), 1}),
                                    Variant::Narrow("raw"), grid, Variant::Null()});
  // Wide texts at the top level and in nested one-dimensional arrays become narrow BIG5. Narrow
  // cells, numbers and nulls are kept. In a two-dimensional grid, text cells are converted but
  // arrays held in its cells are passed through unchanged.
  const Variant narrow = VarToCodePage(value, 950);
  EXPECT_TRUE(narrow[0].SameAs(Variant::Narrow(kBig5)));
  EXPECT_TRUE(narrow[1].SameAs(VarArrayOf({Variant::Narrow(kBig5), 1}))) << "nested";
  EXPECT_TRUE(narrow[2].SameAs(Variant::Narrow("raw"))) << "narrow cells stay";
  EXPECT_TRUE(narrow[3].At(0, 0).SameAs(Variant::Narrow(kBig5)));
  EXPECT_TRUE(narrow[3].At(0, 1).SameAs(grid.At(0, 1))) << "a grid's cells are not searched";
  EXPECT_TRUE(narrow[4].IsNull());
  EXPECT_TRUE(value[0].SameAs(Variant(QStringLiteral("訂單")))) << "the value is not touched";
  EXPECT_TRUE(VarToCodePage(QStringLiteral("订单"), 936).SameAs(Variant::Narrow(kGb)));
  EXPECT_TRUE(VarToCodePage(Variant::Narrow("\xD6\xD0\xCE\xC4"), 950)
                  .SameAs(Variant::Narrow("\xA4\xA4\xA4\xE5")))
      << "a single narrow text (中文) is read in the system code page";
  // An empty variant stays empty and a number is returned as it is.
  EXPECT_TRUE(VarToCodePage(Variant(), 950).IsEmpty());
  EXPECT_TRUE(VarToCodePage(3.5, 950).SameAs(Variant(3.5)));
}

TEST(VariantHelpers, FromCodePageWidensTexts) {
  // With 1252 as the system code page, each BIG5 byte becomes one western character in carried.
  // VarFromCodePage then takes those bytes back and decodes them as code page 950.
  const test::ScopedEnv codePage("QMX_ANSI_CODEPAGE", QStringLiteral("1252"));
  // A wide text that carries BIG5 bytes as western characters, as the server hands them on.
  const QString carried = CodePageToWide(kBig5, 1252);
  const Variant value = VarArrayOf({carried, VarArrayOf({carried}), Variant::Narrow(kBig5), 2});
  const Variant wide = VarFromCodePage(value, 950);
  EXPECT_TRUE(wide[0].SameAs(Variant(QStringLiteral("訂單"))));
  EXPECT_TRUE(wide[1][0].SameAs(Variant(QStringLiteral("訂單")))) << "nested";
  // Narrow cells inside arrays stay narrow, while a lone narrow value, checked below, is widened.
  EXPECT_TRUE(wide[2].SameAs(Variant::Narrow(kBig5))) << "narrow cells of arrays stay";
  EXPECT_TRUE(wide[3].SameAs(Variant(2)));
  EXPECT_TRUE(VarFromCodePage(Variant::Narrow(kBig5), 950).SameAs(Variant(QStringLiteral("訂單"))));
  EXPECT_TRUE(VarFromCodePage(carried, 950).SameAs(Variant(QStringLiteral("訂單"))));
}

TEST(VariantHelpers, FailedConversionKeepsTheValueAndWritesTheLibstrsLog) {
  QTemporaryDir dir;
  // ClientPath points at the temporary directory, and the libstrs alert log is expected in its Log
  // subfolder.
  const test::ScopedRegistry registry(
      QStringLiteral("REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\QMX\\Corvane]\r\n"
                     "\"ClientPath\"=\"%1\"\r\n")
          .arg(dir.path()));
  // Neither the asked code page nor the system's is known: there is nothing to fall back on.
  const test::ScopedEnv codePage("QMX_ANSI_CODEPAGE", QStringLiteral("99998"));
  const Variant value = VarArrayOf({QStringLiteral("訂單"), 1});
  // When no code page can be used, both directions return the input unchanged.
  EXPECT_TRUE(VarToCodePage(value, 99999).SameAs(value));
  EXPECT_TRUE(VarFromCodePage(Variant::Narrow(kBig5), 99999).SameAs(Variant::Narrow(kBig5)));
  const QStringList logs =
      QDir(dir.filePath(QStringLiteral("Log"))).entryList({QStringLiteral("Alert_libstrs_*.log")});
  // Both failures must go into one Alert_libstrs_*.log file, and each message must end in CR LF.
  ASSERT_EQ(logs.size(), 1);
  QFile file(dir.filePath(QStringLiteral("Log/")) + logs.first());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString log = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(log.contains(QStringLiteral("] LINE[2735] No conversion to code page 99999\r\n")));
  EXPECT_TRUE(log.contains(QStringLiteral("] LINE[115] No conversion from code page 99999\r\n")));
}

// Published properties, from the platform layer.

TEST(PublishedProperties, MissingComponentOrNameGivesTheNeutralValue) {
  // Property names match regardless of case: "text" is written and "Text" is read back. A null
  // component or an empty name makes each getter give an empty text, 0 or an unassigned method. In
  // those cases, and for an unknown event name, each setter writes nothing.
  TEdit edit(nullptr, nullptr);
  SetStrPropByName(&edit, QStringLiteral("text"), QStringLiteral("abc"));
  EXPECT_EQ(GetStrPropByName(&edit, QStringLiteral("Text")), QStringLiteral("abc"));
  EXPECT_TRUE(HasPublishedProp(&edit, QStringLiteral("OnExit")));
  EXPECT_FALSE(HasPublishedProp(&edit, QString()));
  EXPECT_FALSE(HasPublishedProp(nullptr, QStringLiteral("Text")));
  EXPECT_TRUE(GetStrPropByName(nullptr, QStringLiteral("Text")).isEmpty());
  EXPECT_EQ(GetOrdPropByName(&edit, QString()), 0);
  EXPECT_FALSE(GetMethodPropByName(nullptr, QStringLiteral("OnExit")).Assigned());
  SetStrPropByName(nullptr, QStringLiteral("Text"), QStringLiteral("x"));
  SetOrdPropByName(&edit, QString(), 1);
  SetMethodPropByName(&edit, QStringLiteral("NoSuchEvent"), TMethod{});
  EXPECT_EQ(edit.GetText(), QStringLiteral("abc")) << "nothing written without a name";
  EXPECT_EQ(edit.MaxLength(), 0);
  EXPECT_FALSE(edit.OnExit().Assigned());
}

// Each row builds a fresh TEdit so no write carries over between rows. The ordinal setter also
// writes enumerations such as CharCase. An unknown name leaves the text and MaxLength at their
// defaults.
TEST(PublishedProperties, SettersWriteThePropertyOfTheNameWhateverItsCase) {
  const TNotifyEvent handler = TNotifyEvent::Of([](QObject*) {});
  const struct {
    const char* name;
    std::function<void(TEdit&)> set;
    std::function<bool(const TEdit&)> written;
  } cases[] = {
      {"text", [](TEdit& e) { SetStrPropByName(&e, QStringLiteral("TEXT"), QStringLiteral("x")); },
       [](const TEdit& e) { return e.GetText() == QLatin1String("x"); }},
      {"ordinal", [](TEdit& e) { SetOrdPropByName(&e, QStringLiteral("maxlength"), 7); },
       [](const TEdit& e) { return e.MaxLength() == 7; }},
      {"enumeration",
       [](TEdit& e) { SetOrdPropByName(&e, QStringLiteral("CharCase"), ecUpperCase); },
       [](const TEdit& e) { return e.CharCase() == ecUpperCase; }},
      {"event",
       [&](TEdit& e) { SetMethodPropByName(&e, QStringLiteral("onexit"), handler.Method()); },
       [&](const TEdit& e) { return e.OnExit() == handler; }},
      {"no such property", [](TEdit& e) { SetOrdPropByName(&e, QStringLiteral("Nothing"), 1); },
       [](const TEdit& e) { return e.GetText().isEmpty() && e.MaxLength() == 0; }},
  };
  for (const auto& c : cases) {
    TEdit edit(nullptr, nullptr);
    c.set(edit);
    EXPECT_TRUE(c.written(edit)) << c.name;
  }
}

}  // namespace
}  // namespace qm
