/*
 * Converts between narrow code-page text and UTF-16 with iconv, derives a Windows-style ANSI code
 * page from the locale environment, and searches double-byte text on character boundaries. Every
 * conversion runs through Convert. Convert takes a per-thread cached descriptor from Descriptor,
 * resets its shift state, and replaces unconvertible input instead of failing. The Try functions
 * return nullopt for a code page iconv does not know. The plain functions fall back to the system
 * ANSI page and then to Latin-1.
 */
#include "platform/CodePages.h"

#include <QLocale>

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <utility>

namespace qm {

namespace {

// The wide side of every conversion; QString code units are handed over as raw bytes, which are
// UTF-16LE on a little-endian host.
constexpr int kUtf16CodePage = 1200;  // little-endian

// iconv name of a Windows code page.
QByteArray IconvName(int codePage) {
  switch (codePage) {
    case 65001: return "UTF-8";
    case kUtf16CodePage: return "UTF-16LE";
    case 20127: return "ASCII";
    case 28591: return "ISO-8859-1";
    // Other numbers become iconv's CP names, e.g. 1252 gives "CP1252"; if iconv rejects the name,
    // Descriptor returns null.
    default: return "CP" + QByteArray::number(codePage);
  }
}

// A descriptor from code page `from` to code page `to`, kept by the thread that asked: opening
// one anew for every text made glibc load and unload the code page's module again and again.
// Null when iconv does not know the pair.
iconv_t Descriptor(int to, int from) {
  struct Cache {
    std::map<std::pair<int, int>, iconv_t> descriptors;
    ~Cache() {
      for (const auto& entry : descriptors) iconv_close(entry.second);
    }
  };
  // One cache per thread, since a descriptor carries conversion state; the destructor closes every
  // descriptor when the thread ends. A failed open is not cached, so an unknown pair is tried
  // again on each call.
  thread_local Cache cache;
  const auto key = std::make_pair(to, from);
  if (const auto found = cache.descriptors.find(key); found != cache.descriptors.end())
    return found->second;
  iconv_t cd = iconv_open(IconvName(to).constData(), IconvName(from).constData());
  // iconv_open signals failure with (iconv_t)-1; it is mapped to null so callers test a single
  // value.
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  cache.descriptors.emplace(key, cd);
  return cd;
}

// One conversion with iconv; a character that cannot be converted is replaced and skipped.
// `inStep` is the byte count of one skipped input unit, `replacement` the bytes written in its
// place. Null when iconv does not know the pair.
std::optional<std::string> Convert(int to, int from, std::string_view input, std::size_t inStep,
                                   std::string_view replacement) {
  iconv_t cd = Descriptor(to, from);
  if (cd == nullptr) return std::nullopt;
  // A descriptor taken from the cache may still carry shift state left by an earlier text on this
  // thread.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state
  std::string out;
  out.reserve(input.size() * 2 + 8);
  char* in = const_cast<char*>(input.data());
  std::size_t inLeft = input.size();
  char buffer[1024];
  while (inLeft > 0) {
    char* dst = buffer;
    std::size_t dstLeft = sizeof buffer;
    const std::size_t rc = iconv(cd, &in, &inLeft, &dst, &dstLeft);
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    // Without an error, iconv consumed all input, so inLeft is 0 and the loop ends.
    if (rc != static_cast<std::size_t>(-1)) continue;
    // E2BIG only means the 1024-byte buffer filled; its bytes were already appended, so the loop
    // continues with an empty buffer.
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL: an unconvertible or incomplete character.
    const std::size_t skip = std::min(inStep, inLeft);
    in += skip;
    // From a code page, one byte is skipped and FD FF, U+FFFD in little-endian, is written; from
    // UTF-16, two bytes are skipped and "?" is written. The min keeps a truncated final unit from
    // stepping past the end.
    inLeft -= skip;
    out.append(replacement);
  }
  char* dst = buffer;
  std::size_t dstLeft = sizeof buffer;
  // Called with no input, iconv writes any closing shift sequence the target encoding needs.
  iconv(cd, nullptr, nullptr, &dst, &dstLeft);
  out.append(buffer, static_cast<std::size_t>(dst - buffer));
  return out;
}

}  // namespace

int AnsiCodePageForLocale(const QString& localeName) {
  // Drops the codeset and modifier, so "zh_TW.UTF-8" becomes "zh_TW" and "sr_RS@latin" becomes
  // "sr_RS".
  QString name = localeName.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
  if (name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX"))
    return 1252;
  const QLocale locale(name);
  // Territory matters only for Chinese: zh_TW gives 950 and zh_CN gives 936.
  const QLocale::Territory territory = locale.territory();
  switch (locale.language()) {
    case QLocale::Chinese:
      if (territory == QLocale::Taiwan || territory == QLocale::HongKong ||
          territory == QLocale::Macao)
        return 950;
      return 936;
    case QLocale::Japanese: return 932;
    case QLocale::Korean: return 949;
    case QLocale::Thai: return 874;
    case QLocale::Russian: case QLocale::Ukrainian: case QLocale::Belarusian:
    case QLocale::Bulgarian: case QLocale::Serbian: case QLocale::Macedonian:
    case QLocale::Kazakh:
      return 1251;
    case QLocale::Polish: case QLocale::Czech: case QLocale::Slovak: case QLocale::Hungarian:
    case QLocale::Slovenian: case QLocale::Croatian: case QLocale::Romanian:
    case QLocale::Albanian:
      return 1250;
    case QLocale::Greek: return 1253;
    case QLocale::Turkish: case QLocale::Azerbaijani: return 1254;
    case QLocale::Hebrew: return 1255;
    case QLocale::Arabic: case QLocale::Persian: case QLocale::Urdu: return 1256;
    case QLocale::Estonian: case QLocale::Latvian: case QLocale::Lithuanian: return 1257;
    case QLocale::Vietnamese: return 1258;
    default: return 1252;
  }
}

int SystemAnsiCodePage() {
  bool ok = false;
  const int forced = qEnvironmentVariableIntValue("QMX_ANSI_CODEPAGE", &ok);
  // An override that is not a number, or not positive, is ignored.
  if (ok && forced > 0) return forced;
  // The first non-empty variable decides alone; later variables are not consulted.
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const QString value = qEnvironmentVariable(var);
    if (!value.isEmpty()) return AnsiCodePageForLocale(value);
  }
  return 1252;
}

std::optional<QString> TryCodePageToWide(std::string_view bytes, int codePage) {
  // Empty input yields an empty string even for an unknown code page, never nullopt.
  if (bytes.empty()) return QString();
  const std::optional<std::string> utf16 =
      Convert(kUtf16CodePage, codePage, bytes, 1, std::string_view("\xFD\xFF", 2));
  if (!utf16) return std::nullopt;
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(utf16->data()),
                            static_cast<qsizetype>(utf16->size() / 2));
}

std::optional<std::string> TryWideToCodePage(const QString& text, int codePage) {
  if (text.isEmpty()) return std::string();
  const std::string_view input(reinterpret_cast<const char*>(text.utf16()),
                               static_cast<std::size_t>(text.size()) * 2);
  return Convert(codePage, kUtf16CodePage, input, 2, "?");
}

std::optional<std::string> TryWideToCodePageExactly(const QString& text, int codePage) {
  std::optional<std::string> bytes = TryWideToCodePage(text, codePage);
  if (!bytes) return std::nullopt;
  // Equal counts mean no character was replaced: "a?é" into 1252 has one mark, like the text, and
  // is kept; "a?中" has two marks against one and gives nullopt.
  const auto marks = std::count(bytes->begin(), bytes->end(), '?');
  if (marks != text.count(QLatin1Char('?'))) return std::nullopt;
  return bytes;
}

QString CodePageToWide(std::string_view bytes, int codePage) {
  if (auto wide = TryCodePageToWide(bytes, codePage)) return *wide;
  // The given code page is unknown to iconv, so the system page is tried next, then Latin-1, which
  // accepts any byte.
  if (auto wide = TryCodePageToWide(bytes, SystemAnsiCodePage())) return *wide;
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string WideToCodePage(const QString& text, int codePage) {
  if (auto narrow = TryWideToCodePage(text, codePage)) return *narrow;
  if (auto narrow = TryWideToCodePage(text, SystemAnsiCodePage())) return *narrow;
  return text.toLatin1().toStdString();
}

bool IsDoubleByteCodePage(int codePage) {
  return codePage == 936 || codePage == 950 || codePage == 932 || codePage == 949;
}

bool IsLeadByte(int codePage, unsigned char byte) {
  switch (codePage) {
    case 936:
    case 949:
    case 950: return byte >= 0x81 && byte <= 0xFE;
    case 932: return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    default: return false;
  }
}

std::size_t FindInCodePage(std::string_view text, std::string_view needle, int codePage,
                           std::size_t from) {
  // An empty needle matches at from itself, or gives npos when from lies past the end.
  if (needle.empty()) return from <= text.size() ? from : std::string_view::npos;
  // Walk character by character from the start so that trail bytes are never taken as the
  // beginning of a match.
  std::size_t i = 0;
  while (i < text.size()) {
    // Positions before from are walked but never matched, so character boundaries are always
    // counted from byte 0.
    if (i >= from && text.compare(i, needle.size(), needle) == 0) return i;
    const bool lead = IsLeadByte(codePage, static_cast<unsigned char>(text[i]));
    // Searching for 0x5C in the bytes 0x83 0x5C under 932 finds nothing: 0x83 is a lead byte, so i
    // jumps from 0 to 2. A lead byte in the last position advances by one.
    i += (lead && i + 1 < text.size()) ? 2 : 1;
  }
  return std::string_view::npos;
}

}  // namespace qm
