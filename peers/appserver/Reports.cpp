/*
 * Finds the newest report of a module's run in the Reports folder below the platform folder and
 * reads it whole as UTF-8; both names are checked first, so text from a client cannot widen the
 * file pattern.
 */
#include "peers/appserver/Reports.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace qm::appserver {

bool IsPlainReportName(const QString& name) {
  // One to 40 letters, digits or underscores, so no wildcard, dot or slash can reach the pattern.
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]{1,40}$"));
  return plain.match(name).hasMatch();
}

std::optional<QString> FindReportFile(const QString& platformFolder, const QString& moduleCode,
                                      const QString& reportKey) {
  if (!IsPlainReportName(moduleCode) || !IsPlainReportName(reportKey)) return std::nullopt;
  const QDir reports(QDir(platformFolder).filePath(QStringLiteral("Reports")));
  // QDir::Time sorts the newest first; module "ab" with key "K1" gives "AB_K1*.txt", matching for
  // example "AB_K1_run.txt".
  const QFileInfoList found = reports.entryInfoList(
      {moduleCode.toUpper() + QLatin1Char('_') + reportKey + QStringLiteral("*.txt")},
      QDir::Files, QDir::Time);
  if (found.isEmpty()) return std::nullopt;
  return found.front().filePath();
}

std::optional<QString> ReadReport(const QString& path) {
  // 16 << 20 is 16 MiB.
  constexpr qint64 kLargestReport = 16 << 20;
  QFile file(path);
  if (file.size() > kLargestReport || !file.open(QIODevice::ReadOnly)) return std::nullopt;
  return QString::fromUtf8(file.readAll());
}

}  // namespace qm::appserver
