/*
 * Tests the platform layer that maps Windows-style values onto this system: NativePath turns
 * drive, backslash and share forms into native paths, LibraryCandidates lists the files a library
 * name may resolve to, and Library loads one, finds symbols and unloads unless pinned. Further
 * tests check the module and folder names, user and computer names, and ShellOpen, driven against
 * a script placed first on PATH that records its arguments. The library tests rely on the test
 * library at QM_TEST_LIB_PATH and on Qmlanguage.so in the module folder.
 */
#include "platform/System.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>

namespace qm {
namespace {

struct PathCase {
  const char* name;
  QString value;
  QString expected;
};

// A drive letter with its colon is dropped even without a following separator, backslashes become
// slashes, a leading double backslash stays double, and a colon anywhere but after a first letter
// is left alone.
TEST(NativePath, TurnsWindowsValuesIntoNativePaths) {
  const PathCase cases[] = {
      {"drive root with trailing separator", "C:\\QMX\\", "/QMX/"},
      {"drive folder", "D:\\QMX\\Bin\\EXGR05S.DLL", "/QMX/Bin/EXGR05S.DLL"},
      {"lower-case drive", "c:\\qmx", "/qmx"},
      {"drive with forward slashes", "C:/QMX/Log/", "/QMX/Log/"},
      {"drive alone", "C:", "/"},
      {"drive-relative", "C:QMX\\", "/QMX/"},
      {"network share", "\\\\server\\share\\x", "//server/share/x"},
      {"relative folder", "relative\\dir", "relative/dir"},
      {"leading backslash", "\\Log", "/Log"},
      {"native absolute", "/opt/qmx/Client/", "/opt/qmx/Client/"},
      {"native relative", "Profile/alice/", "Profile/alice/"},
      {"colon later in a native path", "/srv/a:b", "/srv/a:b"},
      {"empty", "", ""},
  };
  for (const PathCase& c : cases)
    EXPECT_EQ(NativePath(c.value).toStdString(), c.expected.toStdString()) << c.name;
}

struct CandidateCase {
  const char* name;
  QString library;
  QStringList expected;  // "@" stands for the module folder
};

// A .dll extension in any case becomes .so, and each name is tried as is and with a lib prefix,
// first in the module folder and then bare for the system search; a native name is tried only as
// written, a name with a folder only in that folder, and an empty name gives nothing.
TEST(LibraryCandidates, LooksBesideTheModuleThenOnTheSearchPath) {
  const QString here = ModuleFolder();
  const CandidateCase cases[] = {
      {"dll name", "Qmlanguage.dll",
       {"@Qmlanguage.so", "@libQmlanguage.so", "Qmlanguage.so", "libQmlanguage.so"}},
      {"upper-case extension", "EXGR05S.DLL",
       {"@EXGR05S.so", "@libEXGR05S.so", "EXGR05S.so", "libEXGR05S.so"}},
      {"native name as written", "libz.so.1", {"@libz.so.1", "libz.so.1"}},
      {"native folder", "/opt/qmx/Name.dll", {"/opt/qmx/Name.so", "/opt/qmx/libName.so"}},
      {"windows folder", "C:\\QMX\\S_PKG\\EXGR05S.DLL",
       {"/QMX/S_PKG/EXGR05S.so", "/QMX/S_PKG/libEXGR05S.so"}},
      {"empty", "", {}},
  };
  for (const CandidateCase& c : cases) {
    QStringList expected = c.expected;
    expected.replaceInStrings(QStringLiteral("@"), here);
    EXPECT_EQ(LibraryCandidates(c.library).join(QLatin1Char(' ')).toStdString(),
              expected.join(QLatin1Char(' ')).toStdString())
        << c.name;
  }
}

// RTLD_NOLOAD returns a handle only for a library already in the process and never loads one; the
// reference it adds is dropped at once.
bool IsLoaded(const QString& path) {
  void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

using AnswerFunction = int (*)();

// A bare .dll name must resolve to the test library beside the module; its export returns 42 and
// an unknown symbol gives null.
TEST(Library, FindsADllNameBesideTheModule) {
  QString error;
  const std::unique_ptr<Library> lib = Library::Load(QStringLiteral("QmTestLib.dll"), &error);
  ASSERT_TRUE(lib) << error.toStdString();
  EXPECT_EQ(QFileInfo(lib->Path()).canonicalFilePath(),
            QFileInfo(QStringLiteral(QM_TEST_LIB_PATH)).canonicalFilePath());
  auto answer = reinterpret_cast<AnswerFunction>(lib->Symbol("QmTestLibAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(lib->Symbol("NoSuchExport"), nullptr);
}

TEST(Library, FindsALibPrefixedFileInAWindowsStyleFolder) {
  QTemporaryDir dir;
  const QString copy = dir.filePath(QStringLiteral("libCopied.so"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(QM_TEST_LIB_PATH), copy));
  // The folder is written with backslashes and an upper-case .DLL name, so loading must pass
  // through both path conversion and the lib-prefixed candidate.
  const QString windowsName =
      QString(dir.path()).replace(QLatin1Char('/'), QLatin1Char('\\')) + "\\Copied.DLL";
  QString error;
  const std::unique_ptr<Library> lib = Library::Load(windowsName, &error);
  ASSERT_TRUE(lib) << error.toStdString();
  EXPECT_EQ(lib->Path(), copy);
  EXPECT_NE(lib->Symbol("CreateTestObject"), nullptr);
}

// Copies under fresh names give two separate loads; the unpinned one is gone after reset, while
// the pinned one stays in the process after its Library is destroyed.
TEST(Library, UnloadsOnDestructionUnlessPinned) {
  QTemporaryDir dir;
  const QString unpinned = dir.filePath(QStringLiteral("Unpinned.so"));
  const QString pinned = dir.filePath(QStringLiteral("Pinned.so"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(QM_TEST_LIB_PATH), unpinned));
  ASSERT_TRUE(QFile::copy(QStringLiteral(QM_TEST_LIB_PATH), pinned));
  Library::Load(unpinned).reset();
  EXPECT_FALSE(IsLoaded(unpinned));
  std::unique_ptr<Library> lib = Library::Load(pinned);
  ASSERT_TRUE(lib);
  lib->Pin();
  lib.reset();
  EXPECT_TRUE(IsLoaded(pinned));
}

TEST(Library, UsesTheSystemSearchForBareNames) {
  const std::unique_ptr<Library> lib = Library::Load(QStringLiteral("libc.so.6"));
  ASSERT_TRUE(lib);
  EXPECT_NE(lib->Symbol("getpid"), nullptr);
}

// The reason must name what failed; the last call passes no error string and must still return
// null.
TEST(Library, FailureGivesNullAndTheReason) {
  QTemporaryDir dir;
  const QString notElf =
      test::WriteFile(dir.filePath(QStringLiteral("NotALibrary.so")), "plain text");
  struct FailureCase {
    const char* name;
    QString library;
    QString reasonMentions;
  };
  const FailureCase cases[] = {
      {"unknown name", "NoSuchQmLibrary.dll", "NoSuchQmLibrary"},
      {"missing folder", "/nonexistent/qm/Missing.dll", "Missing.dll"},
      {"file that is no library", notElf, "NotALibrary.so"},
  };
  for (const FailureCase& c : cases) {
    QString error;
    EXPECT_FALSE(Library::Load(c.library, &error)) << c.name;
    EXPECT_TRUE(error.contains(c.reasonMentions)) << c.name << ": " << error.toStdString();
  }
  EXPECT_FALSE(Library::Load(QStringLiteral("NoSuchQmLibrary.dll"))) << "no error wanted";
}

// Functions of the test program map to its executable, the module folder ends in a slash, and the
// temp folder exists and ends in exactly one slash.
TEST(SystemPaths, NameTheRunningProgramAndItsFolders) {
  const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  EXPECT_EQ(QFileInfo(ModuleFileName(reinterpret_cast<const void*>(&IsLoaded)))
                .canonicalFilePath(),
            program)
      << "a function of the test program";
  EXPECT_EQ(QFileInfo(ModuleFileName(reinterpret_cast<const void*>(&ModuleFolder))).path() + "/",
            ModuleFolder());
  EXPECT_TRUE(QFileInfo::exists(ModuleFolder() + "Qmlanguage.so"))
      << "the peers are installed beside the module";
  EXPECT_EQ(ProgramFolder(), QFileInfo(program).absolutePath() + QLatin1Char('/'));
  EXPECT_TRUE(TempFolder().endsWith(QLatin1Char('/')));
  EXPECT_FALSE(TempFolder().endsWith(QLatin1String("//")));
  EXPECT_TRUE(QFileInfo(TempFolder()).isDir());
}

TEST(SystemNames, UserAndComputerAreNamed) {
  EXPECT_FALSE(CurrentUserName().isEmpty());
  EXPECT_FALSE(ComputerName().isEmpty());
}

// A stand-in for xdg-open that writes its argument count and arguments, one per line.
QString FakeOpener(const QTemporaryDir& dir, const QString& record) {
  const QString script = dir.filePath(QStringLiteral("bin/xdg-open"));
  // The record is written under a temporary name and then moved, so WaitForFile never reads a
  // half-written file.
  test::WriteFile(script, QStringLiteral("#!/bin/sh\n"
                                         "printf '%s\\n' \"$#\" \"$@\" > '%1.tmp'\n"
                                         "mv '%1.tmp' '%1'\n")
                              .arg(record)
                              .toUtf8());
  QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // Returns the script's folder, for placing first on PATH.
  return QFileInfo(script).absolutePath();
}

// Gives an empty string after ten seconds without the file, or when it cannot be opened.
QString WaitForFile(const QString& path) {
  if (!QTest::qWaitFor([&] { return QFileInfo::exists(path); }, 10000)) return QString();
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The first recorded line is the argument count, so 1 proves the target arrived as a single
// argument that no shell split or ran; a target starting with a dash arrives with ./ in front so
// it cannot be read as an option, and the final check finds no file made by the touch in the first
// target.
TEST(ShellOpen, PassesTheTargetAsOneArgumentWithoutAShell) {
  QTemporaryDir dir;
  const struct {
    const char* name;
    QString target;
    QString received;
  } cases[] = {
      {"shell metacharacters", "a b; touch pwned && echo $(id) `id` | cat > x 'q' \"z\" *",
       "a b; touch pwned && echo $(id) `id` | cat > x 'q' \"z\" *"},
      {"url", "http://127.0.0.1:8080/Server/ReportView.aspx?a=1&b=2",
       "http://127.0.0.1:8080/Server/ReportView.aspx?a=1&b=2"},
      {"leading dash is no option", "--version", "./--version"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case gets its own record file, so a record left by an earlier case cannot satisfy the
    // wait.
    const QString record = dir.filePath(QStringLiteral("argv%1.txt").arg(++n));
    const test::ScopedEnv path("PATH", FakeOpener(dir, record) + QLatin1Char(':') +
                                           qEnvironmentVariable("PATH"));
    ASSERT_TRUE(ShellOpen(c.target)) << c.name;
    EXPECT_EQ(WaitForFile(record).toStdString(), ("1\n" + c.received + "\n").toStdString())
        << c.name;
  }
  EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("pwned"))));
}

// With PATH holding only an empty folder no opener is found, and ShellOpen reports false.
TEST(ShellOpen, FailsWhenNoOpenerCanBeStarted) {
  QTemporaryDir empty;
  const test::ScopedEnv path("PATH", empty.path());
  EXPECT_FALSE(ShellOpen(QStringLiteral("/tmp/report.html")));
}

}  // namespace
}  // namespace qm
