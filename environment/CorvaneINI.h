// Platform configuration: the registry values that locate the platform installation and the
// client ("CorvaneC.ini") and server ("CorvaneS.ini") settings files.
//
// A reader is made whenever a value is needed, reads everything in its constructor and is
// dropped after use; nothing is cached and nothing is ever written back. Readers never raise:
// a missing key or file leaves the defaults, and `ErrorCode` tells what stopped the reading.
//
// Folder values may be written the Windows way ("C:\Corvane", "\Pkg"); every folder a reader
// hands out is a native path ending in "/" (the platform's NativePath), with the installation's
// folder rules ("Profile/<user>/", "C_PKG/") kept.
#pragma once

#include <QDir>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "platform/Variant.h"

#include <QObject>

namespace qm {

namespace design {
Q_NAMESPACE
// Whether a converter or language reader follows the client or the server configuration.
enum TDesignType { dtClient, dtServer };
Q_ENUM_NS(TDesignType)
}  // namespace design
using design::TDesignType;
using design::dtClient;
using design::dtServer;

// "Software\QMX\Corvane", below HKEY_LOCAL_MACHINE.
QString CorvaneRegistryKey();

// The entry `name` of `folder` (native, ending in "/") found without regard to letter case, as
// Windows finds files and folders: folder + the entry's own spelling, the exact spelling first
// when several entries differ in case only. Empty when there is none of the kind (`QDir::Files`
// or `QDir::Dirs`).
QString FindIgnoringCase(const QString& folder, const QString& name, QDir::Filters kind);

// A settings file read with the operating system's profile rules: sections and keys found
// without regard to case, the first of repeated keys wins, values trimmed and unquoted, integer
// keys that are not numbers take their default. A missing or unreadable file reads as empty.
//
// The encoding is decided for the whole file, never guessed from its bytes: a file that starts
// with a byte-order mark is UTF-8 or UTF-16 as the mark declares, any other file is in the
// system ANSI code page (QMX_ANSI_CODEPAGE, else the locale's), as profile files are on Windows.
class TProfileFile {
 public:
  explicit TProfileFile(const QString& fileName);
  ~TProfileFile();
  TProfileFile(const TProfileFile&) = delete;
  TProfileFile& operator=(const TProfileFile&) = delete;

  QString ReadString(const char* section, const char* key, const QString& fallback) const;
  // Decimal, or hexadecimal written "0x1F" or "$1F".
  int ReadInteger(const char* section, const char* key, int fallback) const;
  // The value of each key of a section in file order; a repeated key counts once, with its
  // first value.
  QStringList SectionValues(const char* section) const;

 private:
  struct Data;
  std::unique_ptr<Data> data_;
};

// The user name as it names a per-user profile folder: up to its first zero character and at
// most 32 characters long, as the system hands the name out, and always one folder ("/", "\\",
// "." and ".." cannot lead out of the profile folder).
QString ProfileUserName(const QString& userName);

// A package folder from the settings made absolute against the platform folder: a value with a
// drive ("D:\Pkg") or a share ("\\srv\pkg") or a native absolute path ("/opt/pkg") stands as it
// is, one starting with a backslash ("\Pkg") and any other value lie below `platformFolder`.
// The result is native.
QString ResolveWorkPath(const QString& path, const QString& platformFolder);

// The plain text of a stored database password (pairs of hex digits, each rotated). Answers
// "QM_Say_Password_Error" for a text that is not hex and writes a report without the text.
QString DecodeSQLSa(const QString& stored);
// The stored form of a password; the empty password is stored as the encoded marker.
QString EncodeSQLSa(const QString& plain);

// What both readers share: the installation, the profile and the code pages.
class TCorvaneIni {
 public:
  virtual ~TCorvaneIni() = default;

  QString PlatformFolder;          // the installation folder, ending in "/" once read
  QString ProfileFolder;           // the folder the settings file was read from
  QString ProfileType;             // "0" or empty: one shared profile; else one per user
  QString ProfileName;             // "Default", or the user's name for a per-user profile
  QString UICodePage;              // code page of the user interface ("936", "950", "437")
  QString DBCodePage;              // code page of the database
  QString SystemCodePage;          // the system ANSI code page: "936", "950", else "437"
  std::uint8_t UIConvertMode = 0;  // 0 nothing, 2 GB2312 shown as BIG5, 4 GB2312 fonts only
  std::uint8_t DBConvertMode = 0;  // 0 none, 1 BIG5 to GB2312, 2 GB2312 to BIG5
  bool SupportCallBack = false;
  QString IniFileName;       // full name of the settings file used
  QString ErrorCode;         // message code of a reading failure, empty otherwise
  QStringList WorkDLLPaths;  // package folders
  QString ProductVersion;

  // Reads the registry and the settings file again; true only when every step ran to the
  // end. Never raises.
  bool Load() noexcept;

 protected:
  TCorvaneIni() = default;
  TCorvaneIni(const TCorvaneIni&) = default;
  TCorvaneIni& operator=(const TCorvaneIni&) = default;

  // The reading steps of one kind of reader.
  virtual bool DoLoad() = 0;

  // The registry and profile steps shared by both readers; false when reading must stop.
  bool LoadInstallation(const QString& pathValue, const QString& fileName);
  void ComputeConvertModes();
  // The folders of "WorkDLLPath", resolved, or `defaultFolder` below the platform folder.
  void ResolveWorkDLLPaths(const QStringList& values, const QString& defaultFolder);
};

// The client configuration ("ClientPath", "CorvaneC.ini").
class TCorvaneIniC final : public TCorvaneIni {
 public:
  TCorvaneIniC();

  Variant ServerAddresses;  // rows 0..1 (host, port), one column per host
  QString LangType;
  // The update source ("[Update] Source", the address of the application server's update
  // pages, e.g. http://server:8080/Update) and its public key (64 hex digits, "[Update]
  // PublicKey"): program updates sealed with its secret key are taken, no others.
  QString UpdateSource;
  QString UpdatePublicKey;
  // The certificate authorities (a PEM file, "[TLS] CAFile") the application server's
  // certificate must come from; the connection is then encrypted. Empty: plain TCP, allowed
  // to this computer only.
  QString TlsAuthority;
#if QM_FRAMEWORK_GENERATION >= 2
  QString CreateGifBeforeSendEF;
  QString AutoCheckNewMsg;
  QString CheckInterval;
  QString PopupMsg;
  QString LoginCheck;
#endif

 private:
  bool DoLoad() override;
  void ReadTaskMessageCenter(const TProfileFile& ini);
  bool BuildServerAddresses(const QString& computerName, int port);
};

// The server configuration ("ServerPath", "CorvaneS.ini").
class TCorvaneIniS final : public TCorvaneIni {
 public:
  TCorvaneIniS();

  // Rows 0..3 (main, temporary, server endpoint, EDI database), columns 0..7.
  Variant DBSettings;
  std::uint8_t DBKind = 0;  // 1 Oracle, 2 DB2, else 0
  // The application server's certificate chain and private key (PEM files, "[TLS]
  // Certificate" and "PrivateKey"); empty: plain TCP, allowed on loopback only.
  QString TlsCertificate;
  QString TlsPrivateKey;
#if QM_FRAMEWORK_GENERATION >= 2
  QString SystemControlAddress;
  QString OtherSystemControlAddress;
#endif

  // Replaces the content of `list` with the package folders.
  void GetWorkDLLPaths(QStringList& list) const;

 private:
  bool DoLoad() override;
  void ReadMainDatabase(const TProfileFile& ini);
  void ReadTempDatabase(const TProfileFile& ini);
  void ReadEndpointAndEdi(const TProfileFile& ini);
};

// A reader of the client configuration for dtClient, of the server configuration for dtServer.
std::unique_ptr<TCorvaneIni> CreateCorvaneIni(TDesignType designType);

}  // namespace qm
