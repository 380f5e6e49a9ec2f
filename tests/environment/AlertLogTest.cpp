/*
 * Tests the alert-log writers: how a file name carries its date period, how each line is stamped
 * with the locale's separators, and which root a log goes under. That root is the client path,
 * then the server path, then the program folder, or the temporary folder for generator reports.
 * The tests also check that failures answer false, how exception reports are laid out, and that
 * appends from concurrent processes stay whole. Each fixture test gets a fresh temporary folder
 * and points the registry at it through test::ScopedRegistry. Messages reads the written file back
 * and strips the stamps, so only message text is compared. The concurrency test starts this same
 * binary again as writer processes that run a disabled test.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <memory>
#include <stdexcept>
#include <vector>

#include "environment/AlertLog.h"
#include "platform/Locale.h"
#include "platform/System.h"
#include "platform/Variant.h"
#include "tests/support/TestSupport.h"

namespace qm {
namespace {

// Builds a REGEDIT4 text with one value under the Corvane key. The native folder becomes a
// Windows-style path whose backslashes are doubled, as the .reg format escapes them. For example,
// "/tmp/x" is written as C:\\tmp\\x in the text, and the tests expect the writers to resolve it
// back to "/tmp/x".
QString RegistryWith(const char* name, const QString& folder) {
  QString value = QStringLiteral("C:") + QString(folder).replace(QLatin1Char('/'), "\\\\");
  return QStringLiteral(
             "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\QMX\\Corvane]\r\n"
             "\"%1\"=\"%2\"\r\n")
      .arg(QLatin1String(name), value);
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  // An unreadable or missing file gives an empty array, which Messages turns into an empty list
  // rather than failing here.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The physical lines of a log (CR LF ends), each without its "[stamp] " prefix.
QStringList Messages(const QString& path) {
  // Static so the pattern is built once. It removes only a leading bracketed stamp and one space,
  // so a message that itself contains brackets later on is left intact.
  static const QRegularExpression stamp(QStringLiteral("^\\[[^\\]]*\\] "));
  QStringList lines = QString::fromUtf8(ReadAll(path)).split(QStringLiteral("\r\n"));
  // The final CR LF leaves one empty element after the split, and dropping it keeps the count
  // equal to the number of lines written. A CR LF inside a message still yields two elements.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  for (QString& line : lines) line.remove(stamp);
  return lines;
}

// Settings of this process changed for one test.
class ScopedFormats {
 public:
  // Copies the process-wide format settings on construction and writes them back on destruction,
  // so separator and format changes cannot reach later tests.
  ScopedFormats() : saved_(Formats()) {}
  ~ScopedFormats() { Formats() = saved_; }

 private:
  FormatSettings saved_;
};

// Each moment is one millisecond before midnight, so a stamp taken from the wrong day would show.
// The period letter is matched by case: only "M" and "Y" shorten the stamp, and "W", "m" and ""
// all give a daily stamp. A log name containing a dot gets no ".log" added, and the stamp is
// appended after the whole name.
TEST(AlertLogFileName, StampsThePeriodAndKeepsAnExtensionOfTheName) {
  const struct {
    const char* name;
    const char* logName;
    const char* period;
    int year, month, day;
    const char* file;
  } cases[] = {
      {"daily", "libstrs", "D", 2024, 1, 31, "Alert_libstrs_20240131.log"},
      {"name with a dot", "trace.txt", "D", 2024, 1, 31, "Alert_trace.txt_20240131"},
      {"month, January", "x", "M", 2024, 1, 31, "Alert_x_202401.log"},
      {"month, February", "x", "M", 2024, 2, 1, "Alert_x_202402.log"},
      {"year", "x", "Y", 2024, 2, 1, "Alert_x_2024.log"},
      {"week is daily", "x", "W", 2024, 2, 1, "Alert_x_20240201.log"},
      {"no period is daily", "x", "", 2024, 2, 1, "Alert_x_20240201.log"},
      {"lower-case m is daily", "x", "m", 2024, 2, 1, "Alert_x_20240201.log"},
  };
  for (const auto& c : cases) {
    const double moment = EncodeDate(c.year, c.month, c.day) + EncodeTime(23, 59, 59, 999);
    EXPECT_EQ(AlertLogFileName(QStringLiteral("/r/Log/"), QString::fromLatin1(c.logName),
                               QString::fromLatin1(c.period), moment),
              QStringLiteral("/r/Log/") + QLatin1String(c.file))
        << c.name;
  }
  // The folder is given without a trailing separator here, and the expected name shows that one is
  // added.
  EXPECT_EQ(GeneratorAlertFileName(QStringLiteral("/r/Log"), EncodeDate(2024, 1, 31)),
            QStringLiteral("/r/Log/Alert_VUVEDUvuredizu_20240131.log"));
}

TEST(AlertLogLine, StampsWithTheLocaleSeparators) {
  const ScopedFormats restore;
  // 09:05:07.042 makes every field need a leading zero and the milliseconds need three digits.
  const double moment = EncodeDate(2024, 1, 31) + EncodeTime(9, 5, 7, 42);
  EXPECT_EQ(AlertLogLine(moment, QStringLiteral("m")),
            QStringLiteral("[2024/01/31 09:05:07:042] m"));
  // Only the separators change, not the field order. AlertLogLine therefore keeps a fixed
  // year/month/day layout but takes the locale's separators, including the one before the
  // milliseconds.
  Formats().DateSeparator = QLatin1Char('-');
  Formats().TimeSeparator = QLatin1Char('.');
  EXPECT_EQ(AlertLogLine(moment, QStringLiteral("m")),
            QStringLiteral("[2024-01-31 09.05.07.042] m"));
  // Unlike AlertLogLine, GeneratorAlertLine follows ShortDateFormat and LongTimeFormat, and at
  // exactly midnight it omits the time part.
  Formats().ShortDateFormat = QStringLiteral("dd/mm/yyyy");
  Formats().LongTimeFormat = QStringLiteral("hh:nn");
  EXPECT_EQ(GeneratorAlertLine(moment, QStringLiteral("g")),
            QStringLiteral("[31-01-2024 09.05] g"));
  EXPECT_EQ(GeneratorAlertLine(EncodeDate(2024, 1, 31), QStringLiteral("g")),
            QStringLiteral("[31-01-2024] g"))
      << "no time at midnight";
}

// A platform installation in a temporary folder.
class AlertLogFolder : public ::testing::Test {
 protected:
  QString LogFolder() const { return dir_.filePath(QStringLiteral("Log")); }
  // The file written today (either side of midnight) of a log name.
  QString TodaysFile(const QString& logName, double before) const {
    // Now() is recorded before the write. If midnight passed in between, the file carries the next
    // day's stamp, so the earlier name is tried first and the later one is used only when the
    // earlier file does not exist.
    const QString early = AlertLogFileName(LogFolder(), logName, QStringLiteral("D"), before);
    return QFile::exists(early)
               ? early
               : AlertLogFileName(LogFolder(), logName, QStringLiteral("D"), Now());
  }
  QString TodaysGeneratorFile(const QString& folder, double before) const {
    const QString early = GeneratorAlertFileName(folder, before);
    return QFile::exists(early) ? early : GeneratorAlertFileName(folder, Now());
  }

  QTemporaryDir dir_;
};

TEST_F(AlertLogFolder, AppendsLinesToTheDailyFileBelowTheClientPath) {
  // The client path ends in a separator and names a subfolder that does not exist yet. The
  // expected file under Sub/Log shows that the writer creates missing folders.
  const test::ScopedRegistry registry(RegistryWith("ClientPath", dir_.path() + "/Sub/"));
  const double before = Now();
  EXPECT_TRUE(WriteAlertLog(QStringLiteral("libstrs"), QStringLiteral("first")));
  // Percent signs and printf-style specifiers must come out literally.
  EXPECT_TRUE(WriteAlertLog(QStringLiteral("libstrs"), QStringLiteral("100% sure %s %d")));
  EXPECT_TRUE(WriteAlertLog(QStringLiteral("libstrs"), QStringLiteral("two\r\nlines")));
  const QString file = AlertLogFileName(dir_.filePath(QStringLiteral("Sub/Log")),
                                        QStringLiteral("libstrs"), QStringLiteral("D"), before);
  EXPECT_EQ(Messages(file), QStringList({"first", "100% sure %s %d", "two", "lines"}));
  // The regular expression checks that the file starts with the default stamp layout, with
  // three-digit milliseconds after a colon.
  EXPECT_TRUE(QString::fromUtf8(ReadAll(file))
                  .contains(QRegularExpression(QStringLiteral(
                      "^\\[\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3}\\] first\\r\\n"))));
}

TEST_F(AlertLogFolder, RootFallsBackFromClientToServerToProgram) {
  // The log name carries the process id because the program folder is shared between runs, so
  // files from another run are not read back.
  const QString logName = QStringLiteral("fallback%1").arg(QCoreApplication::applicationPid());
  {
    const test::ScopedRegistry registry(RegistryWith("ServerPath", dir_.path()));
    // With only a server path registered, the root is that path, with no trailing separator.
    EXPECT_EQ(GetPlatformRoot(), dir_.path());
    const double before = Now();
    EXPECT_TRUE(WriteAlertLog(logName, QStringLiteral("server")));
    EXPECT_EQ(Messages(TodaysFile(logName, before)), QStringList({"server"}));
  }
  // A header-only registry text has no key, so the root is empty and the log falls back to the
  // program folder's Log subfolder.
  const test::ScopedRegistry none(QStringLiteral("REGEDIT4\r\n"));
  EXPECT_TRUE(GetPlatformRoot().isEmpty());
  const double before = Now();
  EXPECT_TRUE(WriteAlertLog(logName, QStringLiteral("program")));
  const QString programLog = ProgramFolder() + QStringLiteral("Log");
  QString file = AlertLogFileName(programLog, logName, QStringLiteral("D"), before);
  if (!QFile::exists(file))
    file = AlertLogFileName(programLog, logName, QStringLiteral("D"), Now());
  EXPECT_EQ(Messages(file), QStringList({"program"}));
  QFile::remove(file);
  // rmdir removes only an empty folder, so logs of other names are kept.
  QDir().rmdir(programLog);  // only when no other log is left there
}

TEST_F(AlertLogFolder, ProgramLogIgnoresThePlatformRoot) {
  const test::ScopedRegistry registry(RegistryWith("ClientPath", dir_.path()));
  const QString logName = QStringLiteral("program%1").arg(QCoreApplication::applicationPid());
  const double before = Now();
  EXPECT_TRUE(WriteProgramAlertLog(logName, QStringLiteral("update"), QStringLiteral("Y")));
  const QString file = AlertLogFileName(ProgramFolder() + QStringLiteral("Log"), logName,
                                        QStringLiteral("Y"), before);
  EXPECT_EQ(Messages(file), QStringList({"update"}));
  QFile::remove(file);
  QDir().rmdir(ProgramFolder() + QStringLiteral("Log"));
  EXPECT_FALSE(QDir(dir_.filePath(QStringLiteral("Log"))).exists());
}

TEST_F(AlertLogFolder, GeneratorLogFallsBackToTheTemporaryFolder) {
  // With no key and TMPDIR pointing at dir_, the root is the temporary folder with a trailing
  // separator, and generator reports go to its Log subfolder.
  const test::ScopedRegistry none(QStringLiteral("REGEDIT4\r\n"));
  const test::ScopedEnv temp("TMPDIR", dir_.path());
  EXPECT_EQ(GetPlatformRootOrTemp(), dir_.path() + QLatin1Char('/'));
  const double before = Now();
  EXPECT_TRUE(WriteGeneratorAlert(QStringLiteral("generated")));
  EXPECT_EQ(Messages(TodaysGeneratorFile(LogFolder(), before)), QStringList({"generated"}));
}

// When TMPDIR names a folder that does not exist, the expected root is "/Temp".
TEST_F(AlertLogFolder, GeneratorRootEndsAtTheTempFolderOfTheInstallation) {
  const test::ScopedRegistry none(QStringLiteral("REGEDIT4\r\n"));
  const struct {
    const char* name;
    QString tmpdir;
    QString root;
  } cases[] = {
      {"the system's temporary folder", dir_.path(), dir_.path() + QLatin1Char('/')},
      {"a temporary folder that does not exist", dir_.filePath(QStringLiteral("missing")),
       QStringLiteral("/Temp")},
  };
  for (const auto& c : cases) {
    const test::ScopedEnv temp("TMPDIR", c.tmpdir);
    EXPECT_EQ(GetPlatformRootOrTemp(), c.root) << c.name;
  }
}

TEST_F(AlertLogFolder, FailuresAnswerFalse) {
  // A file where the Log folder should be: the folder cannot be made.
  test::WriteFile(dir_.filePath(QStringLiteral("Blocked/Log")), "not a folder");
  const test::ScopedRegistry registry(RegistryWith("ClientPath", dir_.filePath("Blocked")));
  EXPECT_FALSE(WriteAlertLog(QStringLiteral("x"), QStringLiteral("m")));
  EXPECT_FALSE(WriteGeneratorAlert(QStringLiteral("m")));
  // No folder can be made here, and the report must still return without an exception escaping
  // into the test.
  ReportException(nullptr, QStringLiteral("place"), QStringLiteral("nothing raised"));
  const test::ScopedRegistry good(RegistryWith("ClientPath", dir_.path()));
  for (const char* name : {"../escape", "a/b", "a\\b", ".."})
    EXPECT_FALSE(WriteAlertLog(QString::fromLatin1(name), QStringLiteral("m"))) << name;
  EXPECT_FALSE(QFile::exists(dir_.filePath(QStringLiteral("escape"))));
}

TEST_F(AlertLogFolder, ExceptionReportsListClassCodesAndMessages) {
  // The header is two 34-dash rules, joined directly when the place is empty or blank, or joined
  // by " on <place> ". A blank message is dropped, while " note " keeps its blanks after the
  // "Programer Message: " prefix. Error entries are numbered from 01 and end with a count line.
  const QString rule(34, QLatin1Char('-'));
  const EDBEngineError db(QStringLiteral("db"),
                          {{11, QStringLiteral("deadlock")}, {12, QStringLiteral("50% done %d")}});
  const EDBEngineError emptyDb(QStringLiteral("db"), {});
  const EOSError os(QStringLiteral("No such file"), 2);
  const EInOutError io(QStringLiteral("Disk full"), 28);
  const std::runtime_error plain("broken %s");
  const EConvertError own(QStringLiteral("'x' is not a valid integer value"));
  const struct {
    const char* name;
    const std::exception* error;
    QString place;
    QString message;
    QStringList lines;
  } cases[] = {
      {"header only", nullptr, QString(), QString(), {rule + rule}},
      {"blank place", nullptr, QStringLiteral("   "), QStringLiteral(" "), {rule + rule}},
      {"place and message",
       nullptr,
       QStringLiteral("Load"),
       QStringLiteral(" note "),
       {rule + " on Load " + rule, "Programer Message:  note "}},
      {"database",
       &db,
       QString(),
       QString(),
       {rule + rule, "讯息信息:", "EDBEngineError Error 01: Code: 11, Message: deadlock",
        "EDBEngineError Error 02: Code: 12, Message: 50% done %d", "ErrorMessage Count: 2"}},
      {"database without entries",
       &emptyDb,
       QString(),
       QString(),
       {rule + rule, "讯息信息:", "ErrorMessage Count: 0"}},
      {"system",
       &os,
       QString(),
       QString(),
       {rule + rule, "讯息信息:", "EWin32Error Error 01: Code: 2, Message: No such file",
        "ErrorMessage Count: 1"}},
      {"input and output",
       &io,
       QString(),
       QString(),
       {rule + rule, "讯息信息:", "EInOutError Error 01: Code: 28, Message: Disk full",
        "ErrorMessage Count: 1"}},
      {"standard",
       &plain,
       QString(),
       QString(),
       {rule + rule, "讯息信息:", "Exception is std::runtime_error", "Message 01: broken %s",
        "ErrorMessage Count: 1"}},
      {"own",
       &own,
       QStringLiteral("P"),
       QStringLiteral("m"),
       {rule + " on P " + rule, "讯息信息:", "Exception is EConvertError",
        "Message 01: 'x' is not a valid integer value", "ErrorMessage Count: 1",
        "Programer Message: m"}},
  };
  int round = 0;
  for (const auto& c : cases) {
    // Each report in a root of its own, so that it is alone in its file.
    const QString root = dir_.filePath(QString::number(++round));
    const test::ScopedRegistry registry(RegistryWith("ClientPath", root));
    const double before = Now();
    ReportException(c.error, c.place, c.message);
    EXPECT_EQ(Messages(TodaysGeneratorFile(root + QStringLiteral("/Log"), before)), c.lines)
        << c.name;
  }
}

// Appends from several processes at once: every line must come out whole.
constexpr int kWriters = 4;
// Four writers of 150 lines each give 600 lines. Long lines make a torn or mixed write visible in
// the check below.
constexpr int kLinesPerWriter = 150;

QString WriterLine(int writer, int line) {
  // Each writer fills its line with its own letter, so writer 2 uses 2000 'C's after its prefix.
  return QStringLiteral("writer %1 line %2 ").arg(writer).arg(line) +
         QString(2000, QChar(u'A' + writer));
}

TEST_F(AlertLogFolder, LinesOfConcurrentProcessesNeverInterleave) {
  const test::ScopedRegistry registry(RegistryWith("ClientPath", dir_.path()));
  std::vector<std::unique_ptr<QProcess>> writers;
  for (int writer = 0; writer < kWriters; ++writer) {
    auto process = std::make_unique<QProcess>();
    // The environment is read after the registry scope is set, so each child resolves the same
    // root. The added variable gives each child its writer number.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QM_ALERTLOG_WRITER"), QString::number(writer));
    process->setProcessEnvironment(environment);
    // Runs only the disabled writer test in the child processes.
    process->start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--gtest_also_run_disabled_tests"),
                    QStringLiteral("--gtest_filter=AlertLogWriter.DISABLED_AppendsItsLines")});
    writers.push_back(std::move(process));
  }
  for (auto& process : writers) {
    // Allows each writer two minutes. A nonzero exit code means a writer's assertion failed, and
    // its output is shown.
    ASSERT_TRUE(process->waitForFinished(120000));
    ASSERT_EQ(process->exitCode(), 0) << process->readAllStandardOutput().toStdString();
  }
  // Matches every daily file of the "shared" log, so a run that crosses midnight is still counted
  // in full.
  const QStringList logs = QDir(LogFolder()).entryList({QStringLiteral("Alert_shared_*")});
  QStringList lines;
  for (const QString& log : logs) lines << Messages(LogFolder() + QLatin1Char('/') + log);
  ASSERT_EQ(lines.size(), kWriters * kLinesPerWriter);
  // For each writer, holds the index of the line expected next. Lines of different writers may
  // alternate, but each line must be whole and each writer's lines must come in order.
  std::vector<int> next(kWriters, 0);
  for (const QString& line : lines) {
    // The second space-separated field of a line is the writer number.
    const int writer = line.section(QLatin1Char(' '), 1, 1).toInt();
    ASSERT_TRUE(writer >= 0 && writer < kWriters) << line.left(40).toStdString();
    ASSERT_TRUE(line == WriterLine(writer, next[writer]++))
        << "a torn or mixed line: " << line.left(60).toStdString() << "...";
  }
}

// The writer process of the test above; does nothing when run on its own.
TEST(AlertLogWriter, DISABLED_AppendsItsLines) {
  bool ok = false;
  const int writer = qEnvironmentVariableIntValue("QM_ALERTLOG_WRITER", &ok);
  // Without the variable, as in an ordinary run with disabled tests enabled, the test writes
  // nothing.
  if (!ok) return;
  for (int line = 0; line < kLinesPerWriter; ++line)
    ASSERT_TRUE(WriteAlertLog(QStringLiteral("shared"), WriterLine(writer, line)));
}

}  // namespace
}  // namespace qm
