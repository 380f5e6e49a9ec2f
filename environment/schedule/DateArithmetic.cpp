/*
 * Converts between date values and "yyyymmdd" texts and moves dates by days, months or years.
 * Texts are read through CompactPart and TryEncodeDate and written through DecodeDate. DateAddText
 * chains both: it reads the base into a date value, moves it, and writes the result back as text,
 * with ClampedDate lowering the day when the target month is shorter.
 */
#include "environment/schedule/DateArithmetic.h"

#include <cmath>

namespace qm {

namespace {

// Digits only; 0 for anything else, as a part of a compact date that is no number.
int CompactPart(const QString& text) {
  // Any non-digit makes the whole part 0, so "2a24" gives 0, as does the empty text; callers treat
  // 0 as an unreadable year, month or day.
  int value = 0;
  for (const QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return 0;
    value = value * 10 + (c.unicode() - u'0');
  }
  return text.isEmpty() ? 0 : value;
}

// The day lowered until the date exists; 0 when no day of that month does.
double ClampedDate(long long year, long long month, int day) {
  // Years outside 1 to 9999 and months outside 1 to 12 give no date before the narrowing casts
  // below.
  if (year < 1 || year > 9999 || month < 1 || month > 12) return 0;
  double date = 0;
  // For day 31 in February of a leap year the loop tries 31 and 30, then stops at 29.
  while (day > 0 && !TryEncodeDate(static_cast<int>(year), static_cast<int>(month), day, date))
    --day;
  return day > 0 ? date : 0;
}

}  // namespace

bool DateParts(double date, int& year, int& month, int& day) {
  if (date == 0) return false;
  DecodeDate(date, year, month, day);
  return true;
}

double CompactToDate(const QString& text) {
  // Only exactly eight characters are read, and the three parts come from fixed positions.
  if (text.size() != 8) return 0;
  const int year = CompactPart(text.mid(0, 4)), month = CompactPart(text.mid(4, 2)),
            day = CompactPart(text.mid(6, 2));
  double date = 0;
  // A zero part rejects the text before encoding, so "20240001" gives 0; TryEncodeDate then
  // decides whether the remaining combination exists.
  if (year == 0 || month == 0 || day == 0 || !TryEncodeDate(year, month, day, date)) return 0;
  return date;
}

QString CompactText(double date) {
  int year = 0, month = 0, day = 0;
  DecodeDate(date, year, month, day);
  if (year < 1 || year > 9999) return QString();
  return QString::asprintf("%04d%02d%02d", year, month, day);
}

bool IsValidCompactDate(const QString& text) {
  if (text.isEmpty()) return true;
  double date = 0;
  if (!TryEncodeDate(CompactPart(text.mid(0, 4)), CompactPart(text.mid(4, 2)),
                     CompactPart(text.mid(6, 2)), date))
    return false;
#if QM_FRAMEWORK_GENERATION >= 2
  // The database's date range; the text is compared as it stands.
  const QByteArray bytes = text.toUtf8();
  return bytes >= QByteArrayView("17530101") && bytes <= QByteArrayView("99991231");
#else
  return true;
#endif
}

QString DateAddText(const Variant& base, const QString& unit, int n) {
  double date = 0;
  if (base.IsText())
    date = CompactToDate(VarToStr(base));
  else if (base.Type() == VarType::Date)
    date = base.ToDate();
  else
    return QString();
  int year = 0, month = 0, day = 0;
  if (!DateParts(date, year, month, day)) return QString();
  const QString letter = unit.toUpper();
  // The date is truncated before n is added, so any time of day is dropped.
  if (letter == QLatin1String("D")) return CompactText(std::trunc(date) + n);
  if (letter == QLatin1String("M")) {
    // Counting months from year 0 lets year and month carry together: 20240131 with n = 1 gives t
    // = 24290, year 2024, month 2, and day 31 is clamped to 29.
    const long long t = year * 12LL + month + n;
    long long newYear = t / 12, newMonth = t % 12;
    // A remainder of 0 is December of the year before: 2024, month 1, n = -1 gives t = 24288, so
    // month 12 of 2023.
    if (newMonth == 0) newMonth = 12, --newYear;
    const double moved = ClampedDate(newYear, newMonth, day);
    return moved == 0 ? QString() : CompactText(moved);
  }
  if (letter == QLatin1String("Y")) {
    const double moved = ClampedDate(static_cast<long long>(year) + n, month, day);
    return moved == 0 ? QString() : CompactText(moved);
  }
  return QString();
}

int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  // Gregorian rule: 2000 is a leap year and 1900 is not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

int CompactDayOfWeek(const QString& compact) {
  const double date = CompactToDate(compact);
  if (date == 0) return 0;
  // Day 0 of the date values, 30 December 1899, was a Saturday.
  const long long days = static_cast<long long>(std::floor(date));
  // Adding 6 maps day 0 to 6, and so to 7 for Saturday; the second modulo keeps dates before day
  // 0, whose remainder is negative, within 0 to 6.
  return static_cast<int>(((days + 6) % 7 + 7) % 7) + 1;
}

}  // namespace qm
