// Alert logs: failures that the user is not shown, appended as stamped lines to dated files in
// the "Log" folder below the platform installation, and exception reports made of such lines.
//
// Every writer answers false instead of raising; nothing here ever reaches the caller as an
// error. Lines are written in UTF-8 and end with CR LF.
//
// Concurrent appends. Several processes (hosts of different modules, the update program) may
// append to one log at the same moment, so each line must land whole. A line is written by a
// single write() on a descriptor opened with O_APPEND: on Linux's local file systems the move
// to the end of the file and the write happen together under the inode's lock, so lines never
// interleave there. That is not enough on its own in two cases: O_APPEND is not atomic on NFS
// (a platform folder is often a shared one), and a short write would have to be finished by a
// second write(). The write is therefore also held under an exclusive flock() on the file,
// which NFS maps to a byte-range lock; a file system that refuses the lock does not stop the
// write. The lock lasts for one write only, so a stuck writer cannot hold others up for long.
#pragma once

#include <QString>
#include <exception>
#include <vector>

#include "platform/Errors.h"

namespace qm {

// Folder of the client installation ("ClientPath"), else of the server installation
// ("ServerPath"), as a native path; empty when the registry has neither.
QString GetPlatformRoot();
// GetPlatformRoot, else the system temporary folder, else "C:\Temp" (native "/Temp"), which
// is also the answer when the registry cannot be read at all; never empty.
QString GetPlatformRootOrTemp();

// Appends one stamped line to the log `logName` below the platform root (the program's folder
// when there is none). `period` "M" starts a file per month, "Y" one per year, anything else one
// per day. A name holding a path separator is refused, as it could write outside the folder.
bool WriteAlertLog(const QString& logName, const QString& message,
                   const QString& period = QStringLiteral("D"));
// The same, always below the folder of the running program.
bool WriteProgramAlertLog(const QString& logName, const QString& message,
                          const QString& period = QStringLiteral("D"));
// Appends a line stamped in the locale's short date and long time to the daily generator log
// below GetPlatformRootOrTemp.
bool WriteGeneratorAlert(const QString& message);

// Writes a report of `error` (none for a header only) to the generator log: a header naming
// `place`, the error's class, codes and message, and the programmer's message. Never raises.
void ReportException(const std::exception* error, const QString& place,
                     const QString& programmerMessage);

// The message of an error: the text of one of ours, what() of any other.
QString ExceptionMessage(const std::exception& error);

// The names and lines the writers produce, given the moment (an automation date).
// File of a named log in `folder` (native, with or without a trailing separator).
QString AlertLogFileName(const QString& folder, const QString& logName, const QString& period,
                         double moment);
// File of the generator log in `folder`.
QString GeneratorAlertFileName(const QString& folder, double moment);
// "[yyyy/mm/dd hh:nn:ss:zzz] message" with the locale's separators, without the line end.
QString AlertLogLine(double moment, const QString& message);
// "[short date long time] message", without the line end.
QString GeneratorAlertLine(double moment, const QString& message);

// The error kinds that reports list in detail.

// One entry of a database engine's error stack.
struct DBErrorEntry {
  int ErrorCode = 0;
  QString Message;
};

// A database engine failure with the engine's stack of entries.
class EDBEngineError : public Exception {
 public:
  EDBEngineError(QString message, std::vector<DBErrorEntry> entries);
  const char* ClassName() const override { return "EDBEngineError"; }
  const std::vector<DBErrorEntry>& Errors() const { return entries_; }

 private:
  std::vector<DBErrorEntry> entries_;
};

// A failed operating-system call with the system's error number.
class EOSError : public Exception {
 public:
  EOSError(QString message, int errorCode);
  const char* ClassName() const override { return "EOSError"; }
  int ErrorCode() const { return errorCode_; }

 private:
  int errorCode_;
};

// A failed file input or output with the system's error number.
class EInOutError : public Exception {
 public:
  EInOutError(QString message, int errorCode);
  const char* ClassName() const override { return "EInOutError"; }
  int ErrorCode() const { return errorCode_; }

 private:
  int errorCode_;
};

}  // namespace qm
