/*
 * Text helpers shared by the environment code: splitting delimited texts into fields, replacing
 * text, formatting and parsing dates, and converting Variant values and arrays between wide text
 * and a code page. Dates can carry an era year counted from 1911, written with two or three
 * digits. The delimited-text rules are written once as templates and given a finder per kind of
 * text, so wide texts match separators by character and narrow texts match through the code page.
 * A failed conversion is written to the daily "libstrs" alert log, and the value is returned
 * unchanged instead of raising.
 */
#include "environment/LibStrs.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

#include "environment/AlertLog.h"
#include "platform/System.h"

namespace qm {

namespace {

// The delimited-text rules, written once for wide and narrow texts alike. `find(text, from)`
// answers where the next separator starts at or after `from`, or -1 for none.

template <class Text, class Find>
void SplitHeadWith(Text& text, qsizetype separatorSize, const Find& find, Text& head) {
  // Example: text "a;b;c" with ";" gives head "a" and leaves "b;c"; with no separator, the whole
  // text becomes the head and text is emptied.
  const qsizetype position = find(text, 0);
  if (position < 0) {
    head = text;
    text.clear();
    return;
  }
  // position counts characters for QString and bytes for std::string, matching what the finder
  // answered.
  head = Text(text.data(), position);
  text.erase(text.begin(), text.begin() + position + separatorSize);
}

// Takes the n-th field, counting from 1, by splitting heads off a copy. Example: "a;b;c" with n 2
// gives "b", while n 4 runs out of text and gives empty, as does any n below 1. An empty field, as
// in "a;;b" with n 2, also gives empty.
template <class Text, class Find>
Text DelimitedFieldWith(Text rest, qsizetype separatorSize, const Find& find, int n) {
  Text field;
  for (int i = 1; i <= n; ++i) {
    if (rest.size() == 0) return Text();
    SplitHeadWith(rest, separatorSize, find, field);
  }
  return n < 1 ? Text() : field;
}

// Separators are counted as the fields are taken, so overlapping ones count once.
template <class Text, class Find>
int CountFieldsWith(const Text& text, qsizetype separatorSize, const Find& find) {
  // Empty text has no fields; otherwise the count is the number of separators plus one. Example:
  // "aaa" with separator "aa" counts 2, since the search resumes after the separator found at 0.
  // An empty separator is never found, so any non-empty text counts 1.
  if (text.size() == 0) return 0;
  int count = 1;
  for (qsizetype at = find(text, 0); at >= 0; at = find(text, at + separatorSize)) ++count;
  return count;
}

// The separator in a wide text: whole characters only, by nature.
auto WideFinder(const QString& separator) {
  // Captures the separator by reference, so the finder may be used only while the caller's
  // separator is alive, as the wrappers below do within one call.
  return [&separator](const QString& text, qsizetype from) -> qsizetype {
    return separator.isEmpty() ? -1 : text.indexOf(separator, from);
  };
}

// The separator in a narrow text, on a character boundary of the code page.
auto NarrowFinder(std::string_view separator, int codePage) {
  // Keeps a view of the separator's bytes, under the same lifetime rule; FindInCodePage's npos
  // becomes -1.
  return [separator, codePage](std::string_view text, qsizetype from) -> qsizetype {
    if (separator.empty()) return -1;
    const std::size_t at =
        FindInCodePage(text, separator, codePage, static_cast<std::size_t>(from));
    return at == std::string::npos ? -1 : static_cast<qsizetype>(at);
  };
}

qsizetype SizeOf(std::string_view separator) { return static_cast<qsizetype>(separator.size()); }

}  // namespace

// Delimited texts.

void SplitHead(QString& text, const QString& separator, QString& head) {
  SplitHeadWith(text, separator.size(), WideFinder(separator), head);
}

void SplitHead(std::string& text, std::string_view separator, std::string& head, int codePage) {
  SplitHeadWith(text, SizeOf(separator), NarrowFinder(separator, codePage), head);
}

QString GetDelimitedField(const QString& text, const QString& separator, int n) {
  return DelimitedFieldWith(text, separator.size(), WideFinder(separator), n);
}

std::string GetDelimitedField(std::string_view text, std::string_view separator, int n,
                              int codePage) {
  return DelimitedFieldWith(std::string(text), SizeOf(separator),
                            NarrowFinder(separator, codePage), n);
}

int CountDelimitedFields(const QString& text, const QString& separator) {
  return CountFieldsWith(text, separator.size(), WideFinder(separator));
}

int CountDelimitedFields(std::string_view text, std::string_view separator, int codePage) {
  return CountFieldsWith(text, SizeOf(separator), NarrowFinder(separator, codePage));
}

// Texts.

QString ReplaceAllText(const QString& text, const QString& oldText, const QString& newText,
                       bool trim) {
  // The search is case-sensitive, but nothing is replaced when oldText is empty or equals newText
  // apart from case, so replacing "abc" with "ABC" leaves the text as it is.
  QString result = text;
  if (!oldText.isEmpty() && oldText.compare(newText, Qt::CaseInsensitive) != 0) {
    // A chain of replacements that ends by itself stays far below both limits; one that runs
    // away goes on after the inserted text from then on, so that every call ends.
    const qsizetype growthLimit = (text.size() + 1) * std::max<qsizetype>(1, newText.size());
    // The budget is (length+1) squared replacements, and the growth limit is (length+1) times the
    // new text's length; crossing either one switches to forward-only search.
    qsizetype budget = (text.size() + 1) * (text.size() + 1);
    bool forwardOnly = newText.contains(oldText);
    qsizetype from = 0, at;
    // Example: "aab" with "ab" replaced by "b": the hit at 1 gives "ab", the search resumes at 0
    // and finds the new "ab", which gives "b". When newText holds oldText, as with "a" to "aa",
    // the search resumes after the inserted text, so the loop ends.
    while ((at = result.indexOf(oldText, from)) >= 0) {
      result.replace(at, oldText.size(), newText);
      forwardOnly = forwardOnly || --budget <= 0 || result.size() > growthLimit;
      // Searching again from the front finds nothing before the place where an occurrence
      // could overlap the inserted text, so the search resumes there.
      from = forwardOnly ? at + newText.size() : std::max<qsizetype>(0, at - oldText.size() + 1);
    }
  }
  return trim ? result.trimmed() : result;
}

// Trims first; an empty result stays empty and never becomes a lone backslash.
QString EnsureTrailingBackslash(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty() || trimmed.endsWith(QLatin1Char('\\'))) return trimmed;
  return trimmed + QLatin1Char('\\');
}

// Joins name, item 0 read as the count, and items 1..count, each followed by character 3. The
// count is limited to the array's high bound, and a negative count adds nothing. Example: name "N"
// with items 2, "x", "y" gives N, 2, x and y, each ended by character 3.
QString JoinOptionItems(const QString& name, const Variant& items) {
  const QChar separator(3);
  try {
    if (VarArrayDimCount(items) == 1 && VarArrayLowBound(items, 1) <= 0 &&
        VarArrayHighBound(items, 1) >= 0) {
      QString result = name + separator + VarToStr(items[0]) + separator;
      const int count = std::min(items[0].ToInt(), VarArrayHighBound(items, 1));
      for (int i = 1; i <= count; ++i) result += VarToStr(items[i]) + separator;
      return result;
    }
  } catch (const std::exception&) {
    // A list that cannot be read joins as an empty one.
  }
  return name + separator + QLatin1Char('0') + separator;
}

QString ButtonCaption(const QString& englishName) {
  static const QHash<QString, QString> captions = {
      {QStringLiteral("Yes"), QStringLiteral("是(&Y)")},
      {QStringLiteral("No"), QStringLiteral("否(&N)")},
      {QStringLiteral("OK"), QStringLiteral("确定")},
      {QStringLiteral("Cancel"), QStringLiteral("取消")},
      {QStringLiteral("Abort"), QStringLiteral("中断(&A)")},
      {QStringLiteral("Retry"), QStringLiteral("重试(&R)")},
      {QStringLiteral("Ignore"), QStringLiteral("忽略(&I)")},
      {QStringLiteral("All"), QStringLiteral("全部(&A)")},
      {QStringLiteral("NoToAll"), QStringLiteral("全否(&o)")},
      {QStringLiteral("YesToAll"), QStringLiteral("全是(&A)")},
      {QStringLiteral("Help"), QStringLiteral("帮助(&H)")},
  };
  // Names are matched exactly and with case; any other name is returned as given.
  return captions.value(englishName, englishName);
}

#if QM_FRAMEWORK_GENERATION >= 2
// Accepts only plain decimal text with an optional sign and exponent, after trimming. Hex, "inf",
// "nan" and thousand separators give the fallback, and so does an out-of-range value such as
// "1e400".
double TextToFloatDef(const QString& text, double fallback) {
  static const QRegularExpression plain(
      QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
  const QString trimmed = text.trimmed();
  if (!plain.match(trimmed).hasMatch()) return fallback;
  bool ok = false;
  // Qt reads numbers in the C locale whatever the user's locale is.
  const double value = trimmed.toDouble(&ok);
  return ok && std::isfinite(value) ? value : fallback;
}
#endif

bool IsLocalHostAddress(const QString& address) { return address == QLatin1String("127.0.0.1"); }

QString GetLongTempPath() {
  const QString temp = TempFolder();
  // canonicalFilePath resolves links and answers empty for a folder that does not exist; in that
  // case the temporary folder is returned as given.
  const QString resolved = QFileInfo(temp).canonicalFilePath();
  if (resolved.isEmpty()) return temp;
  return resolved.endsWith(QLatin1Char('/')) ? resolved : resolved + QLatin1Char('/');
}

// Dates.

namespace {

// The precision pads with zeros to at least `digits` and never cuts: Padded(5, 2) is "05", and
// Padded(12345, 4) is "12345".
QString Padded(int value, int digits) { return QString::asprintf("%.*d", digits, value); }

}  // namespace

// Order 1 is year-month-day, 2 is month-day-year and 3 is day-month-year; 4 and 5 give the era
// year (year minus 1911, padded to 2 or 3 digits), then month and day. Only the first character of
// separator is used, and a bad order or date gives empty. Example: 2011-03-05 with order 5 and "/"
// gives "100/03/05".
QString FormatDateText(int order, const QString& separator, double date) {
  int year = 0, month = 0, day = 0;
  if (order < 1 || order > 5 || !DateParts(date, year, month, day)) return QString();
  const QString s = separator.left(1);
  switch (order) {
    case 1:
      return Padded(year, 4) + s + Padded(month, 2) + s + Padded(day, 2);
    case 2:
      return Padded(month, 2) + s + Padded(day, 2) + s + Padded(year, 4);
    case 3:
      return Padded(day, 2) + s + Padded(month, 2) + s + Padded(year, 4);
    default:
      break;
  }
  return Padded(year - 1911, order == 4 ? 2 : 3) + s + Padded(month, 2) + s + Padded(day, 2);
}

// Uses the same orders as FormatDateText without the day; orders 2 and 3 both put the month first.
QString FormatYearMonthText(int order, const QString& separator, double date) {
  int year = 0, month = 0, day = 0;
  if (order < 1 || order > 5 || !DateParts(date, year, month, day)) return QString();
  const QString s = separator.left(1);
  if (order == 1) return Padded(year, 4) + s + Padded(month, 2);
  if (order <= 3) return Padded(month, 2) + s + Padded(year, 4);
  return Padded(year - 1911, order == 4 ? 2 : 3) + s + Padded(month, 2);
}

// Needs three positive integers split by separator and reorders them by order. A missing part
// reads as an empty head, fails toInt and gives 0, while text after the third part is ignored.
// Example: "100/3/5" with order 5 gives year 2011, month 3, day 5.
double ParseDateText(const QString& text, int order, const QString& separator) {
  if (text.trimmed().isEmpty() || order < 1 || order > 5) return 0;
  QString rest = text, head;
  int parts[3];
  for (int& part : parts) {
    SplitHead(rest, separator, head);
    bool ok = false;
    part = head.trimmed().toInt(&ok);
    if (!ok || part <= 0) return 0;
  }
  // Held as long long, so that adding 1911 to a large era year cannot overflow before the range
  // check.
  long long year = parts[0];
  int month = parts[1], day = parts[2];
  if (order == 2) year = parts[2], month = parts[0], day = parts[1];
  if (order == 3) year = parts[2], month = parts[1], day = parts[0];
  if (order >= 4) year += 1911;  // an era year, counted from 1911
  // The date is built as the first of the month plus day - 1, so TryEncodeDate checks only the
  // year and month; a day past the month's end lands in the following month.
  double first = 0;
  if (year > std::numeric_limits<int>::max() ||
      !TryEncodeDate(static_cast<int>(year), month, 1, first))
    return 0;
  return first + (day - 1);
}

// Variants.

Variant VarIIf(bool flag, const Variant& whenTrue, const Variant& whenFalse) {
  // The caller evaluates both variants, as with any function arguments; this function only chooses
  // which one to copy.
  return flag ? whenTrue : whenFalse;
}

bool VarIsBlank(const Variant& value) { return value.IsEmpty() || value.IsNull(); }

namespace {

// Conversions that fail instead of guessing when neither code page is known.
std::string NarrowIn(const QString& text, int codePage) {
  // Tries the requested code page, then the system ANSI one, and raises EConvertError when neither
  // converts.
  if (auto narrow = TryWideToCodePage(text, codePage)) return *narrow;
  if (auto narrow = TryWideToCodePage(text, SystemAnsiCodePage())) return *narrow;
  throw EConvertError(QStringLiteral("No conversion to code page %1").arg(codePage));
}

QString WideFrom(std::string_view bytes, int codePage) {
  if (auto wide = TryCodePageToWide(bytes, codePage)) return *wide;
  if (auto wide = TryCodePageToWide(bytes, SystemAnsiCodePage())) return *wide;
  throw EConvertError(QStringLiteral("No conversion from code page %1").arg(codePage));
}

// A wide text that holds text of the system code page, read as text of `codePage`.
QString WideFromWide(const QString& text, int codePage) {
  // The wide text is turned back into system-page bytes, and those bytes are decoded as codePage.
  return WideFrom(NarrowIn(text, SystemAnsiCodePage()), codePage);
}

// Works on a copy. Cells that are arrays are converted in turn only in a one-dimensional array;
// wide-string cells become narrow, and every other cell is kept.
Variant ArrayToCodePage(const Variant& array, int codePage) {
  Variant copy = array;
  const bool nested = copy.DimCount() == 1;
  for (int i = 0; i < copy.CellCount(); ++i) {
    Variant& cell = copy.Cell(i);
    if (nested && cell.IsArray())
      cell = ArrayToCodePage(cell, codePage);
    else if (cell.Type() == VarType::WideString)
      cell = Variant::Narrow(NarrowIn(VarToStr(cell), codePage));
  }
  return copy;
}

// Reverses ArrayToCodePage: wide-string cells are re-read through WideFromWide, and narrow cells
// are kept as they are.
Variant ArrayFromCodePage(const Variant& array, int codePage) {
  Variant copy = array;
  const bool nested = copy.DimCount() == 1;
  for (int i = 0; i < copy.CellCount(); ++i) {
    Variant& cell = copy.Cell(i);
    if (nested && cell.IsArray())
      cell = ArrayFromCodePage(cell, codePage);
    else if (cell.Type() == VarType::WideString)
      cell = WideFromWide(VarToStr(cell), codePage);
  }
  return copy;
}

// Appends to the daily "libstrs" log; the given prefix marks which conversion failed.
void LogConversionFailure(const char* line, const std::exception& error) {
  WriteAlertLog(QStringLiteral("libstrs"), QLatin1String(line) + ExceptionMessage(error),
                QStringLiteral("D"));
}

}  // namespace

// Arrays and texts are converted. Any other value is returned unchanged, and so is one whose
// conversion raised, after the failure is logged.
Variant VarToCodePage(const Variant& value, int codePage) {
  try {
    if (value.IsArray()) return ArrayToCodePage(value, codePage);
    if (value.IsText()) return Variant::Narrow(NarrowIn(VarToStr(value), codePage));
  } catch (const std::exception& error) {
    LogConversionFailure("LINE[2735] ", error);
  }
  return value;
}

// A narrow string is decoded from codePage, and a wide string is re-read as text of codePage;
// anything else is returned as it is.
Variant VarFromCodePage(const Variant& value, int codePage) {
  try {
    if (value.IsArray()) return ArrayFromCodePage(value, codePage);
    if (value.Type() == VarType::String) return WideFrom(value.NarrowBytes(), codePage);
    if (value.Type() == VarType::WideString) return WideFromWide(VarToStr(value), codePage);
  } catch (const std::exception& error) {
    LogConversionFailure("LINE[115] ", error);
  }
  return value;
}

}  // namespace qm
