/*
 * Reads one section of the server configuration through TProfileFile, once at construction. Text
 * trims what it reads and Integer builds on Text, so a missing file and a missing key both give an
 * empty text and no number.
 */
#include "peers/appserver/ServerIni.h"

#include "environment/CorvaneINI.h"
#include "peers/appserver/Server.h"

namespace qm::appserver {

ServerIniSection::ServerIniSection(const char* section) : section_(section) {
  try {
    const TCorvaneIniS server;
    // An empty file name leaves file_ null, just as a failed read does.
    if (!server.IniFileName.isEmpty()) file_ = std::make_unique<TProfileFile>(server.IniFileName);
  } catch (const std::exception&) {
    file_.reset();  // no configuration: every key is missing
  }
}

ServerIniSection::~ServerIniSection() = default;

QString ServerIniSection::Text(const char* key) const {
  return file_ ? file_->ReadString(section_.constData(), key, QString()).trimmed() : QString();
}

std::optional<int> ServerIniSection::Integer(const char* key, int lowest, int highest) const {
  const QString text = Text(key);
  if (text.isEmpty()) return std::nullopt;
  bool ok = false;
  const int value = text.toInt(&ok);
  // toInt refuses text such as "12x"; "70" with the range 1 to 64 is logged here and answers none.
  if (ok && value >= lowest && value <= highest) return value;
  Log(QStringLiteral("[%1] %2=%3 of the server configuration is not a number from %4 to %5; "
                     "the default applies")
          .arg(QString::fromLatin1(section_), QLatin1String(key), text)
          .arg(lowest)
          .arg(highest));
  return std::nullopt;
}

}  // namespace qm::appserver
