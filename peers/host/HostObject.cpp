/*
 * Turns a catalog file into message texts keyed by upper-cased code, and builds the host's
 * automation object by registering lambdas that capture `this`. Those lambdas look texts up in the
 * catalog, append help requests to a list the host can read back, and fetch file information,
 * either from a fixed file or by HTTP from the update source. They also hand the shared data
 * source to each new service object.
 */
#include "peers/host/HostObject.h"

#include "environment/CorvaneINI.h"
#include "platform/WebRequest.h"

#include <QFile>
#include <QTextStream>
#include <QUrl>

#include <cstdio>

namespace qm::host {

MessageCatalog MessageCatalog::Load(const QString& path) {
  QFile file(path);
  // An unreadable or missing file gives an empty catalog, so every later Text call answers the
  // fallback naming the code.
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  return Parse(QString::fromUtf8(file.readAll()));
}

MessageCatalog MessageCatalog::Parse(const QString& text) {
  MessageCatalog catalog;
  for (const QString& raw : text.split(QLatin1Char('\n'))) {
    const QString line = raw.trimmed();
    const int eq = line.indexOf(QLatin1Char('='));
    // A blank line, a comment, a line without '=' and a line starting with '=' (an empty code) are
    // all skipped; a repeated code keeps the text of its last line.
    if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || eq <= 0) continue;
    QString body = line.mid(eq + 1);
    body.replace(QLatin1String("\\r"), QLatin1String("\r"));
    catalog.texts_.insert(line.left(eq).trimmed().toUpper(), body);
  }
  return catalog;
}

QString MessageCatalog::Text(const QString& type, const QString& number) const {
  // The number is trimmed but not padded, so ("e", " 000038") finds "E;000038" while ("E", "38")
  // does not.
  const QString code = type.trimmed().toUpper() + QLatin1Char(';') + number.trimmed();
  return texts_.value(code, QStringLiteral("讯息 %1 未定义").arg(code));
}

HostObject::HostObject(MessageCatalog catalog, int productId, QString fileListPath,
                       HostDataSourcePtr services)
    : catalog_(std::move(catalog)),
      productId_(productId),
      fileListPath_(std::move(fileListPath)),
      services_(std::move(services)) {
  AddMethod(QStringLiteral("GetMessage"), [this](VariantList& args) -> Variant {
    if (args.size() < 2) throw EOleException(QStringLiteral("GetMessage: type and number"));
    return catalog_.Text(VarToStr(args[0]), VarToStr(args[1]));
  });
  AddMethod(QStringLiteral("CallHelp"), [this](VariantList& args) -> Variant {
    const Variant topic = args.empty() ? Variant() : args[0];
    QString request;
    // Anything other than an array of at least two cells is still recorded, as an empty request.
    if (topic.IsArray() && topic.CellCount() >= 2)
      request = VarToStr(topic.Cell(0)) + QLatin1Char(' ') + VarToStr(topic.Cell(1));
    helpRequests_ << request;
    std::fprintf(stderr, "help requested: %s\n", request.toUtf8().constData());
    return Variant();
  });
  AddProperty(QStringLiteral("ProductID"), [this](VariantList&) { return Variant(productId_); });
  AddMethod(QStringLiteral("GetFileList"), [this](VariantList& args) -> Variant {
    // A --file-list file answers every call whatever file is asked for; an unreadable one answers
    // empty.
    if (!fileListPath_.isEmpty()) {
      QFile file(fileListPath_);
      return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    const Variant asked = args.empty() ? Variant() : args[0];
    const QString name = VarToStr(asked.IsArray() && asked.CellCount() > 0 ? asked.Cell(0) : asked);
    const QString source = TCorvaneIniC().UpdateSource;
    if (source.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/'))) return QString();
    try {
      // The file name is percent-encoded, so "A B.dll" is asked for as "<source>/A%20B.dll.info".
      const QString address = source + (source.endsWith(QLatin1Char('/')) ? "" : "/") +
                              QString::fromLatin1(QUrl::toPercentEncoding(name)) +
                              QStringLiteral(".info");
      return QString::fromUtf8(HttpGet(address));
    } catch (const Exception& e) {
      std::fprintf(stderr, "no file information for %s: %s\n", name.toUtf8().constData(),
                   e.Message().toUtf8().constData());
      return QString();
    }
  });
  AddMethod(QStringLiteral("GetSessionTicket"), [this](VariantList&) {
    return Variant(services_ ? services_->Ticket() : QString());
  });
  AddMethod(QStringLiteral("Com_Counter"),
            [this](VariantList&) { return Variant(NewCounterObject(services_)); });
  AddMethod(QStringLiteral("Com_Validator"),
            [this](VariantList&) { return Variant(NewValidatorObject(services_)); });
  AddMethod(QStringLiteral("Com_F2Window"),
            [this](VariantList&) { return Variant(NewLookupWindowObject(services_)); });
}

}  // namespace qm::host
