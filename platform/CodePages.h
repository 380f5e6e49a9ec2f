// Code pages: the system ANSI code page (derived from the locale as Windows derives it) and
// conversions between narrow code-page text and wide (UTF-16) text.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace qm {

// The system ANSI code page: QMX_ANSI_CODEPAGE when set to a number, otherwise derived from the
// locale's language and territory (zh_CN/zh_SG 936, zh_TW/zh_HK/zh_MO 950, western 1252, ...).
int SystemAnsiCodePage();
// The same derivation for a given locale name such as "zh_TW.UTF-8" (no override applied).
int AnsiCodePageForLocale(const QString& localeName);

// Conversions with a code page. Characters the target cannot hold become '?' (narrow) or
// U+FFFD (wide), as the system's conversions do. An unknown code page gives no result.
std::optional<QString> TryCodePageToWide(std::string_view bytes, int codePage);
std::optional<std::string> TryWideToCodePage(const QString& text, int codePage);

// `text` in the code page, or nothing when one of its characters has no encoding there (the
// conversion writes "?" for such a character, so the question marks are counted).
std::optional<std::string> TryWideToCodePageExactly(const QString& text, int codePage);

// The same, falling back to the system ANSI code page when the given one yields nothing.
QString CodePageToWide(std::string_view bytes, int codePage);
std::string WideToCodePage(const QString& text, int codePage);

// Narrow text in the system ANSI code page, the platform's default narrow encoding.
inline QString AnsiToWide(std::string_view bytes) {
  return CodePageToWide(bytes, SystemAnsiCodePage());
}
inline std::string WideToAnsi(const QString& text) {
  return WideToCodePage(text, SystemAnsiCodePage());
}

// Double-byte code pages (936, 950, 932, 949): whether a byte begins a two-byte character.
bool IsDoubleByteCodePage(int codePage);
bool IsLeadByte(int codePage, unsigned char byte);

// Byte position of the first occurrence of `needle` in `text` that starts on a character
// boundary of the code page (a match that begins on the trail byte of a double-byte
// character does not count), or npos.
std::size_t FindInCodePage(std::string_view text, std::string_view needle, int codePage,
                           std::size_t from = 0);

}  // namespace qm
