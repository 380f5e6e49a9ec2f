// Text, date and variant helpers shared by the framework and the environment. None keeps state
// and none raises: invalid dates give 0 or an empty text, invalid numbers the default.
//
// Texts come in two forms. Wide texts (QString) hold whole characters, so a separator can
// never match half of a Chinese character. Narrow texts in a code page (the forms that take a
// `codePage`) are searched character by character: a separator byte that is the trail byte of
// a double-byte character is no match.
//
// Also part of this library, from the platform layer and not repeated here:
//  - WideToCodePage (wide text, code page) and CodePageToWide (narrow text, code page), which
//    fall back to the system code page when the given one yields nothing (platform/CodePages.h);
//  - the published-property helpers HasPublishedProp, GetStrPropByName, SetStrPropByName,
//    GetOrdPropByName, SetOrdPropByName, GetMethodPropByName and SetMethodPropByName, which
//    take a null object or an empty name as "no property" (platform/widgets/Properties.h).
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "environment/schedule/DateArithmetic.h"
#include "platform/CodePages.h"
#include "platform/Variant.h"
#include "platform/widgets/Properties.h"

namespace qm {

// Delimited texts.

// The n-th field (from 1) of `text`; empty when there are fewer fields or n < 1. A text
// ending in a separator has an empty last field.
QString GetDelimitedField(const QString& text, const QString& separator, int n);
std::string GetDelimitedField(std::string_view text, std::string_view separator, int n,
                              int codePage);
// 0 for an empty text, else the number of separators plus one.
int CountDelimitedFields(const QString& text, const QString& separator);
int CountDelimitedFields(std::string_view text, std::string_view separator, int codePage);
// head := text before the first separator, text := the rest after it; without a separator
// head := the whole text and text := empty.
void SplitHead(QString& text, const QString& separator, QString& head);
void SplitHead(std::string& text, std::string_view separator, std::string& head, int codePage);

// Every occurrence of `oldText` replaced by `newText`, as if each search started again from the
// front; nothing when the two are equal ignoring case. The result is trimmed when `trim`. A
// replacement that contains the searched text, or a chain of replacements that runs away (more
// of them than the square of the text's length, or a text grown beyond its length times the
// replacement's), goes on after the inserted text instead, so that every call ends.
QString ReplaceAllText(const QString& text, const QString& oldText, const QString& newText,
                       bool trim);
// The trimmed text ending in a backslash, unless it is empty. A folder so written is a Windows
// one: NativePath gives the folder here.
QString EnsureTrailingBackslash(const QString& text);
// name #3 count #3 item1 #3 ... itemN #3, where `items` holds the count in cell 0 and the items
// in cells 1 to count.
QString JoinOptionItems(const QString& name, const Variant& items);
// The Chinese caption of a message-box button ("OK" -> "确定"); other names unchanged.
QString ButtonCaption(const QString& englishName);
#if QM_FRAMEWORK_GENERATION >= 2
// The number written in plain decimal syntax ("-1.5", "2e3"), else `fallback`.
double TextToFloatDef(const QString& text, double fallback);
#endif
// Whether the address is the loopback address "127.0.0.1", exactly.
bool IsLocalHostAddress(const QString& address);
// The system temporary folder with links resolved, ending in "/".
QString GetLongTempPath();

// Dates. An order is the company's date order 1 to 5 (year first, month first, day first, era
// year with at least 2 or 3 digits); a date value of 0 means "no date".

// The date as text in the order, parts joined by the first character of `separator`.
QString FormatDateText(int order, const QString& separator, double date);
// The year and month as text in the order.
QString FormatYearMonthText(int order, const QString& separator, double date);
// The date written in the order; a day past the month's end runs on into the next month.
// 0 when the text is not a date.
double ParseDateText(const QString& text, int order, const QString& separator);
// CompactToDate, IsValidCompactDate, DateAddText and DaysInMonth: environment/schedule.

// Variants.

// A copy of `whenTrue` when the flag is set, else of `whenFalse`.
Variant VarIIf(bool flag, const Variant& whenTrue, const Variant& whenFalse);
// Whether the value is empty or null.
bool VarIsBlank(const Variant& value);
// A copy of the value whose wide texts are narrow texts in the code page (nested arrays of a
// one-dimensional array included). On failure the copy is unconverted and the "libstrs" alert
// log tells why.
Variant VarToCodePage(const Variant& value, int codePage);
// The mirror image: texts made wide, reading them as text of the code page.
Variant VarFromCodePage(const Variant& value, int codePage);

}  // namespace qm
