/*
 * Tests the selection panel's model without widgets. CheckRange compares a begin and a final text
 * in the way the rules' value type gives, swaps them in place when they are reversed, and reports
 * whether it swapped. ReadPanelDate turns a panel date text into a date or 0. TPanelRows collects
 * rows, pads them to the widest row, refuses duplicates and sorts by a column. SavedPanelValue and
 * ParsePanelValue turn a panel value into one text and back. Each test builds its own inputs, so
 * the calls need no order.
 */
#include <gtest/gtest.h>

#include "controls/SelectPanelModel.h"
#include "platform/Variant.h"

namespace qm {
namespace {

TEST(SelectPanelRange, ReversedRangesAreReorderedByValueType) {
  const QString star = QStringLiteral("*");
  // Each case holds a value type, the two texts, whether a swap is expected, and optionally a date
  // type, whether dates may be reordered, and whether the discard marker is in use. Cases that
  // leave the last three out get the defaults written here.
  const struct {
    const char* why;
    TValueType type;
    const char* begin;
    const char* final;
    bool swapped;
    TDateType date = dt_NoneCare;
    bool autoDates = true;
    bool discard = false;
  } cases[] = {
      {"text", vt_String, "B200", "A100", true},
      {"text compares bytes", vt_String, "99", "100", true},
      {"numbers compare values", vt_Number, "99", "100", false},
      {"no number counts as 0", vt_Number, "abc", "-5", true},
      {"a year and month is its first day", vt_Date, "2024/03", "2024/02/15", true, dt_YYYYMMDD},
      {"era years", vt_Date, "113/02/05", "113/01/05", true, dt_YYYMMDD},
      {"day first", vt_Date, "01/02/2024", "31/01/2024", true, dt_DDMMYYYY},
      {"an unreadable begin is earliest", vt_Date, "2024/02/30", "2024/01/01", false, dt_YYYYMMDD},
      {"an unreadable final is earliest", vt_Date, "2024/01/01", "2024/02/30", true, dt_YYYYMMDD},
      {"dates kept as they are", vt_Date, "2024/02/01", "2024/01/01", false, dt_YYYYMMDD, false},
      {"dates without a type compare bytes", vt_Date, "2024/02/01", "2024/01/01", true},
      {"any value stays", vt_String, "Z", "*", false, dt_NoneCare, true, true},
      {"floats", vt_Float, "10.5", "9.75", true},
      {"other masks", vt_OtherMask, "B", "A", false},
      {"an empty end compares nothing", vt_String, "B", "", false},
  };
  // Traced cases: "99" against "100" as text swaps because '9' sorts after '1', while as numbers
  // 99 < 100 keeps the order. "abc" counts as 0, which is above -5, so it swaps. "2024/03" reads
  // as 1 March, which is later than 15 February.
  for (const auto& c : cases) {
    TRangeRules rules;
    rules.ValueType = c.type;
    rules.DateType = c.date;
    rules.AutoChangeDateSite = c.autoDates;
    rules.UseDiscard = c.discard;
    rules.Discard = star;
    // Both texts are passed by reference, so after a swap begin holds the old final, as the next
    // check expects.
    QString begin = c.begin, final = c.final;
    EXPECT_EQ(CheckRange(begin, final, rules), c.swapped) << c.why;
    EXPECT_EQ(begin, c.swapped ? c.final : c.begin) << c.why;
  }
  // Era year 113 with dt_YYYMMDD must give 2024, so the era years are 1911 behind.
  EXPECT_EQ(ReadPanelDate("113/01/05", dt_YYYMMDD, "/"), EncodeDate(2024, 1, 5));
  // A year too large to convert gives 0 instead of a date.
  EXPECT_EQ(ReadPanelDate("2147483647/01/05", dt_YYMMDD, "/"), 0) << "an era year beyond all";
  EXPECT_EQ(ReadPanelDate("03/2024", dt_MMDDYYYY, "/"), EncodeDate(2024, 3, 1));
  EXPECT_EQ(ReadPanelDate("2024", dt_YYYYMMDD, "/"), 0) << "no separator: no date";
  // A text equal to the mask's empty text reads as no date.
  EXPECT_EQ(ReadPanelDate("    /  /  ", dt_YYYYMMDD, "/", "    /  /  "), 0);
}

TEST(SelectPanelRange, BlanksAreTrimmedUnlessTheMaskKeepsThem) {
  TRangeRules rules;
  QString begin = " A ", final = " B ";
  CheckRange(begin, final, rules);
  EXPECT_EQ(begin, "A");
  // With this mask set, CheckRange keeps the blanks around the text.
  rules.EditMask = "!999;0; ";
  begin = " A ";
  CheckRange(begin, final, rules);
  EXPECT_EQ(begin, " A ");
}

TEST(SelectPanelRows, RowsArePaddedSortedAndThinnedOut) {
  TPanelRows rows;
  ASSERT_TRUE(rows.Add({"01", "North"}));
  ASSERT_TRUE(rows.Add({"02"}));
  // The second row is padded with one empty subtext to the width of the first row.
  EXPECT_EQ(rows.Rows[1].SubTexts, QStringList{""}) << "padded to the widest row";
  EXPECT_FALSE(rows.Add({}));
  rows.Add({"x", "y", "z"});
  // A wider row widens Columns to three names and pads the earlier rows again.
  EXPECT_EQ(rows.Columns, (QStringList{"Data", "Data2", "Data3"}));
  EXPECT_EQ(rows.Rows[0].SubTexts, (QStringList{"North", ""}));

  const auto captions = [](const TPanelRows& r) {
    QStringList list;
    for (const TPanelRow& row : r.Rows) list << row.Caption;
    return list;
  };
  TPanelRows insensitive, sensitive;
  for (const char* c : {"b", "A", "a", "B"}) {
    insensitive.Add({c}, cd_CaseInsensitive);
    sensitive.Add({c}, cd_CheckCase);
  }
  // Case-insensitive checking refuses "a" and "B" as duplicates, and the two rows kept come back
  // as "A", "b". Case-sensitive checking keeps all four.
  EXPECT_EQ(captions(insensitive), (QStringList{"A", "b"}));
  EXPECT_EQ(sensitive.Rows.size(), 4u);

  // Sorting by a column, ties broken by the next columns, in either direction.
  TPanelRows table;
  table.Add({"2", "b"});
  table.Add({"1", "b"});
  table.Add({"3", "a"});
  // Column 1 ascending puts the "a" row (3) first, and the tie between the "b" rows is broken by
  // column 0: 1, then 2. Sorting column 0 descending then gives 3, 2, 1.
  table.Sort(1, true);
  EXPECT_EQ(captions(table), (QStringList{"3", "1", "2"}));
  table.Sort(0, false);
  EXPECT_EQ(captions(table), (QStringList{"3", "2", "1"}));
}

TEST(SelectPanelValue, SavedTextsReadBack) {
  TPanelRows rows;
  rows.Add({"01", "North"});
  rows.Add({"02"});
  TPanelValue list;
  list.Style = sp_Discrete;
  list.Rows = rows.Rows;
  const QString saved = SavedPanelValue(list);
  // The exact saved text is fixed here, so any change to it breaks texts that were saved before.
  EXPECT_EQ(saved, QString("sp_Discrete\x03" "01\x01North\x04" "02\x01\x04"));
  const std::optional<TPanelValue> back = ParsePanelValue(saved);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Style, sp_Discrete);
  EXPECT_EQ(back->Rows, list.Rows);

  TPanelValue choice;
  choice.Style = sp_UserChoice;
  // A user-choice value saves its flag as "True" and two empty range texts even when no range was
  // set.
  EXPECT_EQ(SavedPanelValue(choice), QString("sp_UserChoice\x03True\x03\x03"));
  choice.Begin = "A";
  choice.Final = "B";
  const auto range = ParsePanelValue(SavedPanelValue(choice));
  ASSERT_TRUE(range);
  EXPECT_TRUE(range->UserChoice);
  EXPECT_EQ(range->Final, "B");
  choice.UserChoice = false;
  choice.Rows = rows.Rows;
  EXPECT_EQ(ParsePanelValue(SavedPanelValue(choice))->Rows.size(), 2u);
  // A text with an unknown style name gives no value.
  EXPECT_FALSE(ParsePanelValue(QString("sp_Other\x03" "A")));

  // A field missing at the end reads as empty.
  const auto shortRange = ParsePanelValue(QString("sp_Range\x03" "A"));
  ASSERT_TRUE(shortRange);
  EXPECT_EQ(shortRange->Begin, "A");
  EXPECT_EQ(shortRange->Final, "");
  // Separators inside texts cannot split rows or fields on the way back.
  TPanelValue awkward;
  awkward.Style = sp_Discrete;
  // Separators and line breaks inside texts become blanks when saved: the caption comes back as "A
  // B", and "\r\n" comes back as two blanks.
  awkward.Rows = {{QString("A\x04" "B"), {QString("x\x01y\r\nz")}}};
  const auto read = ParsePanelValue(SavedPanelValue(awkward));
  ASSERT_TRUE(read);
  ASSERT_EQ(read->Rows.size(), 1u);
  EXPECT_EQ(read->Rows[0], (TPanelRow{"A B", {"x y  z"}}));
}

}  // namespace
}  // namespace qm
