// Compact dates: "yyyymmdd" texts, the form in which option values, date rules and schedules
// carry dates, and the day, month and year arithmetic on them. A date value of 0 means "no
// date", as everywhere in the environment.
#pragma once

#include <QString>

#include "platform/Variant.h"

namespace qm {

// The year, month and day of a date value; false for "no date".
bool DateParts(double date, int& year, int& month, int& day);
// The date of a "yyyymmdd" text, 0 when it is not one.
double CompactToDate(const QString& text);
// "yyyymmdd" of a date value; empty for a year outside 1 to 9999.
QString CompactText(double date);
// Whether the text is empty or a "yyyymmdd" date that exists (from 17530101 to 99991231 in the
// current generation). Year, month and day are taken from characters 1-4, 5-6 and 7-8 and the
// range is compared on the whole text, as the stored option values have always been checked.
bool IsValidCompactDate(const QString& text);
// `base` (a compact date text or a date) moved by n days ("D"), months ("M") or years ("Y"),
// the day lowered to the month's last where needed, as "yyyymmdd"; empty when it cannot be.
QString DateAddText(const Variant& base, const QString& unit, int n);
// 28 to 31, or 0 for a month outside 1 to 12.
int DaysInMonth(int year, int month);
// The day of the week of a compact date, 1 for Sunday to 7 for Saturday; 0 when the text is
// not a date.
int CompactDayOfWeek(const QString& compact);

}  // namespace qm
