// The conversion behind the library's entry points: source code page -> Unicode -> OpenCC ->
// target code page, with a per-character fallback for what the target set cannot encode.
#include "peers/Qmlanguage/Qmlanguage.h"

#include "platform/CodePages.h"

#include <opencc.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qm::lang {
namespace {

// One direction of conversion.
struct Route {
  bool toBig5;
  const char* config;  // OpenCC configuration file
  int from;            // code page of the input
  int to;              // code page of the result
};

constexpr Route kGbToBig5{true, "s2tw.json", 936, 950};
constexpr Route kBig5ToGb{false, "tw2s.json", 950, 936};

// Folders that may hold OpenCC's configurations, the override first. Only absolute folders are
// tried, so a configuration file lying in the working folder is never picked up.
QStringList OpenccFolders() {
  QStringList folders;
  const QString forced = qEnvironmentVariable("QMX_OPENCC_DIR");
  if (QDir::isAbsolutePath(forced)) folders << forced;
  folders << QStringLiteral(QMLANGUAGE_OPENCC_DIR) << QStringLiteral("/usr/share/opencc")
          << QStringLiteral("/usr/local/share/opencc");
  folders.removeDuplicates();
  return folders;
}

opencc_t FailedHandle() { return reinterpret_cast<opencc_t>(static_cast<std::intptr_t>(-1)); }

// One OpenCC converter. Each thread opens its own on first use (OpenCC converters are not
// documented as safe to share between threads).
class OpenccConverter final {
 public:
  explicit OpenccConverter(const char* config) : handle_(Open(config)) {}
  ~OpenccConverter() {
    if (handle_ != FailedHandle()) opencc_close(handle_);
  }
  OpenccConverter(const OpenccConverter&) = delete;
  OpenccConverter& operator=(const OpenccConverter&) = delete;

  // The converted text; nothing when OpenCC is unavailable or fails on the text.
  std::optional<QString> Convert(const QString& text) const {
    if (handle_ == FailedHandle()) return std::nullopt;
    const QByteArray utf8 = text.toUtf8();
    char* converted = opencc_convert_utf8(handle_, utf8.constData(),
                                          static_cast<std::size_t>(utf8.size()));
    if (converted == nullptr) return std::nullopt;
    QString result = QString::fromUtf8(converted);
    opencc_convert_utf8_free(converted);
    return result;
  }

 private:
  static opencc_t Open(const char* config) {
    for (const QString& folder : OpenccFolders()) {
      const QString path = QDir(folder).filePath(QString::fromLatin1(config));
      if (!QFileInfo::exists(path)) continue;
      const opencc_t handle = opencc_open(QFile::encodeName(path).constData());
      if (handle != FailedHandle()) return handle;
    }
    return FailedHandle();
  }

  opencc_t handle_;
};

const OpenccConverter& ConverterFor(const Route& route) {
  if (route.toBig5) {
    thread_local const OpenccConverter toBig5(kGbToBig5.config);
    return toBig5;
  }
  thread_local const OpenccConverter toGb(kBig5ToGb.config);
  return toGb;
}

// One character of the input with its converted form.
struct Unit {
  QString original;
  QString converted;
};

QString FromCodePoint(char32_t codePoint) { return QString::fromUcs4(&codePoint, 1); }

// Pairs each input character with its converted form. Phrase conversion normally keeps the
// character count; when it does not, the characters are converted one by one instead, which
// keeps each character's own mapping.
std::vector<Unit> PairUp(const QString& original, const QString& converted,
                         const OpenccConverter& converter) {
  const QList<uint> from = original.toUcs4();
  const QList<uint> to = converted.toUcs4();
  std::vector<Unit> units;
  units.reserve(static_cast<std::size_t>(from.size()));
  for (qsizetype i = 0; i < from.size(); ++i) {
    const QString character = FromCodePoint(from[i]);
    if (from.size() == to.size()) {
      units.push_back({character, FromCodePoint(to[i])});
    } else {
      units.push_back({character, converter.Convert(character).value_or(character)});
    }
  }
  return units;
}

// Appends units [begin, end) in the code page. Halving the range finds the few characters that
// need the fallback without converting every character on its own.
void EncodeUnits(const std::vector<Unit>& units, std::size_t begin, std::size_t end,
                 int codePage, std::string& out) {
  QString joined;
  for (std::size_t i = begin; i < end; ++i) joined += units[i].converted;
  if (const std::optional<std::string> bytes = TryWideToCodePageExactly(joined, codePage)) {
    out += *bytes;
    return;
  }
  if (end - begin == 1) {
    out += TryWideToCodePageExactly(units[begin].original, codePage).value_or("?");
    return;
  }
  const std::size_t middle = begin + (end - begin) / 2;
  EncodeUnits(units, begin, middle, codePage, out);
  EncodeUnits(units, middle, end, codePage, out);
}

std::string ConvertText(const char* text, const Route& route) {
  if (text == nullptr || *text == '\0') return {};
  const std::optional<QString> wide = TryCodePageToWide(text, route.from);
  if (!wide) return text;
  const OpenccConverter& converter = ConverterFor(route);
  const QString converted = converter.Convert(*wide).value_or(*wide);
  if (std::optional<std::string> whole = TryWideToCodePageExactly(converted, route.to))
    return *whole;
  const std::vector<Unit> units = PairUp(*wide, converted, converter);
  std::string out;
  EncodeUnits(units, 0, units.size(), route.to, out);
  return out;
}

// Keeps the result in this thread's buffer until the thread's next call.
const char* Keep(std::string text) {
  thread_local std::string buffer;
  buffer = std::move(text);
  return buffer.c_str();
}

// No exception may cross the C boundary; the only one possible here is running out of memory.
const char* Run(const char* text, const Route& route) noexcept {
  try {
    return Keep(ConvertText(text, route));
  } catch (...) {
    return "";
  }
}

}  // namespace
}  // namespace qm::lang

extern "C" {

QMLANGUAGE_API const char* GBtoBIG5(const char* gbText) {
  return qm::lang::Run(gbText, qm::lang::kGbToBig5);
}

QMLANGUAGE_API const char* BIG5toGB(const char* big5Text) {
  return qm::lang::Run(big5Text, qm::lang::kBig5ToGb);
}

QMLANGUAGE_API const char* GetBIG5Data(const char* gbText) {
  return qm::lang::Run(gbText, qm::lang::kGbToBig5);
}

QMLANGUAGE_API const char* GetGBData(const char* big5Text) {
  return qm::lang::Run(big5Text, qm::lang::kBig5ToGb);
}

}  // extern "C"
