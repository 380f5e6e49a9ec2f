#include "framework/WebService.h"

#if QM_FRAMEWORK_GENERATION >= 2

#include "environment/LibStrs.h"
#include "peers/CallWebService/CallWebService.h"
#include "platform/System.h"
#include "platform/widgets/Dialogs.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <memory>

namespace qm {

namespace {

const QString kDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>");
const QString kStddDocType = QStringLiteral("<!DOCTYPE SC[<!ENTITY stdd \"&amp;stdd;\">]>");

// The library's entry point; the library stays loaded once it has been found.
CallWebServiceFxFn WebServiceEntry() {
  static std::unique_ptr<Library> library;
  if (!library) {
    library = Library::Load(QStringLiteral("CallWebService.dll"));
    if (!library) return nullptr;
    library->Pin();
  }
  return reinterpret_cast<CallWebServiceFxFn>(library->Symbol("CallWebServiceFx"));
}

// A trace run (last parameter "T") stops here so that a debugger can be attached to the library.
void PauseForTracing() {
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() > 1 && arguments.last().toUpper() == QLatin1String("T"))
    ShowMessage(QStringLiteral("跟踪测试中断!可在此时设置Dll之Modules。点\"OK\"继续。"));
}

// The file's text as lines, each ended by CR LF.
QString AsLines(const QByteArray& bytes) {
  QString text = QString::fromUtf8(bytes);
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
  QStringList lines = text.split(lineBreak);
  if (lines.last().isEmpty()) lines.removeLast();  // a final line break only ends the last line
  QString answer;
  for (const QString& line : lines) answer += line + QLatin1String("\r\n");
  return answer;
}

// Runs the entry point with a private answer file (created exclusively, readable by this user
// alone, under a name nobody can guess); the file's content. Raises when the call failed.
QByteArray CallWithAnswerFile(CallWebServiceFxFn entry, const QString& address,
                              const QString& method, const QString& request) {
  const QString moment =
      QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
  QTemporaryFile file(GetLongTempPath() + QStringLiteral("~Tavix_") + moment +
                      QStringLiteral("_XXXXXX.tmp"));
  if (!file.open())
    throw ECallWebServiceError(QStringLiteral("No answer file can be created in %1: %2")
                                   .arg(GetLongTempPath(), file.errorString()));
  file.close();  // the library writes it by its name
  const QByteArray name = QFile::encodeName(file.fileName());
  const int result = entry(address.toUtf8().constData(), method.toUtf8().constData(),
                           request.toUtf8().constData(), name.constData());
  QFile answer(file.fileName());
  const QByteArray content = answer.open(QIODevice::ReadOnly) ? answer.readAll() : QByteArray();
  answer.close();
  file.remove();
  if (result == CALLWEBSERVICE_OK) return content;
  const QString reason = QString::fromUtf8(content).trimmed();
  if (result == CALLWEBSERVICE_FAILED && !reason.isEmpty()) throw ECallWebServiceError(reason);
  throw ECallWebServiceError(QStringLiteral("The answer of %1 could not be kept").arg(address));
}

}  // namespace

QString CallWebService(const QString& address, const QString& method, const QString& request) {
  const CallWebServiceFxFn entry = WebServiceEntry();
  PauseForTracing();
  if (!entry) return {};
  return AsLines(CallWithAnswerFile(entry, address, method, request));
}

QString FixXmlProlog(const QString& text) {
  QString head = text.left(100).toLower();
  head.remove(QLatin1String("\r\n"));
  head = head.trimmed();
  const bool hasDocType = head.contains(QLatin1String("<!doctype"));
  if (!head.startsWith(QLatin1String("<?xml")))
    return hasDocType ? kDeclaration + text : kDeclaration + kStddDocType + text;
  // The places are found in the text itself, so that line breaks or blanks in front of the
  // declaration do not move them.
  QString result = text;
  const qsizetype end = result.indexOf(QLatin1String("?>"));
  if (end < 0) return result;
  if (!hasDocType) result.insert(end + 2, kStddDocType);
  if (!head.contains(QLatin1String("encoding=")))
    result.insert(end, QStringLiteral(" encoding=\"GB2312\""));
  return result;
}

TXmlDom LoadFixedXml(const QString& text) { return LoadDocument(FixXmlProlog(text)); }

}  // namespace qm

#endif  // QM_FRAMEWORK_GENERATION >= 2
