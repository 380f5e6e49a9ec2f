/*
 * Reads the platform's registry entry and the client or server settings file into public fields of
 * a reader object. A reader's constructor calls Load, which runs the subclass's DoLoad under a
 * catch-all. DoLoad first calls LoadInstallation, which resets the shared fields, finds the
 * installation folder in the registry and picks the settings file from a per-user or a shared
 * profile folder. It then reads that file through TProfileFile, and only then calls
 * ComputeConvertModes and ResolveWorkDLLPaths, which depend on the values read before them.
 * TProfileFile decodes the file once and hands it to SimpleIni as UTF-8, and stored database
 * passwords pass through DecodeSQLSa.
 */
#include "environment/CorvaneINI.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringConverter>
#include <QStringDecoder>

#include "environment/AlertLog.h"
#include "platform/CodePages.h"
#include "platform/Registry.h"
#include "platform/System.h"

// The files are decoded here, so the library's own wide-character conversion is not needed.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace qm {

namespace {

// The plain text that EncodeSQLSa stores in place of an empty password; DecodeSQLSa turns it back
// into the empty string.
const char kEmptyPasswordMarker[] = "BV_Mhb_CiWjvdIxjz_CfxEpqaQhdnOpDymyt";
// Answered by DecodeSQLSa, in place of a password, when the stored text holds a pair that is not
// two hex digits.
const char kPasswordError[] = "QM_Say_Password_Error";

// Empty stays empty, so a caller that appends a name to the result gets a relative name rather
// than one starting with "/".
QString WithTrailingSlash(QString folder) {
  if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

// Compared upper-cased, so "yes", "Yes" and "YES" all count; "0", "N", an empty text and anything
// else read as false.
bool IsTrueText(const QString& text) {
  const QString upper = text.toUpper();
  return upper == QLatin1String("1") || upper == QLatin1String("Y") ||
         upper == QLatin1String("YES") || upper == QLatin1String("TRUE");
}

// Rotates the low eight bits, with bits taken modulo 8. For 0 the right shift by 8 clears a byte
// value, so the result is the value itself. Example: 0x41 rotated by 7 gives 0xA0, and 0xA0
// rotated by 1 gives 0x41 back.
unsigned RotateLeft(unsigned value, int bits) {
  bits %= 8;
  return ((value << bits) | (value >> (8 - bits))) & 0xFFu;
}

// Value of one hex digit in either letter case, or -1 for any other character, which DecodeSQLSa
// treats as a broken pair.
int HexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

}  // namespace

// What the profile rules need of SimpleIni: names compared without regard to case, every value
// of a repeated key kept so that the first one can be taken.
struct TProfileFile::Data {
  CSimpleIniA ini{/*utf8*/ true, /*multiKey*/ true};
};

namespace {

// The text of a settings file: in the encoding its byte-order mark declares, else in the
// system ANSI code page. Bytes are never tried as one encoding and then another: a short GBK
// value can be valid UTF-8 as well.
QString ProfileText(const QByteArray& bytes) {
  // encodingForData only answers when the bytes open with a byte-order mark; without one, the
  // whole file falls to the ANSI code page below.
  if (const auto declared = QStringConverter::encodingForData(bytes)) {
    QStringDecoder decoder(*declared);  // drops the mark
    return decoder.decode(bytes);
  }
  return AnsiToWide(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// Trims, then strips one pair of quotes only when both ends carry the same mark; a lone quote or a
// mismatched pair stays as it is.
QString Unquoted(QString value) {
  value = value.trimmed();
  if (value.size() >= 2 &&
      (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
      value.back() == value.front())
    return value.mid(1, value.size() - 2);
  return value;
}

}  // namespace

TProfileFile::TProfileFile(const QString& fileName) : data_(std::make_unique<Data>()) {
  QFile file(fileName);
  // A file that cannot be opened leaves the parser empty, so every read on this object returns its
  // fallback.
  if (!file.open(QIODevice::ReadOnly)) return;
  // Re-encoded as UTF-8 because the SimpleIni object was made in UTF-8 mode, whatever the file's
  // own encoding was.
  const QByteArray data = ProfileText(file.readAll()).toUtf8();
  data_->ini.LoadData(data.constData(), static_cast<size_t>(data.size()));
}

TProfileFile::~TProfileFile() = default;

QString TProfileFile::ReadString(const char* section, const char* key,
                                 const QString& fallback) const {
  // With repeated keys kept, GetValue answers the first value; a null answer means the section or
  // key is absent, which is told apart from a present but empty value.
  const char* value = data_->ini.GetValue(section, key, nullptr);
  return value ? Unquoted(QString::fromUtf8(value)) : fallback;
}

// Example: "$1F" and "0x1F" both give 31. "0x" alone is read in base 10 and fails, as do blanks
// and trailing text, so the fallback is returned.
int TProfileFile::ReadInteger(const char* section, const char* key, int fallback) const {
  QString text = ReadString(section, key, QString()).trimmed();
  int base = 10;
  if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) && text.size() > 2) {
    text.remove(0, 2);
    base = 16;
  } else if (text.startsWith(QLatin1Char('$'))) {
    text.remove(0, 1);
    base = 16;
  }
  bool ok = false;
  const int value = text.toInt(&ok, base);
  return ok ? value : fallback;
}

QStringList TProfileFile::SectionValues(const char* section) const {
  const auto* keys = data_->ini.GetSection(section);
  if (!keys) return {};
  // Equal keys (in any case) stand together, in file order: the first of each run is taken.
  std::vector<std::pair<int, QString>> entries;
  // upper_bound jumps past the rest of a run of equal keys. nOrder is the position in which the
  // entry was loaded and is used by the sort below to restore file order, since the map itself is
  // ordered by key.
  for (auto it = keys->begin(); it != keys->end(); it = keys->upper_bound(it->first))
    entries.emplace_back(it->first.nOrder, Unquoted(QString::fromUtf8(it->second)));
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  QStringList values;
  for (auto& entry : entries) values << std::move(entry.second);
  return values;
}

// Path below HKEY_LOCAL_MACHINE from which LoadInstallation reads the installation folder and
// ProfileType.
QString CorvaneRegistryKey() { return QStringLiteral("Software\\QMX\\Corvane"); }

// folder is joined to name as given, so it must already end in a separator; an empty name answers
// empty at once.
QString FindIgnoringCase(const QString& folder, const QString& name, QDir::Filters kind) {
  if (name.isEmpty()) return QString();
  const QFileInfo exact(folder + name);
  if (kind.testFlag(QDir::Files) ? exact.isFile() : exact.isDir()) return folder + name;
  // Compared one by one: a name filter would read "*", "?" and "[" in the name as wildcards.
  const QStringList entries = QDir(folder).entryList(kind | QDir::NoDotAndDotDot, QDir::Name);
  // Entries come sorted by name, so once the exact spelling has failed, the first case variant in
  // that order is taken.
  for (const QString& entry : entries)
    if (entry.compare(name, Qt::CaseInsensitive) == 0) return folder + entry;
  return QString();
}

// Example: a name of 40 characters keeps its first 32; "a/b" becomes "a_b" and ".." becomes "_".
QString ProfileUserName(const QString& userName) {
  QString user = userName;
  const qsizetype zero = user.indexOf(QChar(0));
  if (zero >= 0) user.truncate(zero);
  user.truncate(32);
  // A name taken from the environment must not lead out of the profile folder.
  user.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
  if (user == QLatin1String(".") || user == QLatin1String("..")) user = QStringLiteral("_");
  return user;
}

// Example: with platform folder "/opt/qm", "\Pkg\" loses its leading backslash and lies below
// "/opt/qm/", while "D:\Pkg" and "//srv/pkg" are only made native.
QString ResolveWorkPath(const QString& path, const QString& platformFolder) {
  // A drive needs an ASCII letter before the colon; any other character there makes the value
  // relative.
  const bool drive = path.size() >= 2 && path[1] == QLatin1Char(':') && path[0].isLetter() &&
                     path[0].unicode() < 0x80;
  const bool share = path.startsWith(QLatin1String("\\\\")) || path.startsWith(QLatin1String("//"));
  // A native absolute path is what an administrator here writes for a folder of his own.
  if (drive || share || path.startsWith(QLatin1Char('/'))) return NativePath(path);
  const QString folder = WithTrailingSlash(NativePath(platformFolder));
  const QString relative = path.startsWith(QLatin1Char('\\')) ? path.mid(1) : path;
  return folder + NativePath(relative);
}

// Reads the text two hex digits at a time. Pair k, counting from 1, is rotated left by k modulo 8,
// which undoes EncodeSQLSa, and a last odd digit is not read. Example: "a0" as pair 1 rotates to
// 0x41.
QString DecodeSQLSa(const QString& stored) {
  std::string plain;
  for (qsizetype k = 1; 2 * k <= stored.size(); ++k) {
    const int high = HexDigit(stored[2 * k - 2]), low = HexDigit(stored[2 * k - 1]);
    if (high < 0 || low < 0) {
      // The report names the pair's place only: even a stored password stays out of logs.
      const EConvertError error(
          QStringLiteral("Stored password is not hexadecimal at pair %1").arg(k));
      ReportException(&error, EncodeSQLSa(QStringLiteral("DecodeSQLSa")),
                      QStringLiteral("解析 Sa 时发生错误!"));
      return QString::fromLatin1(kPasswordError);
    }
    plain += static_cast<char>(
        RotateLeft(static_cast<unsigned>(high * 16 + low), static_cast<int>(k % 8)));
  }
  // Compared on the raw bytes, before any code-page conversion, since EncodeSQLSa stores the
  // marker's bytes without converting them.
  if (plain == kEmptyPasswordMarker) return QString();
  return AnsiToWide(plain);
}

// Byte k, counting from 1, is rotated right by k modulo 8 and written as two lower-case hex
// digits. An empty password stores the marker instead, so the stored text is never empty. Example:
// byte 0x41 at position 1 becomes "a0".
QString EncodeSQLSa(const QString& plain) {
  const std::string bytes = plain.isEmpty() ? std::string(kEmptyPasswordMarker) : WideToAnsi(plain);
  QString stored;
  for (std::size_t k = 1; k <= bytes.size(); ++k) {
    const auto byte = static_cast<unsigned char>(bytes[k - 1]);
    // Rotating right by r is rotating left by 8 - r.
    stored += QString::asprintf("%.2x", RotateLeft(byte, 8 - static_cast<int>(k % 8)));
  }
  return stored;
}

// Any exception from DoLoad turns into false; fields already set by then keep whatever values they
// had reached.
bool TCorvaneIni::Load() noexcept {
  try {
    return DoLoad();
  } catch (...) {
    return false;
  }
}

// Called with the defaults in LoadInstallation and again after the file's code pages are read.
// Example: UI 936 with system 950 gives UIConvertMode 4, and UI 936 with DB 950 gives
// DBConvertMode 1; UI 950 gives UIConvertMode 2 whatever the system page is.
void TCorvaneIni::ComputeConvertModes() {
  const auto is = [](const QString& value, const char* codePage) {
    return value == QLatin1String(codePage);
  };
  if (is(UICodePage, "950"))
    UIConvertMode = 2;
  else if (is(UICodePage, "936") && is(SystemCodePage, "950"))
    UIConvertMode = 4;
  else
    UIConvertMode = 0;
  if (is(UICodePage, "950") && is(DBCodePage, "936"))
    DBConvertMode = 2;
  else if (is(UICodePage, "936") && is(DBCodePage, "950"))
    DBConvertMode = 1;
  else
    DBConvertMode = 0;
}

// Resets every shared field first, so a second Load keeps nothing from the first. Answers false
// with ErrorCode "E;000015" when the registry key is missing, and false with ErrorCode still empty
// when the path value is empty.
bool TCorvaneIni::LoadInstallation(const QString& pathValue, const QString& fileName) {
  ErrorCode.clear();
  PlatformFolder.clear();
  ProfileFolder.clear();
  ProfileType = QStringLiteral("0");
  ProfileName = QStringLiteral("Default");
  DBCodePage = QStringLiteral("936");
  const int ansi = SystemAnsiCodePage();
  // Any system page other than 936 and 950 is reported as "437".
  SystemCodePage = ansi == 936 || ansi == 950 ? QString::number(ansi) : QStringLiteral("437");
  UICodePage = SystemCodePage;
  SupportCallBack = false;
  IniFileName.clear();
  WorkDLLPaths.clear();
  ComputeConvertModes();

  const RegistryFile registry = RegistryFile::Load();
  const QString key = CorvaneRegistryKey();
  if (!registry.KeyExists(kHKeyLocalMachine, key)) {
    ErrorCode = QStringLiteral("E;000015");
    return false;
  }
  // Only an empty value stops here: a value of blanks is a folder name like any other.
  const QString folder =
      registry.ReadString(kHKeyLocalMachine, key, pathValue).value_or(QString());
  // Read before the folder check, so ProfileType shows the registry's value even when loading
  // stops there; a missing value gives empty.
  ProfileType = registry.ReadString(kHKeyLocalMachine, key, QStringLiteral("ProfileType"))
                    .value_or(QString());
  if (folder.isEmpty()) return false;
  PlatformFolder = WithTrailingSlash(NativePath(folder));

  ProfileFolder = PlatformFolder;
  // An empty or "0" ProfileType keeps the shared folder; any other value looks in Profile/<user>/
  // below the platform folder.
  if (!ProfileType.isEmpty() && ProfileType != QLatin1String("0")) {
    ProfileName = ProfileUserName(CurrentUserName());
    ProfileFolder = PlatformFolder + QStringLiteral("Profile/") + ProfileName + QLatin1Char('/');
  }
  IniFileName = FindIgnoringCase(ProfileFolder, fileName, QDir::Files);
  if (IniFileName.isEmpty()) {
    // The shared file serves a user without a profile of his own; the user's name stays.
    ProfileFolder = PlatformFolder;
    IniFileName = FindIgnoringCase(PlatformFolder, fileName, QDir::Files);
    // The name is set even when no such file exists; TProfileFile then reads nothing and every
    // value keeps its default.
    if (IniFileName.isEmpty()) IniFileName = PlatformFolder + fileName;
  }
  return true;
}

// Each value is given a trailing backslash, so that it names a folder, before it is resolved; an
// empty list yields only defaultFolder below the platform folder.
void TCorvaneIni::ResolveWorkDLLPaths(const QStringList& values, const QString& defaultFolder) {
  WorkDLLPaths.clear();
  if (values.isEmpty()) {
    WorkDLLPaths << PlatformFolder + defaultFolder;
    return;
  }
  for (QString value : values) {
    if (!value.endsWith(QLatin1Char('\\')) && !value.endsWith(QLatin1Char('/')))
      value += QLatin1Char('\\');
    WorkDLLPaths << ResolveWorkPath(value, PlatformFolder);
  }
}

// The client reader.

TCorvaneIniC::TCorvaneIniC() { Load(); }

// ServerAddresses is reset so that a failed reload leaves no earlier hosts. When the hosts cannot
// be parsed, ErrorCode becomes "E;000016" and WorkDLLPaths stays empty, since LoadInstallation
// cleared it.
bool TCorvaneIniC::DoLoad() {
  ServerAddresses = Variant();
  if (!LoadInstallation(QStringLiteral("ClientPath"), QStringLiteral("CorvaneC.ini"))) return false;
  const TProfileFile ini(IniFileName);
  LangType = ini.ReadString("Client Components", "LangType", QStringLiteral("ENG"));
  UpdateSource = ini.ReadString("Update", "Source", QString()).trimmed();
  UpdatePublicKey = ini.ReadString("Update", "PublicKey", QString()).trimmed();
  TlsAuthority = NativePath(ini.ReadString("TLS", "CAFile", QString()).trimmed());
  ProductVersion = ini.ReadString("ProductVersion", "Version", QString());
#if QM_FRAMEWORK_GENERATION >= 2
  CreateGifBeforeSendEF =
      ini.ReadString("UserDefine", "CreateGifBeforeSendEF", QStringLiteral("Y"));
#endif
  UICodePage = ini.ReadString("CodePage", "UICodePage", SystemCodePage);
  DBCodePage = ini.ReadString("CodePage", "DBCodePage", QStringLiteral("936"));
  SupportCallBack =
      IsTrueText(ini.ReadString("Server Information", "SupportCallBack", QStringLiteral("0")));
  // The default applies only when the key is absent; a key that is present but blank makes
  // BuildServerAddresses fail.
  const QString hosts =
      ini.ReadString("Server Information", "ComputerName", QStringLiteral("127.0.0.1"));
  const int port = ini.ReadInteger("Server Information", "ServerPort", 211);
  const QStringList workPaths = ini.SectionValues("WorkDLLPath");
  ReadTaskMessageCenter(ini);
  ComputeConvertModes();

  if (!BuildServerAddresses(hosts, port)) {
    ErrorCode = QStringLiteral("E;000016");
    return false;
  }
  ResolveWorkDLLPaths(workPaths, QStringLiteral("C_PKG/"));
  return true;
}

// Does nothing below framework generation 2, where the parameter goes unused.
void TCorvaneIniC::ReadTaskMessageCenter([[maybe_unused]] const TProfileFile& ini) {
#if QM_FRAMEWORK_GENERATION >= 2
  const char* section = "TaskMessageCenter Setting";
  AutoCheckNewMsg = ini.ReadString(section, "AutoCheckNewMsg", QStringLiteral("1"));
  CheckInterval = ini.ReadString(section, "CheckInterval", QStringLiteral("1"));
  PopupMsg = ini.ReadString(section, "PopupMsg", QStringLiteral("1"));
  LoginCheck = ini.ReadString(section, "LoginCheck", QStringLiteral("0"));
#endif
}

// Example: " a;;b; " is trimmed, loses its last ';' and splits into "a", "" and "b". The array
// then has columns 0..2, with the host in row 0 and the same port in row 1 of each. A blank text
// answers false and leaves ServerAddresses as it was.
bool TCorvaneIniC::BuildServerAddresses(const QString& computerName, int port) {
  QString rest = computerName.trimmed();
  if (rest.endsWith(QLatin1Char(';'))) rest.chop(1);
  if (rest.isEmpty()) return false;
  // Hosts between two adjacent separators are kept as empty columns.
  QStringList hosts;
  while (!rest.isEmpty()) {
    const qsizetype separator = rest.indexOf(QLatin1Char(';'));
    hosts << (separator < 0 ? rest : rest.left(separator));
    rest = separator < 0 ? QString() : rest.mid(separator + 1);
  }
  ServerAddresses = Variant::Array({{0, 1}, {0, static_cast<int>(hosts.size()) - 1}});
  for (int column = 0; column < hosts.size(); ++column) {
    ServerAddresses.At(0, column) = hosts[column];
    ServerAddresses.At(1, column) = port;
  }
  return true;
}

// The server reader.

TCorvaneIniS::TCorvaneIniS() { Load(); }

void TCorvaneIniS::GetWorkDLLPaths(QStringList& list) const { list = WorkDLLPaths; }

// Answers true whenever the installation step succeeds. DBSettings is sized to four rows of eight
// columns before the three readers fill it, and DBKind is taken afterwards from the main database
// type.
bool TCorvaneIniS::DoLoad() {
  DBSettings = Variant();
  DBKind = 0;
  if (!LoadInstallation(QStringLiteral("ServerPath"), QStringLiteral("CorvaneS.ini"))) return false;
  const TProfileFile ini(IniFileName);
  ProductVersion = ini.ReadString("ProductVersion", "Version", QString());
  UICodePage = ini.ReadString("CodePage", "UICodePage", SystemCodePage);
  DBCodePage = ini.ReadString("CodePage", "DBCodePage", QStringLiteral("936"));
  TlsCertificate = NativePath(ini.ReadString("TLS", "Certificate", QString()).trimmed());
  TlsPrivateKey = NativePath(ini.ReadString("TLS", "PrivateKey", QString()).trimmed());
  DBSettings = Variant::Array({{0, 3}, {0, 7}});
  ReadMainDatabase(ini);
  ReadTempDatabase(ini);
  ReadEndpointAndEdi(ini);
  const QStringList workPaths = ini.SectionValues("WorkDLLPath");
  ComputeConvertModes();
  // Row 0, column 3 is the main database type. The comparison ignores case, and any other type,
  // the default MSSQL included, leaves DBKind at 0.
  const QString type = VarToStr(DBSettings.At(0, 3));
  if (type.compare(QLatin1String("ORACLE"), Qt::CaseInsensitive) == 0)
    DBKind = 1;
  else if (type.compare(QLatin1String("DB2"), Qt::CaseInsensitive) == 0)
    DBKind = 2;
  ResolveWorkDLLPaths(workPaths, QStringLiteral("S_PKG/"));
  return true;
}

// Fills row 0: alias, user, password, type, database, server and the two time-outs in columns
// 0..7.
void TCorvaneIniS::ReadMainDatabase(const TProfileFile& ini) {
  const char* dbe = "DBE Setting";
  Variant& s = DBSettings;
  s.At(0, 1) = ini.ReadString(dbe, "MainUserName", QStringLiteral("sa"));
  s.At(0, 2) = DecodeSQLSa(ini.ReadString(dbe, "XXXXXX", QString()));
  s.At(0, 0) = ini.ReadString(dbe, "MainAlias", QStringLiteral("Pellar"));
  s.At(0, 3) = ini.ReadString(dbe, "MainDBType", QStringLiteral("MSSQL"));
  s.At(0, 4) = ini.ReadString(dbe, "MainDBName", QString());
  const QString server = ini.ReadString(dbe, "MainServerName", QString());
  s.At(0, 5) = server;
#if QM_FRAMEWORK_GENERATION >= 2
  // An address left blank means the main database server.
  const auto address = [&](const char* key) {
    const QString value = ini.ReadString(dbe, key, QString());
    return value.trimmed().isEmpty() ? server : value;
  };
  SystemControlAddress = address("SystemControlAddress");
  OtherSystemControlAddress = address("OtherSystemControlAddress");
#endif
  // The time-outs go through ReadInteger, so hexadecimal values are accepted and unreadable ones
  // take the default.
  s.At(0, 6) = ini.ReadInteger(dbe, "MainConnectionTimeOut", 300);
  s.At(0, 7) = ini.ReadInteger(dbe, "MainCommandTimeOut", 3000);
}

// Row 1 follows the layout of row 0, except that column 5 holds a driver name instead of a server
// name.
void TCorvaneIniS::ReadTempDatabase(const TProfileFile& ini) {
  const char* dbe = "DBE Setting";
  Variant& s = DBSettings;
  s.At(1, 0) = ini.ReadString(dbe, "TempAlias", QStringLiteral("PellarTemp"));
  s.At(1, 1) = ini.ReadString(dbe, "TempUserName", QStringLiteral("sa"));
  s.At(1, 2) = DecodeSQLSa(ini.ReadString(dbe, "TempPassword", QString()));
  s.At(1, 3) = ini.ReadString(dbe, "TempDBType", QStringLiteral("PARADOX"));
  s.At(1, 4) = ini.ReadString(dbe, "TempDBName", QString());
  s.At(1, 5) = ini.ReadString(dbe, "TempDriverName", QStringLiteral("PostgreSQL"));
  s.At(1, 6) = ini.ReadInteger(dbe, "TempConnectionTimeOut", 300);
  s.At(1, 7) = ini.ReadInteger(dbe, "TempCommandTimeOut", 3000);
}

// Row 2 holds the server endpoint (host, port, client socket port) with the code order in column
// 3, and row 3 holds the EDI alias, user and password. The remaining columns of both rows are not
// set here.
void TCorvaneIniS::ReadEndpointAndEdi(const TProfileFile& ini) {
  const char* dbe = "DBE Setting";
  const char* control = "DBPasswordCtrl";
  Variant& s = DBSettings;
  s.At(2, 0) = ini.ReadString(control, "ComputerName", QString()).trimmed();
  s.At(2, 1) = ini.ReadInteger(control, "ServerPort", 211);
  s.At(2, 2) = ini.ReadInteger(control, "ClientSocketPort", 1024);
  // A server reader takes SupportCallBack from this section, replacing the false set by
  // LoadInstallation.
  SupportCallBack = IsTrueText(ini.ReadString(control, "SupportCallBack", QStringLiteral("0")));
  s.At(2, 3) =
      ini.ReadString(dbe, "DataBaseCodeOrder", QStringLiteral("Chinese_Taiwan_Stroke_BIN"));
  s.At(3, 0) = ini.ReadString(dbe, "EctAlias", QStringLiteral("EDIDATA"));
  s.At(3, 1) = ini.ReadString(dbe, "EctUserName", QStringLiteral("sa"));
  // The EDI password is kept as it is stored.
  s.At(3, 2) = ini.ReadString(dbe, "EctPassword", QString());
}

// Any type other than dtServer gets a client reader; each call builds a fresh reader, which reads
// the registry and the file at once.
std::unique_ptr<TCorvaneIni> CreateCorvaneIni(TDesignType designType) {
  if (designType == dtServer) return std::make_unique<TCorvaneIniS>();
  return std::make_unique<TCorvaneIniC>();
}

}  // namespace qm
