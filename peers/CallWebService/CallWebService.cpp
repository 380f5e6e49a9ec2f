// The web-service call behind the library's entry point: one POST through the platform's web
// request, its answer (or the reason it failed) written into the caller's file.
#include "peers/CallWebService/CallWebService.h"

#include "platform/WebRequest.h"

#include <QByteArray>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

namespace {

constexpr int kDefaultTimeoutMs = 30000;

int TimeoutMs() {
  bool ok = false;
  const int value = qEnvironmentVariable("QMX_WEBSERVICE_TIMEOUT_MS").trimmed().toInt(&ok);
  return ok && value > 0 ? value : kDefaultTimeoutMs;
}

// Replaces the file's content; false when it cannot be written completely.
bool WriteFile(const char* path, const QByteArray& content) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const char* data = content.constData();
  qsizetype left = content.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      ::close(fd);
      return false;
    }
    data += written;
    left -= written;
  }
  return ::close(fd) == 0;
}

// A method name goes into a quoted header value: no quote and no control character.
bool IsMethodName(const QString& method) {
  if (method.isEmpty()) return false;
  for (const QChar c : method)
    if (c == QLatin1Char('"') || c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
  return true;
}

QByteArray Call(const char* address, const char* method, const char* request) {
  const QString name = QString::fromUtf8(method);
  if (!IsMethodName(name))
    throw qm::EWebRequestError(QStringLiteral("Not a method name: %1").arg(name.simplified()));
  const QList<QByteArray> headers{"SOAPAction: \"" + name.toUtf8() + '"',
                                  QByteArrayLiteral("Content-Type: text/xml; charset=utf-8")};
  return qm::HttpPost(QString::fromUtf8(address), QByteArray(request), headers, TimeoutMs());
}

}  // namespace

extern "C" int CallWebServiceFx(const char* address, const char* method, const char* request,
                                const char* answerFile) {
  if (answerFile == nullptr || *answerFile == '\0') return CALLWEBSERVICE_NO_ANSWER_FILE;
  QByteArray reason;
  try {
    if (address == nullptr || method == nullptr || request == nullptr)
      throw qm::EWebRequestError(QStringLiteral("The address, method and request are needed"));
    const QByteArray answer = Call(address, method, request);
    return WriteFile(answerFile, answer) ? CALLWEBSERVICE_OK : CALLWEBSERVICE_NO_ANSWER_FILE;
  } catch (const std::exception& e) {
    reason = QByteArray(e.what()).replace('\r', ' ').replace('\n', ' ');
  } catch (...) {
    reason = QByteArrayLiteral("The web service could not be called");
  }
  return WriteFile(answerFile, reason + '\n') ? CALLWEBSERVICE_FAILED
                                              : CALLWEBSERVICE_NO_ANSWER_FILE;
}
