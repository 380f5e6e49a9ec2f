// Process-wide formatting settings (the platform's date, time and number formats) and the
// conversions that use them.
#pragma once

#include <QChar>
#include <QString>

namespace qm {

struct FormatSettings {
  QChar DecimalSeparator = QLatin1Char('.');
  QChar DateSeparator = QLatin1Char('/');
  QChar TimeSeparator = QLatin1Char(':');
  QString ShortDateFormat = QStringLiteral("yyyy/mm/dd");
  QString LongTimeFormat = QStringLiteral("hh:nn:ss");
};

// The settings of this process; writable, as the platform's globals are.
FormatSettings& Formats();

// The date separator of the user's locale ("/" when it has none).
QChar LocaleDateSeparator();

// Floating-point text in the general format with 15 significant digits ("0.1", "1E20"):
// fixed notation from 0.00001 up to 15 digits before the point, an exponent beyond.
QString FloatToStr(double value);

// Formats an automation date with the platform's specifiers: yyyy yy mm m dd d hh h nn n ss s
// zzz z, "/" (date separator), ":" (time separator), and quoted literals; "m" or "mm" right
// after an hour specifier stands for minutes.
QString FormatDateTime(const QString& format, double dateTime);
// Short date, then long time unless the time is midnight (to the second).
QString DateTimeToStr(double dateTime);
// Reads a date in the short date order, optionally followed by a time; false when not one.
bool TryStrToDateTime(const QString& text, double& dateTime);

}  // namespace qm
