/*
 * Tests the client and server settings readers, TCorvaneIniC and TCorvaneIniS, which locate their
 * installation from the registry text, along with ProfileUserName, ResolveWorkPath and the SQLSa
 * password encoding. The fixture makes an installation in a temporary folder, fixes the ANSI code
 * page at 936 through an environment variable, and swaps registry text through Register. The tests
 * then write ini files below Root() and construct a reader. Most fields are checked straight after
 * construction, so a reader has already read its file by then, while Load answers whether reading
 * found a folder and hosts. The expected values pin down defaults, file encodings, convert modes,
 * the profile folder choice, host-list parsing and the database settings array.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <memory>
#include <utility>
#include <vector>

#include "environment/CorvaneINI.h"
#include "platform/CodePages.h"
#include "platform/Locale.h"
#include "platform/System.h"
#include "tests/support/TestSupport.h"

namespace qm {
namespace {

using Values = std::vector<std::pair<const char*, QString>>;

QString Fixture(const char* name) {
  // Finds fixture files relative to this source file through __FILE__, so the working directory
  // does not matter.
  return QFileInfo(QString::fromUtf8(__FILE__))
      .dir()
      .filePath(QStringLiteral("../fixtures/environment/") + QString::fromLatin1(name));
}

// A native folder as an installer on Windows would have written it: "C:\tmp\qt-x".
QString WindowsStyle(const QString& folder) {
  // For example, "/tmp/qt-x" becomes "C:\tmp\qt-x". The readers are expected to map this back to
  // the native folder.
  return QStringLiteral("C:") + QString(folder).replace(QLatin1Char('/'), QLatin1Char('\\'));
}

QString RegistryText(const Values& values) {
  QString text = QStringLiteral("REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\QMX\\Corvane]\r\n");
  for (const auto& [name, value] : values) {
    QString escaped = value;
    // Backslashes are escaped before quotes. In the other order, the backslash added before each
    // quote would be doubled again.
    escaped.replace(QLatin1String("\\"), QLatin1String("\\\\"))
        .replace(QLatin1String("\""), QLatin1String("\\\""));
    text += QStringLiteral("\"%1\"=\"%2\"\r\n").arg(QLatin1String(name), escaped);
  }
  return text;
}

QStringList Row(const Variant& array, int row) {
  QStringList cells;
  // Walks columns 0 up to the high bound of dimension 2 for one index of dimension 1. VarToStr
  // renders empty cells as empty strings.
  for (int column = 0; column <= VarArrayHighBound(array, 2); ++column)
    cells << VarToStr(array.At(row, column));
  return cells;
}

// An installation in a temporary folder, located by the registry stand-in.
class CorvaneIni : public ::testing::Test {
 protected:
  // Code page 936 applies to every test unless a case sets its own inside its loop.
  CorvaneIni() : codePage_("QMX_ANSI_CODEPAGE", QStringLiteral("936")) {}

  QString Root() const { return dir_.path() + QLatin1Char('/'); }
  void Register(const Values& values) {
    // Without the reset, the new scope would record the old text as the original and restore it
    // later, leaving registry text behind after the fixture.
    registry_.reset();  // restores the variable before the next one is set
    registry_ = std::make_unique<test::ScopedRegistry>(RegistryText(values));
  }
  // Both installations in the one folder, the client's and the server's.
  void RegisterPlatform(const QString& profileType = QString()) {
    const QString folder = WindowsStyle(dir_.path());
    // The profile type defaults to an empty value, which the profile test treats like "0".
    Register({{"ClientPath", folder}, {"ServerPath", folder}, {"ProfileType", profileType}});
  }
  void WriteIni(const QString& relative, const QByteArray& content) {
    test::WriteFile(Root() + relative, content);
  }
  void CopyFixture(const char* name, const QString& relative) {
    QFile file(Fixture(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    WriteIni(relative, file.readAll());
  }

  QTemporaryDir dir_;
  test::ScopedEnv codePage_;
  // Members are destroyed in reverse order, so the registry text is restored first, then the code
  // page, and the folder is removed last.
  std::unique_ptr<test::ScopedRegistry> registry_;
};

TEST_F(CorvaneIni, WithoutRegistryKeyTheSystemCodePageDecides) {
  const struct {
    const char* name;
    const char* ansi;
    const char* code;
    const char* ui;
    int uiMode;
    int dbMode;
  } cases[] = {
      {"BIG5 system", "950", "950", "950", 2, 2},
      {"GB2312 system", "936", "936", "936", 0, 0},
      {"western system", "1252", "437", "437", 0, 0},
  };
  // Only another key is present, so both readers report "E;000015" with an empty folder and
  // ProfileType "0". They still derive the system and UI code pages from the ANSI code page, with
  // 1252 giving 437, and the DB code page stays 936.
  registry_ = std::make_unique<test::ScopedRegistry>(
      QStringLiteral("REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\QMX\\Other]\r\n\"A\"=\"b\"\r\n"));
  for (const auto& c : cases) {
    const test::ScopedEnv ansi("QMX_ANSI_CODEPAGE", QString::fromLatin1(c.ansi));
    const TCorvaneIniC client;
    const TCorvaneIniS server;
    for (const TCorvaneIni* ini :
         {static_cast<const TCorvaneIni*>(&client), static_cast<const TCorvaneIni*>(&server)}) {
      EXPECT_EQ(ini->ErrorCode, QStringLiteral("E;000015")) << c.name;
      EXPECT_EQ(ini->SystemCodePage, QString::fromLatin1(c.code)) << c.name;
      EXPECT_EQ(ini->UICodePage, QString::fromLatin1(c.ui)) << c.name;
      EXPECT_EQ(ini->DBCodePage, QStringLiteral("936")) << c.name;
      EXPECT_EQ(ini->UIConvertMode, c.uiMode) << c.name;
      EXPECT_EQ(ini->DBConvertMode, c.dbMode) << c.name;
      EXPECT_EQ(ini->ProfileType, QStringLiteral("0")) << c.name;
      EXPECT_TRUE(ini->PlatformFolder.isEmpty()) << c.name;
    }
    EXPECT_TRUE(client.ServerAddresses.IsEmpty()) << c.name;
  }
}

TEST_F(CorvaneIni, OnlyAnEmptyPlatformFolderStopsReadingWithoutCode) {
  const struct {
    const char* name;
    QString value;
    QString folder;  // empty: reading stops
  } cases[] = {
      {"empty value", QString(), QString()},
      {"blanks are a folder name", QStringLiteral("  "), QStringLiteral("  /")},
  };
  for (const auto& c : cases) {
    // An empty value stops reading with no error code and an empty IniFileName. Two blanks count
    // as a folder name, "  /", which gives Load true and every default below that folder.
    Register({{"ClientPath", c.value}, {"ServerPath", c.value}, {"ProfileType", "1"}});
    TCorvaneIniC client;
    const TCorvaneIniS server;
    EXPECT_EQ(client.Load(), !c.folder.isEmpty()) << c.name;
    EXPECT_TRUE(client.ErrorCode.isEmpty()) << c.name;
    EXPECT_TRUE(server.ErrorCode.isEmpty()) << c.name;
    EXPECT_EQ(client.PlatformFolder, c.folder) << c.name;
    EXPECT_EQ(server.PlatformFolder, c.folder) << c.name;
    EXPECT_EQ(client.ProfileType, QStringLiteral("1")) << c.name;
    if (c.folder.isEmpty()) {
      EXPECT_TRUE(client.IniFileName.isEmpty()) << c.name;
      EXPECT_TRUE(client.ServerAddresses.IsEmpty()) << c.name;
      EXPECT_TRUE(server.DBSettings.IsEmpty()) << c.name;
    } else {
      EXPECT_EQ(client.IniFileName, c.folder + QStringLiteral("CorvaneC.ini")) << c.name;
      EXPECT_EQ(Row(client.ServerAddresses, 0), QStringList({"127.0.0.1"})) << c.name;
      EXPECT_EQ(client.WorkDLLPaths, QStringList({c.folder + QStringLiteral("C_PKG/")})) << c.name;
      EXPECT_EQ(VarToStr(server.DBSettings.At(0, 0)), QStringLiteral("Pellar")) << c.name;
    }
  }
}

// The bytes of "路" in GBK (C2 B7) are valid UTF-8 as well ("·"): only what the file declares,
// or else the system code page, may decide.
TEST_F(CorvaneIni, EncodingIsDecidedForTheWholeFile) {
  // Each case is written to both files and must read back as the same character through each
  // reader.
  const QString value = QStringLiteral("路");
  const QByteArray line = "[ProductVersion]\r\nVersion=";
  const auto inCodePage = [&](int codePage) {
    // The optional is dereferenced, so this assumes the character exists in both code pages 936
    // and 950.
    return line + QByteArray::fromStdString(*TryWideToCodePage(value, codePage));
  };
  const auto encoded = [&](const char* codec) {
    QStringEncoder encoder(codec);
    return QByteArray(encoder.encode(QString::fromLatin1(line) + value));
  };
  const struct {
    const char* name;
    const char* ansi;
    QByteArray file;
  } cases[] = {
      {"GBK that reads as UTF-8 too", "936", inCodePage(936)},
      {"BIG5 on a BIG5 system", "950", inCodePage(950)},
      {"UTF-8 with its mark", "936", "\xEF\xBB\xBF" + encoded("UTF-8")},
      {"UTF-16 with its mark", "950", "\xFF\xFE" + encoded("UTF-16LE")},
      {"UTF-8 where the system code page is UTF-8", "65001", encoded("UTF-8")},
  };
  RegisterPlatform();
  for (const auto& c : cases) {
    const test::ScopedEnv ansi("QMX_ANSI_CODEPAGE", QString::fromLatin1(c.ansi));
    WriteIni(QStringLiteral("CorvaneC.ini"), c.file);
    WriteIni(QStringLiteral("CorvaneS.ini"), c.file);
    EXPECT_EQ(TCorvaneIniC().ProductVersion, value) << c.name;
    EXPECT_EQ(TCorvaneIniS().ProductVersion, value) << c.name;
  }
}

TEST(ProfileUserName, IsOneFolderOfAtMost32Characters) {
  const struct {
    const char* name;
    QString user;
    QString folder;
  } cases[] = {
      {"plain", QStringLiteral("wang"), QStringLiteral("wang")},
      {"longer than 32", QString(40, QLatin1Char('u')), QString(32, QLatin1Char('u'))},
      {"ends at its first zero", QStringLiteral("li") + QChar(0) + QStringLiteral("junk"),
       QStringLiteral("li")},
      {"separators", QStringLiteral("../a\\b"), QStringLiteral(".._a_b")},
      {"parent folder", QStringLiteral(".."), QStringLiteral("_")},
  };
  // Names are cut to 32 characters and at the first NUL, both separators become '_', and a bare
  // ".." becomes "_", while dots inside a longer name are kept.
  for (const auto& c : cases) EXPECT_EQ(ProfileUserName(c.user), c.folder) << c.name;
}

TEST_F(CorvaneIni, ClientReadsEveryKeyOfItsFile) {
  RegisterPlatform();
  CopyFixture("CorvaneC.ini", QStringLiteral("CorvaneC.ini"));
  TCorvaneIniC client;
  EXPECT_TRUE(client.Load());
  EXPECT_TRUE(client.ErrorCode.isEmpty());
  // The registry holds "C:\..." and the folder comes out as the native temporary folder with a
  // trailing separator.
  EXPECT_EQ(client.PlatformFolder, Root()) << "a Windows-style value names the native folder";
  EXPECT_EQ(client.ProfileFolder, Root());
  EXPECT_EQ(client.ProfileName, QStringLiteral("Default"));
  EXPECT_EQ(client.IniFileName, Root() + QStringLiteral("CorvaneC.ini"));
  EXPECT_EQ(client.LangType, QStringLiteral("CHT"));
  EXPECT_EQ(client.ProductVersion, QStringLiteral("版本 5.0 SP2")) << "read in the ANSI code page";
  EXPECT_EQ(client.UICodePage, QStringLiteral("950"));
  EXPECT_EQ(client.DBCodePage, QStringLiteral("936"));
  EXPECT_EQ(client.UIConvertMode, 2);
  EXPECT_EQ(client.DBConvertMode, 2);
  EXPECT_TRUE(client.SupportCallBack);
  ASSERT_EQ(VarArrayDimCount(client.ServerAddresses), 2);
  EXPECT_EQ(Row(client.ServerAddresses, 0), QStringList({"app1", "app2"}));
  // The fixture lists ports in the second row, one per host, and a repeated key does not replace
  // the first value.
  EXPECT_EQ(Row(client.ServerAddresses, 1), QStringList({"2110", "2110"}))
      << "the first of repeated keys wins";
  // Ports are stored as integers, not as text.
  EXPECT_EQ(client.ServerAddresses.At(1, 0).Type(), VarType::Integer);
  // Paths are resolved by ResolveWorkPath. A drive path keeps only its path, and relative entries
  // go below the platform folder.
  EXPECT_EQ(client.WorkDLLPaths, QStringList({"/Pkg/", Root() + "Pkg2/", Root() + "Pkg3/", Root()}))
      << "a key written again, in any case, keeps its first value";
#if QM_FRAMEWORK_GENERATION >= 2
  EXPECT_EQ(client.CreateGifBeforeSendEF, QStringLiteral("N"));
  EXPECT_EQ(QStringList(
                {client.AutoCheckNewMsg, client.CheckInterval, client.PopupMsg, client.LoginCheck}),
            QStringList({"0", "5", "0", "1"}));
#endif
}

TEST_F(CorvaneIni, ClientWithoutFileTakesEveryDefault) {
  RegisterPlatform(QStringLiteral("0"));
  const TCorvaneIniC client;
  EXPECT_TRUE(client.ErrorCode.isEmpty());
  EXPECT_EQ(client.IniFileName, Root() + QStringLiteral("CorvaneC.ini"));
  EXPECT_EQ(client.LangType, QStringLiteral("ENG"));
  EXPECT_TRUE(client.ProductVersion.isEmpty());
  EXPECT_EQ(client.UICodePage, QStringLiteral("936"));
  EXPECT_EQ(client.DBCodePage, QStringLiteral("936"));
  EXPECT_FALSE(client.SupportCallBack);
  EXPECT_EQ(Row(client.ServerAddresses, 0), QStringList({"127.0.0.1"}));
  EXPECT_EQ(Row(client.ServerAddresses, 1), QStringList({"211"}));
  EXPECT_EQ(client.WorkDLLPaths, QStringList({Root() + QStringLiteral("C_PKG/")}));
#if QM_FRAMEWORK_GENERATION >= 2
  EXPECT_EQ(QStringList({client.CreateGifBeforeSendEF, client.AutoCheckNewMsg, client.CheckInterval,
                         client.PopupMsg, client.LoginCheck}),
            QStringList({"Y", "1", "1", "1", "0"}));
#endif
}

TEST_F(CorvaneIni, HostListGivesOneColumnPerHost) {
  const struct {
    const char* name;
    const char* lines;
    QStringList hosts;  // none: "E;000016"
    const char* port;
  } cases[] = {
      {"trailing separator", "ComputerName=a;b;\r\nServerPort=300", {"a", "b"}, "300"},
      {"empty middle host", "ComputerName=a;;b", {"a", "", "b"}, "211"},
      {"blanks around", "ComputerName=  host  ", {"host"}, "211"},
      {"two separators", "ComputerName=;;", {""}, "211"},
      {"port that is no number", "ComputerName=x\r\nServerPort=21x", {"x"}, "211"},
      {"hex port", "ComputerName=x\r\nServerPort=0x20", {"x"}, "32"},
      {"only a separator", "ComputerName=;", {}, nullptr},
      {"empty value", "ComputerName=", {}, nullptr},
  };
  RegisterPlatform();
  for (const auto& c : cases) {
    WriteIni(QStringLiteral("CorvaneC.ini"),
             QByteArray("[Server Information]\r\n") + c.lines + "\r\n");
    TCorvaneIniC client;
    EXPECT_EQ(client.Load(), c.port != nullptr) << c.name;
    if (!c.port) {
      EXPECT_EQ(client.ErrorCode, QStringLiteral("E;000016")) << c.name;
      EXPECT_TRUE(client.ServerAddresses.IsEmpty()) << c.name;
      EXPECT_TRUE(client.WorkDLLPaths.isEmpty()) << c.name << ": not resolved";
      continue;
    }
    EXPECT_EQ(Row(client.ServerAddresses, 0), c.hosts) << c.name;
    for (const QString& port : Row(client.ServerAddresses, 1))
      EXPECT_EQ(port, QString::fromLatin1(c.port)) << c.name;
  }
}

TEST_F(CorvaneIni, SupportCallBackAcceptsTheTrueWordsOnly) {
  const struct {
    const char* value;
    bool expected;
  } cases[] = {{"yes", true}, {"Y", true},  {"1", true},   {"true", true}, {"TRUE", true},
               {"ON", false}, {"0", false}, {"no", false}, {"", false},    {"2", false}};
  RegisterPlatform();
  for (const auto& c : cases) {
    WriteIni(QStringLiteral("CorvaneC.ini"),
             QByteArray("[server information]\r\nsupportcallback=") + c.value + "\r\n");
    WriteIni(QStringLiteral("CorvaneS.ini"),
             QByteArray("[DBPASSWORDCTRL]\r\nSupportCallBack=") + c.value + "\r\n");
    EXPECT_EQ(TCorvaneIniC().SupportCallBack, c.expected) << c.value;
    EXPECT_EQ(TCorvaneIniS().SupportCallBack, c.expected) << c.value;
  }
}

// The UI mode compares the ANSI code page with the UI code page: equal gives 0, 936 to 950 gives
// 2, and 950 to 936 gives 4. The DB mode compares the UI code page with the DB code page: equal
// gives 0, UI 950 with DB 936 gives 2, and UI 936 with DB 950 gives 1. The 1252/437 pair gives 0
// and 0.
TEST_F(CorvaneIni, ConvertModesFollowTheCodePages) {
  const struct {
    const char* ansi;
    const char* ui;
    const char* db;
    int uiMode;
    int dbMode;
  } cases[] = {
      {"936", "950", "936", 2, 2}, {"950", "936", "950", 4, 1}, {"950", "936", "936", 4, 0},
      {"936", "936", "950", 0, 1}, {"936", "950", "950", 2, 0}, {"1252", "437", "936", 0, 0},
  };
  RegisterPlatform();
  for (const auto& c : cases) {
    const test::ScopedEnv ansi("QMX_ANSI_CODEPAGE", QString::fromLatin1(c.ansi));
    WriteIni(QStringLiteral("CorvaneC.ini"),
             QStringLiteral("[CodePage]\r\nUICodePage=%1\r\nDBCodePage=%2\r\n")
                 .arg(QLatin1String(c.ui), QLatin1String(c.db))
                 .toLatin1());
    const TCorvaneIniC client;
    const auto name = QStringLiteral("%1 %2/%3").arg(c.ansi, c.ui, c.db).toStdString();
    EXPECT_EQ(client.UIConvertMode, c.uiMode) << name;
    EXPECT_EQ(client.DBConvertMode, c.dbMode) << name;
  }
}

TEST_F(CorvaneIni, ProfileFolderFollowsTheProfileType) {
  // Cut to 32 characters, as ProfileUserName does, to name the user's own profile folder.
  const QString user = CurrentUserName().left(32);
  const QString own = QStringLiteral("Profile/") + user + QLatin1Char('/');
  const struct {
    const char* name;
    const char* profileType;
    bool ownFile;
    bool sharedFile;
    QString folder;
    QString profileName;
    QString langType;
  } cases[] = {
      {"shared profile", "0", true, true, QString(), "Default", "SHARED"},
      {"no profile type", "", true, true, QString(), "Default", "SHARED"},
      {"per user with own file", "1", true, true, own, user, "OWN"},
      {"per user without own file", "1", false, true, QString(), user, "SHARED"},
      {"per user without any file", "2", false, false, QString(), user, "ENG"},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty installation, so files written by earlier cases cannot be
    // read.
    QDir(Root()).removeRecursively();
    QDir().mkpath(Root());
    RegisterPlatform(QString::fromLatin1(c.profileType));
    // The shared file in another letter case is found as Windows would find it.
    if (c.sharedFile)
      WriteIni(QStringLiteral("corvanec.INI"), "[Client Components]\nLangType=SHARED\n");
    if (c.ownFile) WriteIni(own + "CorvaneC.ini", "[Client Components]\nLangType=OWN\n");
    const TCorvaneIniC client;
    // Type "0" or empty reads the shared file with the name Default. Type "1" uses Profile/<user>/
    // when that folder has its own file, or else reads the shared file under the user's name. Type
    // "2" with no file takes the defaults, such as ENG.
    EXPECT_EQ(client.ProfileFolder, Root() + c.folder) << c.name;
    EXPECT_EQ(client.ProfileName, c.profileName) << c.name;
    EXPECT_EQ(client.LangType, c.langType) << c.name;
    EXPECT_EQ(client.ProfileType, QString::fromLatin1(c.profileType)) << c.name;
  }
}

TEST_F(CorvaneIni, ServerReadsEveryKeyOfItsFile) {
  RegisterPlatform();
  CopyFixture("CorvaneS.ini", QStringLiteral("CorvaneS.ini"));
  const TCorvaneIniS server;
  EXPECT_TRUE(server.ErrorCode.isEmpty());
  EXPECT_EQ(server.PlatformFolder, Root());
  EXPECT_EQ(server.ProductVersion, QStringLiteral("5.0"));
  EXPECT_EQ(server.UICodePage, QStringLiteral("936"));
  EXPECT_EQ(server.DBCodePage, QStringLiteral("950"));
  EXPECT_EQ(server.DBConvertMode, 1);
  EXPECT_FALSE(server.SupportCallBack) << "ON is not a true word";
  EXPECT_EQ(server.DBKind, 1) << "oracle in lower case";
  const Variant& s = server.DBSettings;
  ASSERT_EQ(VarArrayDimCount(s), 2);
  // Four rows and eight columns: main database, temporary database, control settings and EDI.
  EXPECT_EQ(VarArrayHighBound(s, 1), 3);
  EXPECT_EQ(VarArrayHighBound(s, 2), 7);
  EXPECT_EQ(Row(s, 0),
            QStringList({"Pellar", "erp", "Secret#1", "oracle", "ERPDB", "dbhost", "300", "16"}));
  EXPECT_EQ(Row(s, 1),
            QStringList({"Scratch", "tmp", "", "SQLITE", "scratch.db", "SQLite3", "30", "-5"}));
  EXPECT_EQ(Row(s, 2), QStringList({"ctl-host", "311", "1024", "Chinese_PRC_BIN", "", "", "", ""}));
  // The main password is decoded, but the EDI password is kept exactly as stored.
  EXPECT_EQ(Row(s, 3), QStringList({"EDI", "edi", "3a5b0e028385e673", "", "", "", "", ""}))
      << "the EDI password is kept as stored";
  // These port and size cells must be integers, and an absent cell stays an empty variant.
  for (const auto& [row, column] : {std::pair{0, 6}, {0, 7}, {1, 6}, {2, 1}, {2, 2}})
    EXPECT_EQ(s.At(row, column).Type(), VarType::Integer) << row << "," << column;
  EXPECT_TRUE(s.At(2, 4).IsEmpty());
#if QM_FRAMEWORK_GENERATION >= 2
  // The expected address falls back to the main server's host when the fixture value is blank.
  EXPECT_EQ(server.SystemControlAddress, QStringLiteral("dbhost")) << "blank: the main server";
  EXPECT_EQ(server.OtherSystemControlAddress, QStringLiteral("ctl2"));
#endif
  EXPECT_EQ(server.WorkDLLPaths, QStringList({Root() + QStringLiteral("S_PKG/")}));
}

TEST_F(CorvaneIni, ServerWithoutFileTakesEveryDefault) {
  RegisterPlatform();
  const TCorvaneIniS server;
  const Variant& s = server.DBSettings;
  EXPECT_EQ(Row(s, 0), QStringList({"Pellar", "sa", "", "MSSQL", "", "", "300", "3000"}));
  EXPECT_EQ(Row(s, 1),
            QStringList({"PellarTemp", "sa", "", "PARADOX", "", "PostgreSQL", "300", "3000"}));
  EXPECT_EQ(Row(s, 2),
            QStringList({"", "211", "1024", "Chinese_Taiwan_Stroke_BIN", "", "", "", ""}));
  EXPECT_EQ(Row(s, 3), QStringList({"EDIDATA", "sa", "", "", "", "", "", ""}));
  EXPECT_EQ(server.DBKind, 0);
#if QM_FRAMEWORK_GENERATION >= 2
  EXPECT_TRUE(server.SystemControlAddress.isEmpty());
#endif
  // The list already holds an entry, and GetWorkDLLPaths must replace its contents rather than
  // append to them.
  QStringList list{QStringLiteral("left over")};
  server.GetWorkDLLPaths(list);
  EXPECT_EQ(list, QStringList({Root() + QStringLiteral("S_PKG/")}));
}

TEST_F(CorvaneIni, DBKindNamesOracleAndDb2Only) {
  const struct {
    const char* type;
    int kind;
  } cases[] = {{"ORACLE", 1}, {"Oracle", 1}, {"db2", 2}, {"MSSQL", 0}, {"ORACLE8", 0}, {"", 0}};
  RegisterPlatform();
  for (const auto& c : cases) {
    WriteIni(QStringLiteral("CorvaneS.ini"),
             QByteArray("[DBE Setting]\nMainDBType=") + c.type + "\n");
    EXPECT_EQ(TCorvaneIniS().DBKind, c.kind) << c.type;
  }
}

TEST_F(CorvaneIni, UndecodablePasswordIsMarkedAndReadingGoesOn) {
  RegisterPlatform();
  // The value under XXXXXX lands in the password column, column 2. Because it contains 'z', it
  // cannot be decoded and becomes "QM_Say_Password_Error", while MainDBName after it is still read
  // into column 4.
  WriteIni(QStringLiteral("CorvaneS.ini"),
           "[DBE Setting]\nXXXXXX=a9596czz2bd14631\nMainDBName=after\n");
  const TCorvaneIniS server;
  EXPECT_EQ(VarToStr(server.DBSettings.At(0, 2)), QStringLiteral("QM_Say_Password_Error"));
  EXPECT_EQ(VarToStr(server.DBSettings.At(0, 4)), QStringLiteral("after"));
}

TEST(ResolveWorkPath, LeavesDrivesAndSharesAndPutsTheRestBelowThePlatform) {
  const struct {
    const char* path;
    const char* folder;
    const char* expected;
  } cases[] = {
      {"D:\\Pkg\\", "C:\\Corvane\\", "/Pkg/"},
      {"\\Pkg2\\", "C:\\Corvane\\", "/Corvane/Pkg2/"},
      {"Pkg3\\", "C:\\Corvane\\", "/Corvane/Pkg3/"},
      {"\\", "C:\\Corvane\\", "/Corvane/"},
      {"Pkg\\Sub\\", "/opt/corvane/", "/opt/corvane/Pkg/Sub/"},
      {"\\\\server\\share\\pkg\\", "/opt/corvane/", "//server/share/pkg/"},
      {"/srv/pkg/", "/opt/corvane/", "/srv/pkg/"},
      {"pkg/", "/opt/corvane", "/opt/corvane/pkg/"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ResolveWorkPath(QString::fromLatin1(c.path), QString::fromLatin1(c.folder)),
              QString::fromLatin1(c.expected))
        << c.path << " in " << c.folder;
}

TEST(SQLSa, DecodesStoredPasswords) {
  const test::ScopedEnv codePage("QMX_ANSI_CODEPAGE", QStringLiteral("936"));
  const struct {
    const char* name;
    const char* stored;
    QString plain;
  } cases[] = {
      {"lower-case hex", "a996ce7a2131261d", QStringLiteral("Secret#1")},
      {"upper-case hex", "A9146431669F510D", QStringLiteral("Secret#1")},
      {"odd length ignores the last character", "a958478b37f82b654", QStringLiteral("Secret#1")},
      {"the empty-password marker",
       "2195ebd44389be43b4d54d672325f06a3dd76866c315e071b0540d46733de044bc5b2f47", QString()},
      {"empty text", "", QString()},
      {"one character", "a", QString()},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DecodeSQLSa(QString::fromLatin1(c.stored)), c.plain) << c.name;
}

TEST(SQLSa, EncodingRotatesEachCharacterAndRoundTrips) {
  const test::ScopedEnv codePage("QMX_ANSI_CODEPAGE", QStringLiteral("936"));
  // Each character becomes two lowercase hex digits, so 8 characters give 16 digits and 11 give
  // 22. An empty password encodes to the marker, and every plain text, including Chinese under
  // code page 936, must round-trip.
  EXPECT_EQ(EncodeSQLSa(QStringLiteral("Secret#1")), QStringLiteral("a996ce7a2131261d"));
  EXPECT_EQ(EncodeSQLSa(QStringLiteral("DecodeSQLSa")), QStringLiteral("22596cf62395a65126d42c"));
  EXPECT_EQ(EncodeSQLSa(QString()).left(8), QStringLiteral("2195ebd4")) << "the marker";
  for (const QString& plain : {QStringLiteral("x"), QStringLiteral("sixteen chars!!!"),
                               QStringLiteral("密码 p@ss"), QStringLiteral(" ")})
    EXPECT_EQ(DecodeSQLSa(EncodeSQLSa(plain)), plain) << plain.toStdString();
}

TEST(SQLSa, UndecodableTextIsReportedWithoutTheText) {
  QTemporaryDir dir;
  const test::ScopedRegistry registry(RegistryText({{"ClientPath", dir.path()}}));
  const QString stored = QStringLiteral("a9596czz2bd14631");
  EXPECT_EQ(DecodeSQLSa(stored), QStringLiteral("QM_Say_Password_Error"));
  EXPECT_EQ(DecodeSQLSa(QStringLiteral("zz")), QStringLiteral("QM_Say_Password_Error"));
  const QStringList logs = QDir(dir.filePath(QStringLiteral("Log")))
                               .entryList({QStringLiteral("Alert_VUVEDUvuredizu_*.log")});
  ASSERT_EQ(logs.size(), 1);
  QFile file(dir.filePath(QStringLiteral("Log/")) + logs.first());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString log = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(log.contains(QStringLiteral(" on 22596cf62395a65126d42c ")));
  EXPECT_TRUE(log.contains(QStringLiteral("Programer Message: 解析 Sa 时发生错误!")));
  EXPECT_TRUE(log.contains(QStringLiteral("Exception is EConvertError")));
  EXPECT_FALSE(log.contains(QStringLiteral("a9596c"))) << "no part of a stored password";
}

}  // namespace
}  // namespace qm
