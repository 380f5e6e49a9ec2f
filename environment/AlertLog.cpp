/*
 * Appends timestamped alert lines to log files in a "Log" folder under a chosen root, and turns
 * exceptions into such lines. The root comes from the registry's ClientPath, then its ServerPath,
 * and otherwise from the program folder or the temporary folder, depending on the writer. Each
 * line is appended under an exclusive lock to a file named by log name and date stamp. The writers
 * catch what they raise and return false instead. ReportException formats an error report and
 * writes it line by line as generator alerts.
 */
#include "environment/AlertLog.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <typeinfo>

#include "environment/CorvaneINI.h"
#include "platform/Format.h"
#include "platform/Locale.h"
#include "platform/Registry.h"
#include "platform/System.h"
#include "platform/Variant.h"

namespace qm {

// These exception types carry the extra data ErrorLines reads: a list of database error entries,
// or a single error code.
EDBEngineError::EDBEngineError(QString message, std::vector<DBErrorEntry> entries)
    : Exception(std::move(message)), entries_(std::move(entries)) {}

EOSError::EOSError(QString message, int errorCode)
    : Exception(std::move(message)), errorCode_(errorCode) {}

EInOutError::EInOutError(QString message, int errorCode)
    : Exception(std::move(message)), errorCode_(errorCode) {}

namespace {

// Trailing slashes are stripped first, so JoinPath("/a//", "x") gives "/a/x".
QString JoinPath(const QString& folder, const QString& name) {
  QString path = folder;
  while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
  return path + QLatin1Char('/') + name;
}

QString LogFolder(const QString& root) { return JoinPath(root, QStringLiteral("Log")); }

// A missing or blank value gives nullopt, so the caller tries the next name; otherwise the trimmed
// value is returned as a native path.
std::optional<QString> RegistryFolder(const RegistryFile& registry, const QString& name) {
  const auto value = registry.ReadString(kHKeyLocalMachine, CorvaneRegistryKey(), name);
  if (!value || value->trimmed().isEmpty()) return std::nullopt;
  return NativePath(value->trimmed());
}

// write may take fewer bytes than asked, so this loops; EINTR is retried, and any other zero or
// negative result fails, possibly after part of the line was written.
bool WriteAll(int fd, const QByteArray& bytes) {
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    left -= written;
  }
  return true;
}

// flock is retried while interrupted; locked tells the caller whether an unlock is owed.
void LockFile(int fd, int operation, bool& locked) {
  int rc;
  do rc = ::flock(fd, operation);
  while (rc != 0 && errno == EINTR);
  locked = rc == 0;
}

// One line, whole, at the end of the file (see the header on concurrent appends).
bool AppendLine(const QString& file, const QString& line) {
  // Lines end in CR LF and are encoded as UTF-8. The write goes ahead even when the lock was not
  // taken, and the result is true only if every byte was written and close succeeded.
  const QByteArray bytes = (line + QStringLiteral("\r\n")).toUtf8();
  const int fd =
      ::open(QFile::encodeName(file).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool locked = false;
  LockFile(fd, LOCK_EX, locked);
  bool ok = WriteAll(fd, bytes);
  if (locked) ::flock(fd, LOCK_UN);
  ok = ::close(fd) == 0 && ok;
  return ok;
}

// Rejects a name with either slash, a NUL, or exactly "..".
bool IsSafeLogName(const QString& name) {
  return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
         name != QLatin1String("..") && !name.contains(QChar(0));
}

bool WriteNamedLog(const QString& root, const QString& logName, const QString& message,
                   const QString& period) noexcept {
  try {
    if (!IsSafeLogName(logName)) return false;
    // One moment serves both the file name's stamp and the line's stamp, so a line never lands in
    // a file dated otherwise.
    const double moment = Now();
    const QString folder = LogFolder(root);
    if (!QDir().mkpath(folder)) return false;
    return AppendLine(AlertLogFileName(folder, logName, period, moment),
                      AlertLogLine(moment, message));
  } catch (...) {
    return false;
  }
}

// "Y" gives a four-digit year, "M" adds a two-digit month, and any other period, empty included,
// adds a two-digit day as well.
QString DateStamp(double moment, const QString& period) {
  int year = 0, month = 0, day = 0;
  DecodeDate(moment, year, month, day);
  if (period == QLatin1String("Y")) return QString::asprintf("%04d", year);
  if (period == QLatin1String("M")) return QString::asprintf("%04d%02d", year, month);
  return QString::asprintf("%04d%02d%02d", year, month, day);
}

// The library's own exceptions name themselves; others get the demangled typeid name, or the
// mangled one if demangling fails, and the buffer is released with free.
QString ClassNameOf(const std::exception& error) {
  if (const auto* own = dynamic_cast<const Exception*>(&error))
    return QString::fromLatin1(own->ClassName());
  const char* mangled = typeid(error).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return QString::fromLatin1(status == 0 && name ? name.get() : mangled);
}

// The lines that describe the error and the count that closes them.
QStringList ErrorLines(const std::exception& error) {
  QStringList lines;
  // Each database entry gets a numbered line, and the closing count equals the number of entries,
  // 0 when there are none.
  if (const auto* db = dynamic_cast<const EDBEngineError*>(&error)) {
    int number = 0;
    for (const DBErrorEntry& entry : db->Errors())
      lines << Format(QStringLiteral("EDBEngineError Error %.2d: Code: %d, Message: %s"),
                      {++number, entry.ErrorCode, entry.Message});
    lines << Format(QStringLiteral("ErrorMessage Count: %d"), {number});
    return lines;
  }
  // Every other error makes exactly one numbered line, so its count is always 1.
  if (const auto* os = dynamic_cast<const EOSError*>(&error)) {
    lines << Format(QStringLiteral("EWin32Error Error %.2d: Code: %d, Message: %s"),
                    {1, os->ErrorCode(), os->Message()});
  } else if (const auto* io = dynamic_cast<const EInOutError*>(&error)) {
    lines << Format(QStringLiteral("EInOutError Error %.2d: Code: %d, Message: %s"),
                    {1, io->ErrorCode(), io->Message()});
  } else {
    // The message follows the formatted prefix so that a "%" in it is never read as a format.
    lines << Format(QStringLiteral("Exception is %s\r\nMessage %.2d: "), {ClassNameOf(error), 1}) +
                 ExceptionMessage(error);
  }
  lines << Format(QStringLiteral("ErrorMessage Count: %d"), {1});
  return lines;
}

QStringList ReportLines(const std::exception* error, const QString& place,
                        const QString& programmerMessage) {
  // With place "Save" the first line is 34 dashes, " on Save ", then 34 dashes; a blank place
  // gives 68 dashes in a row.
  const QString rule(34, QLatin1Char('-'));
  const QString on =
      place.trimmed().isEmpty() ? QString() : QStringLiteral(" on ") + place + QLatin1Char(' ');
  QStringList lines{rule + on + rule};
  // The error section opens with a fixed heading line, and only when an error is given.
  if (error) lines << QStringLiteral("讯息信息:") << ErrorLines(*error);
  if (!programmerMessage.trimmed().isEmpty())
    lines << QStringLiteral("Programer Message: ") + programmerMessage;
  return lines;
}

}  // namespace

namespace {

// The installation's folder from the registry; raises what reading the registry raises.
QString RegistryPlatformRoot() {
  // ClientPath wins over ServerPath; an empty result means neither is set.
  const RegistryFile registry = RegistryFile::Load();
  if (auto client = RegistryFolder(registry, QStringLiteral("ClientPath"))) return *client;
  if (auto server = RegistryFolder(registry, QStringLiteral("ServerPath"))) return *server;
  return QString();
}

// The system's temporary folder ending in "/", or empty when it has none (TMPDIR naming a
// folder that does not exist, say).
QString SystemTempFolder() {
  // A trailing "/" is added so that callers can append a name directly.
  const QString temp = QDir::tempPath();
  return temp.isEmpty() || temp.endsWith(QLatin1Char('/')) ? temp : temp + QLatin1Char('/');
}

}  // namespace

QString ExceptionMessage(const std::exception& error) {
  // The library's exceptions give their Message; any other gives what() read as UTF-8.
  if (const auto* own = dynamic_cast<const Exception*>(&error)) return own->Message();
  return QString::fromUtf8(error.what());
}

QString GetPlatformRoot() {
  try {
    // A registry failure is treated the same as an absent entry.
    return RegistryPlatformRoot();
  } catch (...) {
    return QString();
  }
}

QString GetPlatformRootOrTemp() {
  // The last resort is the installation's own "C:\Temp", as a native folder.
  const QString lastResort = NativePath(QStringLiteral("C:\\Temp"));
  try {
    // The order is registry, then system temp, then the last resort, which also covers any
    // failure.
    QString root = RegistryPlatformRoot();
    if (root.isEmpty()) root = SystemTempFolder();
    return root.isEmpty() ? lastResort : root;
  } catch (...) {
    return lastResort;
  }
}

QString AlertLogFileName(const QString& folder, const QString& logName, const QString& period,
                         double moment) {
  // For logName "Db" with period "M" the name is "Alert_Db_" plus year and month plus ".log"; for
  // "Db.txt" it is "Alert_Db.txt_" plus the stamp, with no ".log".
  QString file = QStringLiteral("Alert_") + logName + QLatin1Char('_') + DateStamp(moment, period);
  // A name that brings its own extension keeps it.
  if (!logName.contains(QLatin1Char('.'))) file += QStringLiteral(".log");
  return JoinPath(folder, file);
}

QString GeneratorAlertFileName(const QString& folder, double moment) {
  // Always stamped by day and always ending in ".log".
  return JoinPath(folder, QStringLiteral("Alert_VUVEDUvuredizu_") +
                              DateStamp(moment, QStringLiteral("D")) + QStringLiteral(".log"));
}

QString AlertLogLine(double moment, const QString& message) {
  // Named logs use a fixed stamp with milliseconds, while generator alerts use DateTimeToStr's own
  // form.
  return QLatin1Char('[') + FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss:zzz"), moment) +
         QStringLiteral("] ") + message;
}

QString GeneratorAlertLine(double moment, const QString& message) {
  return QLatin1Char('[') + DateTimeToStr(moment) + QStringLiteral("] ") + message;
}

bool WriteAlertLog(const QString& logName, const QString& message, const QString& period) {
  QString root;
  try {
    // Falls back to the program folder when the registry names none; a failure while finding the
    // root returns false.
    root = GetPlatformRoot();
    if (root.isEmpty()) root = ProgramFolder();
  } catch (...) {
    return false;
  }
  return WriteNamedLog(root, logName, message, period);
}

bool WriteProgramAlertLog(const QString& logName, const QString& message, const QString& period) {
  QString root;
  try {
    // Ignores the registry and always logs under the program folder.
    root = ProgramFolder();
  } catch (...) {
    return false;
  }
  return WriteNamedLog(root, logName, message, period);
}

bool WriteGeneratorAlert(const QString& message) {
  try {
    const double moment = Now();
    // The root is never empty here, so only mkpath or the append can fail.
    const QString folder = LogFolder(GetPlatformRootOrTemp());
    if (!QDir().mkpath(folder)) return false;
    return AppendLine(GeneratorAlertFileName(folder, moment), GeneratorAlertLine(moment, message));
  } catch (...) {
    return false;
  }
}

void ReportException(const std::exception* error, const QString& place,
                     const QString& programmerMessage) {
  try {
    // Each line goes through its own WriteGeneratorAlert call, so each gets its own timestamp and
    // file opening, and a line that fails does not stop the rest. With a null error, only the
    // header and any programmer message are written.
    for (const QString& line : ReportLines(error, place, programmerMessage))
      WriteGeneratorAlert(line);
  } catch (...) {
    // A report that cannot be written is given up silently, as every alert is.
  }
}

}  // namespace qm
