// Read-only registry stand-in: a file in the REGEDIT4 text format.
//
//   REGEDIT4
//   ; comment
//   [HKEY_LOCAL_MACHINE\Software\QMX\Corvane]
//   "PlatformPath"="C:\\QMX\\"
//   @="default value"
//   "Count"=dword:0000000a
//
// Key paths and value names are compared without regard to case; HKLM, HKCU and HKCR stand
// for their hives. "[-KEY]" deletes a key with its subkeys, "Name"=- deletes a value; hex: and
// hex(n): values are kept as their raw text. Files exported in the version 5 format (UTF-16
// with a byte-order mark, "Windows Registry Editor Version 5.00") are read as well; a REGEDIT4
// file that is not UTF-8 is read in the system ANSI code page. The file is read anew by every
// RegistryFile::Load, so a changed file is seen at once.
#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace qm {

// Path of the registry file: $QMX_REGISTRY, or /etc/qmx/registry.reg.
QString RegistryFilePath();

class RegistryFile {
 public:
  // Parses the file; a missing or unreadable file gives an empty registry, never an error.
  static RegistryFile Load(const QString& path = RegistryFilePath());
  // Parses REGEDIT4 text; lines that do not parse are skipped.
  static RegistryFile Parse(const QString& text);

  bool KeyExists(const QString& hive, const QString& key) const;
  // A string value (dword values are given as their decimal text); name "" or "@" is the
  // key's default value.
  std::optional<QString> ReadString(const QString& hive, const QString& key,
                                    const QString& name) const;

 private:
  // "HKEY_LOCAL_MACHINE\SOFTWARE\QMX" (upper case, single backslashes) -> values by lower name.
  QHash<QString, QHash<QString, QString>> keys_;
};

// Hive names, as written in the file.
inline const QString kHKeyLocalMachine = QStringLiteral("HKEY_LOCAL_MACHINE");
inline const QString kHKeyCurrentUser = QStringLiteral("HKEY_CURRENT_USER");
inline const QString kHKeyClassesRoot = QStringLiteral("HKEY_CLASSES_ROOT");

}  // namespace qm
