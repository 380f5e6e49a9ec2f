#include "platform/Registry.h"

#include "platform/CodePages.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>

namespace qm {

namespace {

const QLatin1Char kBackslash('\\');

// Long hive name for an abbreviation, upper case; other names are only upper-cased.
QString HiveName(const QString& hive) {
  const QString upper = hive.trimmed().toUpper();
  if (upper == QLatin1String("HKLM")) return kHKeyLocalMachine;
  if (upper == QLatin1String("HKCU")) return kHKeyCurrentUser;
  if (upper == QLatin1String("HKCR")) return kHKeyClassesRoot;
  if (upper == QLatin1String("HKU")) return QStringLiteral("HKEY_USERS");
  if (upper == QLatin1String("HKCC")) return QStringLiteral("HKEY_CURRENT_CONFIG");
  return upper;
}

// "hklm\\Software\QMX\" -> "HKEY_LOCAL_MACHINE\SOFTWARE\QMX": the map's key form.
QString NormalKey(const QString& path) {
  QStringList parts = path.split(kBackslash, Qt::SkipEmptyParts);
  for (QString& part : parts) part = part.trimmed();
  parts.removeAll(QString());
  if (parts.isEmpty()) return QString();
  parts.front() = HiveName(parts.front());
  return parts.join(kBackslash).toUpper();
}

QString JoinKey(const QString& hive, const QString& key) {
  return NormalKey(hive + kBackslash + key);
}

// Reads a quoted string starting at text[pos] == '"'; pos ends after the closing quote.
// Only \\ and \" are escapes, so a hand-written "C:\QMX" keeps its backslashes.
std::optional<QString> ReadQuoted(const QString& text, qsizetype& pos) {
  QString out;
  for (qsizetype i = pos + 1; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('"')) {
      pos = i + 1;
      return out;
    }
    if (c == kBackslash && i + 1 < text.size() &&
        (text[i + 1] == kBackslash || text[i + 1] == QLatin1Char('"'))) {
      out += text[++i];
      continue;
    }
    out += c;
  }
  return std::nullopt;
}

void SkipSpaces(const QString& text, qsizetype& pos) {
  while (pos < text.size() && text[pos].isSpace()) ++pos;
}

// A dword value "dword:0000000a" as decimal text; null when it is not 1 to 8 hex digits.
std::optional<QString> DwordText(const QString& digits) {
  static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{1,8}$"));
  const QString trimmed = digits.trimmed();
  if (!hex.match(trimmed).hasMatch()) return std::nullopt;
  return QString::number(trimmed.toULongLong(nullptr, 16));
}

bool IsHexValue(const QString& value) {
  static const QRegularExpression hex(QStringLiteral("^hex(\\([0-9A-Fa-f]+\\))?:"),
                                      QRegularExpression::CaseInsensitiveOption);
  return hex.match(value).hasMatch();
}

// Lines with CR LF ends, hex values continued by a trailing backslash joined into one.
QStringList LogicalLines(const QString& text) {
  static const QRegularExpression hexStart(
      QStringLiteral("=\\s*hex(\\([0-9A-Fa-f]+\\))?:"), QRegularExpression::CaseInsensitiveOption);
  QStringList lines;
  bool continuing = false;
  for (QString line : text.split(QLatin1Char('\n'))) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    const bool startsHex = !continuing && hexStart.match(line).hasMatch();
    if (continuing)
      lines.back() += line.trimmed();
    else
      lines.append(line);
    QString& current = lines.back();
    while (current.endsWith(QLatin1Char(' ')) || current.endsWith(QLatin1Char('\t')))
      current.chop(1);
    continuing = (continuing || startsHex) && current.endsWith(kBackslash);
    if (continuing) current.chop(1);
  }
  return lines;
}

QString DecodeFile(const QByteArray& bytes) {
  // Version 5 files are written in UTF-16 with a byte-order mark; REGEDIT4 files in UTF-8
  // here (the BOM is optional), or, as the registry editor exports them, in the system's ANSI
  // code page: bytes that are not UTF-8 are read in that code page.
  if (bytes.startsWith("\xFF\xFE"))
    return QStringDecoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless)(bytes.mid(2));
  if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8(bytes);
  if (!utf8.hasError()) return text;
  return AnsiToWide(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// Applies the file line by line; state is the current key ("" before any key, or after a
// deleted key, where values are ignored).
class RegistryParser {
 public:
  explicit RegistryParser(QHash<QString, QHash<QString, QString>>& keys) : keys_(keys) {}

  void Line(const QString& raw) {
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) return;
    if (line.startsWith(QLatin1Char('[')))
      KeyLine(line);
    else if (!current_.isEmpty() &&
             (line.startsWith(QLatin1Char('"')) || line.startsWith(QLatin1Char('@'))))
      ValueLine(line);
  }

 private:
  void KeyLine(const QString& line) {
    const qsizetype close = line.lastIndexOf(QLatin1Char(']'));
    current_.clear();
    if (close < 0) return;
    QString path = line.mid(1, close - 1).trimmed();
    const bool remove = path.startsWith(QLatin1Char('-'));
    if (remove) path = path.mid(1);
    const QString key = NormalKey(path);
    if (key.isEmpty()) return;
    if (remove) {
      // Deleting a key deletes its subkeys with it.
      const QString prefix = key + kBackslash;
      keys_.removeIf([&](const auto& entry) {
        return entry.key() == key || entry.key().startsWith(prefix);
      });
      return;
    }
    current_ = key;
    keys_[current_];
  }

  void ValueLine(const QString& line) {
    qsizetype pos = 0;
    QString name;
    if (line.startsWith(QLatin1Char('@'))) {
      pos = 1;
    } else {
      const auto quoted = ReadQuoted(line, pos);
      if (!quoted) return;
      name = *quoted;
    }
    SkipSpaces(line, pos);
    if (pos >= line.size() || line[pos] != QLatin1Char('=')) return;
    ++pos;
    SkipSpaces(line, pos);
    Assign(name.toLower(), line.mid(pos));
  }

  void Assign(const QString& name, const QString& value) {
    QHash<QString, QString>& values = keys_[current_];
    if (value.startsWith(QLatin1Char('"'))) {
      qsizetype pos = 0;
      if (const auto text = ReadQuoted(value, pos)) values.insert(name, *text);
    } else if (value == QLatin1String("-")) {
      values.remove(name);
    } else if (value.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
      if (const auto text = DwordText(value.mid(6))) values.insert(name, *text);
    } else if (IsHexValue(value)) {
      // Binary and typed values are kept as written; nothing here reads them as strings.
      QString raw = value;
      raw.remove(QRegularExpression(QStringLiteral("\\s")));
      values.insert(name, raw);
    }
  }

  QHash<QString, QHash<QString, QString>>& keys_;
  QString current_;
};

}  // namespace

QString RegistryFilePath() {
  const QString path = qEnvironmentVariable("QMX_REGISTRY");
  return path.isEmpty() ? QStringLiteral("/etc/qmx/registry.reg") : path;
}

RegistryFile RegistryFile::Load(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return RegistryFile();
  return Parse(DecodeFile(file.readAll()));
}

RegistryFile RegistryFile::Parse(const QString& text) {
  RegistryFile registry;
  RegistryParser parser(registry.keys_);
  QString body = text;
  if (body.startsWith(QChar(0xFEFF))) body.remove(0, 1);
  // The header line ("REGEDIT4" or the version 5 header) matches neither a key nor a value
  // and is skipped like any other line that does not parse.
  for (const QString& line : LogicalLines(body)) parser.Line(line);
  return registry;
}

bool RegistryFile::KeyExists(const QString& hive, const QString& key) const {
  const QString path = JoinKey(hive, key);
  if (path.isEmpty()) return false;
  if (keys_.contains(path)) return true;
  // A key written only through its subkeys exists as well.
  const QString prefix = path + kBackslash;
  for (auto it = keys_.keyBegin(); it != keys_.keyEnd(); ++it)
    if (it->startsWith(prefix)) return true;
  return false;
}

std::optional<QString> RegistryFile::ReadString(const QString& hive, const QString& key,
                                                const QString& name) const {
  const auto values = keys_.constFind(JoinKey(hive, key));
  if (values == keys_.constEnd()) return std::nullopt;
  const QString valueName = name == QLatin1String("@") ? QString() : name.toLower();
  const auto value = values->constFind(valueName);
  if (value == values->constEnd()) return std::nullopt;
  return *value;
}

}  // namespace qm
