/*
 * Tests the reader that RegistryFile::Load builds from a .reg text file and that ReadString and
 * KeyExists then query by hive, key and value name. The fixture writes one sample file full of
 * hand-written and exported quirks to a temporary directory and loads it afresh for each test. The
 * standalone tests write their own small files to cover how the encoding is chosen, a missing or
 * unreadable path, and the path taken from configuration on each Load. Each query is
 * case-insensitive and may name a hive in full or abbreviated.
 */
#include "platform/Registry.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace qm {
namespace {

// A file as people write them by hand and as the registry editor exports them: CR LF line
// ends, a byte-order mark, comments, odd spacing, several hives, deletions and continued hex.
QByteArray SampleFile() {
  // Each line feeds one row of ReadsValuesAsWritten. A trailing backslash continues a hex value on
  // the next line, "=-" deletes a value written above it, and a leading minus in brackets deletes
  // a key with its subkeys.
  return QByteArray(
             "\xEF\xBB\xBF"
             "REGEDIT4\r\n"
             "\"Orphan\"=\"before any key\"\r\n"
             "; the platform installation\r\n"
             "\r\n"
             "[HKEY_LOCAL_MACHINE\\Software\\QMX\\Corvane]\r\n"
             "\"ClientPath\"=\"C:\\\\QMX\\\\Client\\\\\"\r\n"
             "  \"ProfileType\"  =   \"1\"  \r\n"
             "\"Quoted\"=\"say \\\"hi\\\"\"\r\n"
             "\"HandWritten\"=\"C:\\QMX\"\r\n"
             "@=\"the default\"\r\n"
             "\"Count\"=dword:0000000a\r\n"
             "\"Big\"=DWORD:FFFFFFFF\r\n"
             "\"BadDword\"=dword:xyz\r\n"
             "\"Blob\"=hex:01,02,\\\r\n"
             "    03,04\r\n"
             "\"Expand\"=hex(2):25,00,\\\r\n"
             "  00,00\r\n"
             "\"AfterBlob\"=\"still read\"\r\n"
             "\"Unterminated\"=\"no closing quote\r\n"
             "\"NoEquals\" \"x\"\r\n"
             "\"Gone\"=\"soon\"\r\n"
             "\"Gone\"=-\r\n"
             "[ HKEY_CURRENT_USER\\Software\\QMX ]\r\n"
             "\"User\"=\"alice\"\r\n"
             "[HKEY_CLASSES_ROOT\\Test.Object]\r\n"
             "\"Library\"=\"QmTestLib.dll\"\r\n"
             "[HKEY_LOCAL_MACHINE\\Software\\Old]\r\n"
             "\"Value\"=\"old\"\r\n"
             "[HKEY_LOCAL_MACHINE\\Software\\Old\\Sub]\r\n"
             "\"Value\"=\"old sub\"\r\n"
             "[-HKEY_LOCAL_MACHINE\\Software\\Old]\r\n"
             "\"Ignored\"=\"after a deleted key\"\r\n"
             "[HKLM\\Software\\Abbreviated]\r\n"
             "\"Short\"=\"yes\"\r\n"
             "[broken\r\n"
             "\"AfterBroken\"=\"no key\"\r\n");
}

// dir_ is declared first, so it is built before SetUp writes into it and destroyed after registry_
// and path_.
class RegistryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // WriteFile's result is the file path that Load then reads.
    path_ = test::WriteFile(dir_.filePath(QStringLiteral("sample.reg")), SampleFile());
    registry_ = RegistryFile::Load(path_);
  }
  // A missing value comes back as nullopt rather than an empty string, so "absent" and "empty"
  // stay apart.
  std::optional<QString> Read(const QString& hive, const QString& key, const QString& name) {
    return registry_.ReadString(hive, key, name);
  }

  QTemporaryDir dir_;
  QString path_;
  RegistryFile registry_;
};

// A looked-up value as readable text for failure messages.
std::string Shown(const std::optional<QString>& value) {
  return value ? '"' + value->toStdString() + '"' : std::string("<none>");
}

// One row holds a label for failure messages, the query as hive, key and value name, and the
// expected text or nullopt.
struct ValueCase {
  const char* name;
  QString hive;
  QString key;
  QString value;
  std::optional<QString> expected;
};

TEST_F(RegistryFileTest, ReadsValuesAsWritten) {
  const QString corvane = QStringLiteral("Software\\QMX\\Corvane");
  // Worked values: dword:0000000a is hex and reads back as decimal "10", and FFFFFFFF reads as
  // unsigned 4294967295 rather than -1. Hex data keeps its type prefix, with the continuation
  // backslash and line break taken out.
  const ValueCase cases[] = {
      {"escaped backslashes", kHKeyLocalMachine, corvane, "ClientPath", "C:\\QMX\\Client\\"},
      {"spaces around the equals sign", kHKeyLocalMachine, corvane, "ProfileType", "1"},
      {"escaped quotes", kHKeyLocalMachine, corvane, "Quoted", "say \"hi\""},
      {"unescaped backslash kept", kHKeyLocalMachine, corvane, "HandWritten", "C:\\QMX"},
      {"default value by empty name", kHKeyLocalMachine, corvane, "", "the default"},
      {"default value by @", kHKeyLocalMachine, corvane, "@", "the default"},
      {"dword as decimal", kHKeyLocalMachine, corvane, "Count", "10"},
      {"dword upper case, unsigned", kHKeyLocalMachine, corvane, "Big", "4294967295"},
      {"malformed dword skipped", kHKeyLocalMachine, corvane, "BadDword", std::nullopt},
      {"continued hex kept raw", kHKeyLocalMachine, corvane, "Blob", "hex:01,02,03,04"},
      {"typed hex kept raw", kHKeyLocalMachine, corvane, "Expand", "hex(2):25,00,00,00"},
      {"line after continued hex", kHKeyLocalMachine, corvane, "AfterBlob", "still read"},
      {"unterminated string skipped", kHKeyLocalMachine, corvane, "Unterminated", std::nullopt},
      {"line without equals skipped", kHKeyLocalMachine, corvane, "NoEquals", std::nullopt},
      {"deleted value", kHKeyLocalMachine, corvane, "Gone", std::nullopt},
      {"key and name in any case", "hkey_local_machine", "SOFTWARE\\qmx\\CORVANE",
       "clientpath", "C:\\QMX\\Client\\"},
      {"spaces inside brackets", kHKeyCurrentUser, "Software\\QMX", "User", "alice"},
      {"another hive, same key", kHKeyLocalMachine, "Software\\QMX", "User", std::nullopt},
      {"classes root", kHKeyClassesRoot, "Test.Object", "Library", "QmTestLib.dll"},
      {"abbreviated hive in the file", kHKeyLocalMachine, "Software\\Abbreviated", "Short",
       "yes"},
      {"abbreviated hive in the query", "HKLM", "Software\\QMX\\Corvane", "Count", "10"},
      {"extra backslashes in the query", kHKeyLocalMachine, "\\Software\\\\QMX\\Corvane\\",
       "Count", "10"},
      {"value before any key ignored", kHKeyLocalMachine, "", "Orphan", std::nullopt},
      {"deleted key", kHKeyLocalMachine, "Software\\Old", "Value", std::nullopt},
      {"subkey of a deleted key", kHKeyLocalMachine, "Software\\Old\\Sub", "Value",
       std::nullopt},
      {"value after a deleted key", kHKeyLocalMachine, "Software\\Old", "Ignored", std::nullopt},
      {"value after a broken key line", kHKeyLocalMachine, "Software\\Abbreviated",
       "AfterBroken", std::nullopt},
      {"missing value", kHKeyLocalMachine, corvane, "ServerPath", std::nullopt},
  };
  // Both sides go through Shown, so a failure prints the row label and readable text instead of
  // optional internals.
  for (const ValueCase& c : cases)
    EXPECT_EQ(Shown(Read(c.hive, c.key, c.value)), Shown(c.expected)) << c.name;
}

TEST_F(RegistryFileTest, KnowsWhichKeysExist) {
  // Key names match in any case, and a parent of a written key counts as existing even with no
  // line of its own.
  EXPECT_TRUE(registry_.KeyExists(kHKeyLocalMachine, QStringLiteral("software\\qmx\\corvane")));
  EXPECT_TRUE(registry_.KeyExists(kHKeyLocalMachine, QStringLiteral("Software\\QMX")))
      << "a parent of a written key exists";
  EXPECT_FALSE(registry_.KeyExists(kHKeyLocalMachine, QStringLiteral("Software\\Old")));
  EXPECT_FALSE(registry_.KeyExists(kHKeyLocalMachine, QStringLiteral("Software\\Old\\Sub")));
  EXPECT_FALSE(registry_.KeyExists(kHKeyLocalMachine, QStringLiteral("Software\\QM")))
      << "a prefix of a key name is not its parent";
  // The same path under another hive is a different key.
  EXPECT_FALSE(registry_.KeyExists(kHKeyClassesRoot, QStringLiteral("Software\\QMX")));
}

TEST(RegistryFile, MissingOrUnreadableFileIsEmpty) {
  QTemporaryDir dir;
  // A path that does not exist and a path that is a directory both load as an empty registry
  // rather than throwing.
  for (const QString& path : {dir.filePath(QStringLiteral("none.reg")), dir.path()}) {
    const RegistryFile registry = RegistryFile::Load(path);
    EXPECT_FALSE(registry.KeyExists(kHKeyLocalMachine, QStringLiteral("Software")))
        << path.toStdString();
  }
}

TEST(RegistryFile, ReadsVersionFiveFilesInUtf16) {
  const QString text = QStringLiteral(
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\QMX\\Corvane]\r\n\"ServerPath\"=\"D:\\\\服务\\\\\"\r\n");
  // The host's UTF-16 code units follow the byte-order mark; size() * 2 because each code unit is
  // two bytes.
  QByteArray bytes("\xFF\xFE");
  bytes += QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  QTemporaryDir dir;
  const RegistryFile registry =
      RegistryFile::Load(test::WriteFile(dir.filePath(QStringLiteral("v5.reg")), bytes));
  EXPECT_EQ(registry.ReadString(kHKeyLocalMachine, QStringLiteral("Software\\QMX\\Corvane"),
                                QStringLiteral("ServerPath")),
            QStringLiteral("D:\\服务\\"));
}

TEST(RegistryFile, ReadsRegedit4FilesInTheAnsiCodePage) {
  const test::ScopedEnv codePage("QMX_ANSI_CODEPAGE", QStringLiteral("936"));
  QTemporaryDir dir;
  const RegistryFile registry = RegistryFile::Load(
      test::WriteFile(dir.filePath(QStringLiteral("gbk.reg")),
                      "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\QMX\\Corvane]\r\n"
                      "\"ClientPath\"=\"D:\\\\\xB7\xFE\xCE\xF1\\\\\"\r\n"));  // 服务 in GBK
  EXPECT_EQ(registry.ReadString(kHKeyLocalMachine, QStringLiteral("Software\\QMX\\Corvane"),
                                QStringLiteral("ClientPath")),
            QStringLiteral("D:\\服务\\"));
}

TEST(RegistryFile, LoadsFromTheConfiguredPathEachTime) {
  // Load with no argument reads from RegistryFilePath, which here is the file ScopedRegistry
  // wrote.
  test::ScopedRegistry scoped(QStringLiteral("REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"V\"=\"1\"\n"));
  EXPECT_EQ(RegistryFilePath(), scoped.Path());
  EXPECT_EQ(RegistryFile::Load().ReadString(kHKeyCurrentUser, QStringLiteral("A"),
                                            QStringLiteral("V")),
            QStringLiteral("1"));
  // Rewriting the file changes what the next Load returns, so nothing read earlier is cached
  // between calls.
  test::WriteFile(scoped.Path(), "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"V\"=\"2\"\n");
  EXPECT_EQ(RegistryFile::Load().ReadString(kHKeyCurrentUser, QStringLiteral("A"),
                                            QStringLiteral("V")),
            QStringLiteral("2"));
}

TEST(RegistryFile, DefaultPathWhenNotConfigured) {
  // With QMX_REGISTRY empty, the path falls back to the fixed default.
  test::ScopedEnv unset("QMX_REGISTRY", QString());
  EXPECT_EQ(RegistryFilePath(), QStringLiteral("/etc/qmx/registry.reg"));
}

}  // namespace
}  // namespace qm
