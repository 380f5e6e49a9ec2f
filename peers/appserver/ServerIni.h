// One section of the server configuration (CorvaneS.ini, the file the server configuration
// reader finds through the registry's "ServerPath"), for the server's own settings sections.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace qm {
class TProfileFile;
}

namespace qm::appserver {

class ServerIniSection {
 public:
  // Reads the configuration now (TProfileFile: decoded as a whole, a repeated key keeps its
  // first value); it stays empty when the configuration cannot be read. Never raises.
  explicit ServerIniSection(const char* section);
  ~ServerIniSection();

  // The value of a key (without regard to case), trimmed; empty when the key is missing.
  QString Text(const char* key) const;
  // The value as a whole number within [lowest, highest]; none when the key is missing, is
  // no number or lies outside. A value that is present but refused is logged.
  std::optional<int> Integer(const char* key, int lowest, int highest) const;

 private:
  QByteArray section_;
  std::unique_ptr<TProfileFile> file_;
};

}  // namespace qm::appserver
