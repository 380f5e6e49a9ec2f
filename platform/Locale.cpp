/*
 * Keeps the process-wide FormatSettings and turns automation dates and floats into text and back
 * with them. FormatDateTime walks the pattern in runs of one repeated character, turning each run
 * into a padded date or time field, a separator from Formats() or literal text, and DateTimeToStr
 * builds on it. TryStrToDateTime reads the date parts in the order that ShortDateFormat gives, so
 * both directions depend on the same settings, which callers may change at any time through
 * Formats().
 */
#include "platform/Locale.h"

#include "platform/Format.h"
#include "platform/Variant.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace qm {

FormatSettings& Formats() {
  // A function-local static, built with the defaults on the first call; every caller afterwards
  // gets, and may change, the same object.
  static FormatSettings settings;
  return settings;
}

QChar LocaleDateSeparator() {
  const QString format = QLocale::system().dateFormat(QLocale::ShortFormat);
  // Takes the first character of the locale's short date pattern that is not a letter, a space or
  // a quote; for "dd.MM.yyyy" that is ".".
  for (const QChar c : format)
    if (!c.isLetter() && !c.isSpace() && c != QLatin1Char('\'')) return c;
  return QLatin1Char('/');
}

QString FloatToStr(double value) {
  // The general format switches to an exponent below 0.00001, where printf's %G would switch
  // already below 0.0001; Format's %g follows the platform's rule.
  return Format(QStringLiteral("%g"), {value});
}

namespace {

QString Padded(int value, int width) {
  return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// Counts how many characters from i on repeat format[i], ignoring case, so "YyYy" is one run of 4;
// the result is at least 1.
int RunLength(const QString& format, int i) {
  int n = 1;
  while (i + n < format.size() && format[i + n].toLower() == format[i].toLower()) ++n;
  return n;
}

}  // namespace

QString FormatDateTime(const QString& format, double dateTime) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  DecodeDate(dateTime, year, month, day);
  DecodeTime(dateTime, hour, minute, second, msec);
  QString out;
  QChar last;  // the last letter specifier, for "m" after "h"
  for (int i = 0; i < format.size();) {
    QChar c = format[i].toLower();
    const int n = RunLength(format, i);
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      // A quote with no closing partner copies the rest of the pattern and ends the loop.
      const int end = format.indexOf(format[i], i + 1);
      out += format.mid(i + 1, end < 0 ? -1 : end - i - 1);
      i = end < 0 ? format.size() : end + 1;
      continue;
    }
    // "m" right after an hour means minutes, so "hh:mm" and "yyyymmddhhmmss" read as meant.
    if (c == QLatin1Char('m') && last == QLatin1Char('h')) c = QLatin1Char('n');
    // last follows every letter, including the "n" just chosen, so in "h d m" the "d" in between
    // makes "m" a month again.
    if (c.isLetter()) last = c;
    switch (c.unicode()) {
      // Two or fewer y's give the year modulo 100, padded to two digits (2005 gives "05"); three
      // or more give at least four digits.
      case 'y': out += n <= 2 ? Padded(year % 100, 2) : Padded(year, 4); break;
      case 'm': out += n >= 2 ? Padded(month, 2) : QString::number(month); break;
      case 'd': out += n >= 2 ? Padded(day, 2) : QString::number(day); break;
      case 'h': out += n >= 2 ? Padded(hour, 2) : QString::number(hour); break;
      case 'n': out += n >= 2 ? Padded(minute, 2) : QString::number(minute); break;
      case 's': out += n >= 2 ? Padded(second, 2) : QString::number(second); break;
      case 'z': out += n >= 3 ? Padded(msec, 3) : QString::number(msec); break;
      case '/': out += QString(Formats().DateSeparator).repeated(n); break;
      case ':': out += QString(Formats().TimeSeparator).repeated(n); break;
      // Any other run, letters included, is copied as written.
      default: out += format.mid(i, n); break;
    }
    i += n;
  }
  return out;
}

QString DateTimeToStr(double dateTime) {
  QString text = FormatDateTime(Formats().ShortDateFormat, dateTime);
  // Midnight is judged to the second: milliseconds alone do not bring the time in.
  int hour = 0, minute = 0, second = 0, msec = 0;
  DecodeTime(dateTime, hour, minute, second, msec);
  if (hour != 0 || minute != 0 || second != 0)
    text += QLatin1Char(' ') + FormatDateTime(Formats().LongTimeFormat, dateTime);
  return text;
}

bool TryStrToDateTime(const QString& text, double& dateTime) {
  const QStringList words = text.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (words.isEmpty() || words.size() > 2) return false;
  const QStringList parts = words[0].split(Formats().DateSeparator);
  if (parts.size() != 3) return false;
  int numbers[3];
  for (int i = 0; i < 3; ++i) {
    bool ok = false;
    numbers[i] = parts[i].toInt(&ok);
    if (!ok) return false;
  }
  // The order of the parts follows the short date format.
  const QString order = Formats().ShortDateFormat.toLower();
  const int y = order.indexOf(QLatin1Char('y')), m = order.indexOf(QLatin1Char('m')),
            d = order.indexOf(QLatin1Char('d'));
  // rank(pos) counts how many of the three fields come before pos, which is that field's index
  // among the parts: for "dd/mm/yyyy", y=6, m=3 and d=0, so the year is parts[2], the month
  // parts[1] and the day parts[0].
  const auto rank = [&](int pos) { return (pos > y) + (pos > m) + (pos > d); };
  double date = 0;
  if (!TryEncodeDate(numbers[rank(y)], numbers[rank(m)], numbers[rank(d)], date)) return false;
  if (words.size() == 2) {
    const QStringList t = words[1].split(Formats().TimeSeparator);
    if (t.size() < 2 || t.size() > 3) return false;
    // Seconds stay 0 when the time gives only hours and minutes, as in "9:30".
    int hms[3] = {0, 0, 0};
    for (int i = 0; i < t.size(); ++i) {
      bool ok = false;
      hms[i] = t[i].toInt(&ok);
      if (!ok) return false;
    }
    if (hms[0] > 23 || hms[1] > 59 || hms[2] > 59) return false;
    date += EncodeTime(hms[0], hms[1], hms[2], 0);
  }
  // dateTime is written only here, so every false return leaves the caller's value unchanged.
  dateTime = date;
  return true;
}

}  // namespace qm
