// One section of the server configuration (CorvaneS.ini, the file the server configuration
// reader finds through the registry's "ServerPath"), for the server's own settings sections.
#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace qm::appserver {

class ServerIniSection {
 public:
  // Reads the section now; it stays empty when the configuration cannot be read or has no
  // such section. Never raises.
  explicit ServerIniSection(const char* section);

  // The value of a key (without regard to case), surrounding quotes removed; empty when the
  // key is missing.
  QString Text(const char* key) const;
  // The value as a whole number within [lowest, highest]; none when the key is missing, is
  // no number or lies outside. A value that is present but refused is logged.
  std::optional<int> Integer(const char* key, int lowest, int highest) const;

 private:
  QString section_;
  QHash<QString, QString> values_;  // keys in upper case
};

}  // namespace qm::appserver
