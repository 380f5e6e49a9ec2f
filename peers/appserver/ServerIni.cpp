#include "peers/appserver/ServerIni.h"

#include <QFile>
#include <QStringDecoder>

// Values are read as UTF-8 bytes as they are; the file is decoded before it is parsed.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <list>

#include "environment/CorvaneINI.h"
#include "peers/appserver/Server.h"
#include "platform/CodePages.h"

namespace qm::appserver {

namespace {

QString Unquoted(QString value) {
  value = value.trimmed();
  if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
    value = value.mid(1, value.size() - 2);
  return value;
}

// Files written on Windows are in the ANSI code page; UTF-8 ones are read as they are.
bool LoadIni(CSimpleIniA& ini, const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString text = utf8.decode(bytes);
  if (utf8.hasError()) text = AnsiToWide(std::string_view(bytes.constData(), bytes.size()));
  const QByteArray data = text.toUtf8();
  return ini.LoadData(data.constData(), static_cast<size_t>(data.size())) >= 0;
}

}  // namespace

ServerIniSection::ServerIniSection(const char* section)
    : section_(QString::fromLatin1(section)) {
  const TCorvaneIniS server;
  CSimpleIniA ini(/*utf8*/ true);
  if (server.IniFileName.isEmpty() || !LoadIni(ini, server.IniFileName)) return;
  std::list<CSimpleIniA::Entry> keys;
  ini.GetAllKeys(section, keys);
  for (const CSimpleIniA::Entry& key : keys)
    values_.insert(QString::fromUtf8(key.pItem).toUpper(),
                   Unquoted(QString::fromUtf8(ini.GetValue(section, key.pItem, ""))));
}

QString ServerIniSection::Text(const char* key) const {
  return values_.value(QString::fromLatin1(key).toUpper());
}

std::optional<int> ServerIniSection::Integer(const char* key, int lowest, int highest) const {
  const QString text = Text(key);
  if (text.isEmpty()) return std::nullopt;
  bool ok = false;
  const int value = text.toInt(&ok);
  if (ok && value >= lowest && value <= highest) return value;
  Log(QStringLiteral("[%1] %2=%3 of the server configuration is not a number from %4 to %5; "
                     "the default applies")
          .arg(section_, QLatin1String(key), text)
          .arg(lowest)
          .arg(highest));
  return std::nullopt;
}

}  // namespace qm::appserver
