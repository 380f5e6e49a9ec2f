/*
 * Finds a password from, in order, a named file, the environment variable or the terminal, and
 * gives a reason when there is none. ReadPassword picks the source; FromFile and AskTerminal read
 * it, and both pass the text through FirstLine, so a trailing carriage return and anything after
 * the first newline are dropped.
 */
#include "peers/appserver/PasswordInput.h"

#include <termios.h>
#include <unistd.h>

#include <QFile>

#include <cstdio>
#include <string>

namespace qm {

namespace {

QByteArray FirstLine(const QByteArray& text) {
  // Keeps the text before the first newline, or all of it when there is none: "abc\r\nxyz" gives
  // "abc" once the carriage return is chopped below.
  QByteArray line = text.left(text.indexOf('\n') < 0 ? text.size() : text.indexOf('\n'));
  if (line.endsWith('\r')) line.chop(1);
  return line;
}

// One line from the terminal without echo; none when the terminal cannot be read.
std::optional<QByteArray> AskTerminal(const QString& prompt) {
  std::fprintf(stderr, "%s", prompt.toLocal8Bit().constData());
  std::fflush(stderr);
  termios saved{};
  // Echo is turned off, and later restored, only when the terminal settings could be read;
  // otherwise the answer is read with echo on.
  const bool quiet = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (quiet) {
    termios silent = saved;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
  }
  std::string line;
  char c = 0;
  ssize_t n = 0;
  while ((n = ::read(STDIN_FILENO, &c, 1)) == 1 && c != '\n') line.push_back(c);
  if (quiet) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  std::fprintf(stderr, "\n");
  // A read error, or end of input before any character, gives none; end of input after some
  // characters still returns them.
  if (n < 0 || (n == 0 && line.empty())) return std::nullopt;
  QByteArray answer = FirstLine(QByteArray::fromStdString(line));
  // Overwrites the typed characters in the local buffer before it is freed.
  line.assign(line.size(), '\0');
  return answer;
}

std::optional<QByteArray> FromFile(const QString& path, QString* why) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    *why = QStringLiteral("cannot read the password file %1: %2").arg(path, file.errorString());
    return std::nullopt;
  }
  // Only the first 4096 bytes are read, so the password must end within them.
  const QByteArray line = FirstLine(file.read(4096));
  if (line.isEmpty()) {
    *why = QStringLiteral("the password file %1 holds no password").arg(path);
    return std::nullopt;
  }
  return line;
}

}  // namespace

std::optional<QByteArray> ReadPassword(const PasswordRequest& request, QString* why) {
  QString reason;
  if (!why) why = &reason;
  // A named file is used even when the variable is set, and an empty variable counts as unset.
  if (!request.File.isEmpty()) return FromFile(request.File, why);
  const QByteArray fromEnvironment = qgetenv(kPasswordVariable);
  if (!fromEnvironment.isEmpty()) return fromEnvironment;
  if (!::isatty(STDIN_FILENO)) {
    *why = QStringLiteral("no password: give --password-file FILE or set %1, or run on a "
                          "terminal")
               .arg(QLatin1String(kPasswordVariable));
    return std::nullopt;
  }
  const std::optional<QByteArray> first = AskTerminal(request.Prompt);
  if (!first || first->isEmpty()) {
    *why = QStringLiteral("no password was typed");
    return std::nullopt;
  }
  // A second answer that cannot be read is none, which differs from the first and is refused as
  // well.
  if (request.Confirm && AskTerminal(QStringLiteral("Again: ")) != first) {
    *why = QStringLiteral("the two passwords differ");
    return std::nullopt;
  }
  return first;
}

}  // namespace qm
