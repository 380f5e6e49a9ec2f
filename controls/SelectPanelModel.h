// The selection panel's logic, apart from its widgets: the exit check of a range (trimming and
// reordering a reversed range by value type), reading its date texts, the list's rows with
// their padding, duplicate removal and sort order, and the saved value of a panel.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qm {

// Names and order are part of the saved format and of the published properties, whose
// values are read and written by name.
class TSelectPanelTypes {
  Q_GADGET

 public:
  enum TSelectStyle { sp_Range, sp_Discrete, sp_UserChoice };
  Q_ENUM(TSelectStyle)
  enum TCheckDuplicate { cd_None, cd_CheckCase, cd_CaseInsensitive };
  Q_ENUM(TCheckDuplicate)
  enum TDateType { dt_NoneCare, dt_YYYYMMDD, dt_MMDDYYYY, dt_DDMMYYYY, dt_YYMMDD, dt_YYYMMDD };
  Q_ENUM(TDateType)
  enum TValueType { vt_String, vt_Number, vt_Date, vt_Time, vt_Float, vt_OtherMask };
  Q_ENUM(TValueType)
};

using TSelectStyle = TSelectPanelTypes::TSelectStyle;
using TCheckDuplicate = TSelectPanelTypes::TCheckDuplicate;
using TDateType = TSelectPanelTypes::TDateType;
using TValueType = TSelectPanelTypes::TValueType;
using enum TSelectPanelTypes::TSelectStyle;
using enum TSelectPanelTypes::TCheckDuplicate;
using enum TSelectPanelTypes::TDateType;
using enum TSelectPanelTypes::TValueType;

QString SelectStyleName(TSelectStyle style);
std::optional<TSelectStyle> SelectStyleOf(const QString& name);

// What the exit check of a range needs to know of its panel.
struct TRangeRules {
  QString EditMask;        // a mask starting with "!" keeps the blanks
  QString EmptyMaskText;   // what an empty edit shows under the mask
  TValueType ValueType = vt_String;
  TDateType DateType = dt_NoneCare;
  QString DateSign = QStringLiteral("/");
  bool AutoChangeDateSite = true;
  QString Discard;
  bool UseDiscard = false;
};

// The exit check of a range: trims both texts (unless the mask keeps blanks) and swaps them
// when the range is reversed for its value type. Answers whether it swapped.
bool CheckRange(QString& begin, QString& final, const TRangeRules& rules);

// A date text of a panel in its date type and sign; a year and month alone read as the month's
// first day. 0 for no date (empty, the empty mask text, or not a calendar date).
double ReadPanelDate(const QString& text, TDateType type, const QString& sign,
                     const QString& emptyMaskText = QString());

// A row of the list: its caption (column 1) and its sub-texts (columns 2 ...).
struct TPanelRow {
  QString Caption;
  QStringList SubTexts;
  bool operator==(const TPanelRow&) const = default;
};

// The rows of a list with their column captions, as the panel keeps them.
struct TPanelRows {
  QStringList Columns{QStringLiteral("Data")};
  std::vector<TPanelRow> Rows;

  // Adds a row from texts (caption first): columns are added as "Data<k>" until there is one
  // per text, every row is padded to the same number of sub-texts; the rows are kept sorted by
  // `sortColumn` (0 the caption; none for -1, but always sorted while duplicates are removed)
  // and duplicates are removed. False for no texts.
  bool Add(const QStringList& texts, TCheckDuplicate duplicates = cd_None, int sortColumn = -1,
           bool ascending = true);
  // Removes a row equal to the one above it (captions compared, with or without case); rows
  // must be sorted for all duplicates to meet.
  void RemoveDuplicates(TCheckDuplicate duplicates);
  // Sorts by a column (0 the caption), ties broken by the next columns as the panel does.
  void Sort(int column, bool ascending);
};

// The order of two rows for a sort column: negative, zero or positive.
int CompareRows(const TPanelRow& a, const TPanelRow& b, int column, bool ascending);

// A panel's value as the job form saves it.
struct TPanelValue {
  TSelectStyle Style = sp_Range;
  bool UserChoice = true;  // sp_UserChoice: the range is in use
  QString Begin;
  QString Final;
  std::vector<TPanelRow> Rows;
};

// "sp_Range" 03 begin 03 final, "sp_Discrete" 03 rows, "sp_UserChoice" 03 "True" 03 begin 03
// final or "sp_UserChoice" 03 "False" 03 rows; rows are each caption, then 01 and a sub-text per
// sub-text, then 04. The format has no escape: the separators and line breaks inside texts are
// saved as blanks, so that the value reads back with its fields and rows.
QString SavedPanelValue(const TPanelValue& value);
// The value of a saved text; none when its first field names no style.
std::optional<TPanelValue> ParsePanelValue(const QString& text);
// The rows of a row text.
std::vector<TPanelRow> ParsePanelRows(const QString& text);

}  // namespace qm
