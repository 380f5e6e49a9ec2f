/*
 * Holds the selection panel's logic apart from widgets. It covers a range's exit check, which
 * trims the two texts and swaps a reversed pair by value type. It also covers a date reader that
 * turns panel date texts into double date values, and the row list with its padding, stable sort
 * and neighbour-only duplicate removal. Finally it covers the text format a panel value is saved
 * in and read from. CheckRange leans on ReadPanelDate and on a byte comparison in the system code
 * page. TPanelRows::Add sorts before it removes duplicates. SavedPanelValue and ParsePanelValue
 * mirror each other field by field.
 */
#include "controls/SelectPanelModel.h"

#include <algorithm>
#include <limits>

#include "platform/CodePages.h"
#include "platform/Variant.h"

namespace qm {

namespace {

const QChar kFieldSeparator(3);
const QChar kSubTextSeparator(1);
const QChar kRowEnd(4);
// The order matches TSelectStyle, since SelectStyleName indexes by the enum and SelectStyleOf
// casts the index back.
const char* const kStyleNames[] = {"sp_Range", "sp_Discrete", "sp_UserChoice"};

// Texts compared as the bytes of the system's code page, as the panel always compared them.
int CompareBytes(const QString& a, const QString& b) {
  const int codePage = SystemAnsiCodePage();
  // A text that cannot be converted to the code page is compared as its UTF-8 bytes.
  const std::string x = TryWideToCodePage(a, codePage).value_or(a.toStdString());
  const std::string y = TryWideToCodePage(b, codePage).value_or(b.toStdString());
  return x.compare(y);
}

int IntegerOf(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  // Unparsable text counts as 0, so "abc" against "5" compares as 0 against 5.
  return ok ? value : 0;
}

double FloatOf(const QString& text) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  return ok ? value : 0;
}

QString ColumnText(const TPanelRow& row, int column) {
  // Column 0 is the caption and column k is sub-text k-1; a missing sub-text reads as empty.
  return column == 0 ? row.Caption : row.SubTexts.value(column - 1);
}

}  // namespace

QString SelectStyleName(TSelectStyle style) { return QString::fromLatin1(kStyleNames[style]); }

std::optional<TSelectStyle> SelectStyleOf(const QString& name) {
  for (int i = 0; i < 3; ++i)
    if (name == QLatin1String(kStyleNames[i])) return static_cast<TSelectStyle>(i);
  return std::nullopt;
}

bool CheckRange(QString& begin, QString& final, const TRangeRules& rules) {
  // Trimming happens before the empty test, so blank-only texts count as empty unless the mask
  // starts with "!".
  if (!rules.EditMask.startsWith(QLatin1Char('!'))) {
    begin = begin.trimmed();
    final = final.trimmed();
  }
  if (begin.isEmpty() || final.isEmpty()) return false;
  const auto emptyMask = [&rules](const QString& text) {
    return !rules.EmptyMaskText.isEmpty() && text == rules.EmptyMaskText;
  };
  // A range is open when either side shows the empty mask text or equals Discard. Open ranges are
  // never swapped as string, time or date; number and float compare regardless.
  const bool open = emptyMask(begin) || emptyMask(final) ||
                    (rules.UseDiscard && (begin.trimmed() == rules.Discard ||
                                          final.trimmed() == rules.Discard));
  bool swap = false;
  switch (rules.ValueType) {
    case vt_String:
    case vt_Time:
      swap = !open && CompareBytes(begin, final) > 0;
      break;
    case vt_Number:
      // Compared as integers: "10" against "9" swaps, where a byte comparison would not.
      swap = IntegerOf(begin) > IntegerOf(final);
      break;
    case vt_Date:
      if (!rules.AutoChangeDateSite || open) break;
      // With dt_NoneCare the texts compare as bytes, otherwise as read dates. An unreadable date
      // reads as 0, so a valid begin against an unreadable final swaps.
      swap = rules.DateType == dt_NoneCare
                 ? CompareBytes(begin, final) > 0
                 : ReadPanelDate(begin, rules.DateType, rules.DateSign, rules.EmptyMaskText) >
                       ReadPanelDate(final, rules.DateType, rules.DateSign, rules.EmptyMaskText);
      break;
    case vt_Float:
      // Compared as the numbers the texts hold; the texts themselves are kept as typed.
      swap = FloatOf(final) < FloatOf(begin);
      break;
    case vt_OtherMask:
      break;
  }
  if (swap) std::swap(begin, final);
  return swap;
}

double ReadPanelDate(const QString& text, TDateType type, const QString& sign,
                     const QString& emptyMaskText) {
  QString t = text.trimmed();
  if (t.isEmpty() || (!emptyMaskText.trimmed().isEmpty() && t == emptyMaskText.trimmed()) ||
      sign.isEmpty())
    return 0;
  const qsizetype separators = t.count(sign);
  // Two separators make a full date and one makes a year and month; none, or three or more, is no
  // date.
  if (separators == 0 || separators >= 3) return 0;
  if (separators == 1) {  // a year and a month: the month's first day
    switch (type) {
      // With a sign of "/", the text "03/2024" becomes "03/01/2024" for MMDDYYYY and "01/03/2024"
      // for DDMMYYYY, and "2024/03" becomes "2024/03/01" otherwise.
      case dt_MMDDYYYY: t = t.left(2) + sign + QStringLiteral("01") + t.mid(2, 5); break;
      case dt_DDMMYYYY: t = QStringLiteral("01") + sign + t; break;
      default: t += sign + QStringLiteral("01"); break;
    }
  }
  const QStringList fields = t.split(sign);
  if (fields.size() != 3) return 0;
  int parts[3];
  for (int i = 0; i < 3; ++i) {
    bool ok = false;
    parts[i] = fields[i].trimmed().toInt(&ok);
    // Any field that is not an integer makes the whole text no date.
    if (!ok) return 0;
  }
  long long year = parts[0];
  int month = parts[1], day = parts[2];
  switch (type) {
    case dt_MMDDYYYY: month = parts[0], day = parts[1], year = parts[2]; break;
    case dt_DDMMYYYY: day = parts[0], month = parts[1], year = parts[2]; break;
    case dt_YYMMDD:
    // For example, "112/03/05" in dt_YYMMDD gives the year 2023.
    case dt_YYYMMDD: year = parts[0] + 1911LL; break;  // an era year, counted from 1911
    default: break;
  }
  double date = 0;
  // The year is kept in long long, so adding 1911 cannot overflow. Years above the int range and
  // dates TryEncodeDate rejects, such as month 13, give 0.
  return year <= std::numeric_limits<int>::max() &&
                 TryEncodeDate(static_cast<int>(year), month, day, date)
             ? date
             : 0;
}

bool TPanelRows::Add(const QStringList& texts, TCheckDuplicate duplicates, int sortColumn,
                     bool ascending) {
  if (texts.isEmpty()) return false;
  // Columns {"Data"} with three texts gains "Data2" and "Data3".
  while (Columns.size() < texts.size())
    Columns << QStringLiteral("Data%1").arg(Columns.size() + 1);
  Rows.push_back({texts.front(), texts.mid(1)});
  qsizetype widest = 0;
  // Earlier rows are padded too when a wider row arrives, so every row ends with the same number
  // of sub-texts.
  for (const TPanelRow& row : Rows) widest = std::max(widest, row.SubTexts.size());
  for (TPanelRow& row : Rows)
    while (row.SubTexts.size() < widest) row.SubTexts << QString();
  // Only neighbours are compared, so removing duplicates keeps the list sorted.
  if (duplicates != cd_None && sortColumn < 0) sortColumn = 0;
  if (sortColumn >= 0) Sort(sortColumn, ascending);
  RemoveDuplicates(duplicates);
  return true;
}

void TPanelRows::RemoveDuplicates(TCheckDuplicate duplicates) {
  if (duplicates == cd_None) return;
  const Qt::CaseSensitivity cs = duplicates == cd_CaseInsensitive ? Qt::CaseInsensitive
                                                                  : Qt::CaseSensitive;
  // Walking from the end keeps the indices still to visit valid after an erase. Of each equal
  // pair, the earlier row stays.
  for (std::size_t i = Rows.size(); i-- > 1;)
    if (Rows[i].Caption.compare(Rows[i - 1].Caption, cs) == 0)
      Rows.erase(Rows.begin() + static_cast<std::ptrdiff_t>(i));
}

void TPanelRows::Sort(int column, bool ascending) {
  // A stable sort keeps fully equal rows in their insertion order.
  std::stable_sort(Rows.begin(), Rows.end(), [&](const TPanelRow& a, const TPanelRow& b) {
    return CompareRows(a, b, column, ascending) < 0;
  });
}

int CompareRows(const TPanelRow& a, const TPanelRow& b, int column, bool ascending) {
  std::vector<int> order{column};
  // Ties go to the caption and then the first sub-text; sorting by column 2, for instance,
  // compares sub-text 1, then the caption, then sub-text 0. Every comparison ignores case, and
  // descending negates the final result.
  if (column == 0) order.push_back(1);
  else if (column == 1) order.push_back(0);
  else order.insert(order.end(), {0, 1});
  int result = 0;
  for (int c : order) {
    result = ColumnText(a, c).compare(ColumnText(b, c), Qt::CaseInsensitive);
    if (result != 0) break;
  }
  return ascending ? result : -result;
}

namespace {

// The format has no escape: a separator or line break inside a text would split it into more
// fields, rows or saved values on the way back, so each becomes a blank.
QString Plain(QString text) {
  for (QChar c : {kFieldSeparator, kSubTextSeparator, kRowEnd, QChar('\r'), QChar('\n')})
    text.replace(c, QLatin1Char(' '));
  return text;
}

QString RowsText(const std::vector<TPanelRow>& rows) {
  QString text;
  for (const TPanelRow& row : rows) {
    text += Plain(row.Caption);
    // Each sub-text is preceded by 01 and each row is closed by 04, so a row without sub-texts is
    // just its caption and 04.
    for (const QString& sub : row.SubTexts) text += kSubTextSeparator + Plain(sub);
    text += kRowEnd;
  }
  return text;
}

}  // namespace

QString SavedPanelValue(const TPanelValue& value) {
  QStringList fields{SelectStyleName(value.Style)};
  // This choice between range and rows must match the one in ParsePanelValue.
  const bool range = value.Style == sp_Range || (value.Style == sp_UserChoice && value.UserChoice);
  if (value.Style == sp_UserChoice)
    fields << (value.UserChoice ? QStringLiteral("True") : QStringLiteral("False"));
  if (range)
    fields << Plain(value.Begin) << Plain(value.Final);
  else
    fields << RowsText(value.Rows);
  return fields.join(kFieldSeparator);
}

std::vector<TPanelRow> ParsePanelRows(const QString& text) {
  std::vector<TPanelRow> rows;
  // Skipping empty parts drops the piece after the last 04. It also drops a saved row whose
  // caption is empty and which has no sub-texts.
  for (const QString& piece : text.split(kRowEnd, Qt::SkipEmptyParts)) {
    const QStringList parts = piece.split(kSubTextSeparator);
    // split returns at least one part, so front() always exists.
    rows.push_back({parts.front(), parts.mid(1)});
  }
  return rows;
}

std::optional<TPanelValue> ParsePanelValue(const QString& text) {
  const QStringList fields = text.split(kFieldSeparator);
  // A missing or unknown first field gives no value.
  const std::optional<TSelectStyle> style = SelectStyleOf(fields.value(0));
  if (!style) return std::nullopt;
  TPanelValue value;
  value.Style = *style;
  int next = 1;
  // A missing field reads as empty, so UserChoice becomes false.
  if (*style == sp_UserChoice) value.UserChoice = fields.value(next++) == QLatin1String("True");
  if (*style == sp_Range || (*style == sp_UserChoice && value.UserChoice)) {
    // Missing begin or final fields read as empty texts.
    value.Begin = fields.value(next);
    value.Final = fields.value(next + 1);
  } else {
    value.Rows = ParsePanelRows(fields.value(next));
  }
  return value;
}

}  // namespace qm
