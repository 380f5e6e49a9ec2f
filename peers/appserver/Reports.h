// The reports of jobs' runs as the module libraries write them: "<module>_<report key>..." in
// the Reports folder below the server's platform folder. Report keys and module codes come
// from clients, so they must be plain names before they are part of a file pattern.
#pragma once

#include <QString>

#include <optional>

namespace qm::appserver {

// Whether a module code or report key may name a report.
bool IsPlainReportName(const QString& name);
// The newest report of a module's run, none while there is none.
std::optional<QString> FindReportFile(const QString& platformFolder, const QString& moduleCode,
                                      const QString& reportKey);
// Its text (UTF-8), none when it cannot be read or is larger than 16 MiB.
std::optional<QString> ReadReport(const QString& path);

}  // namespace qm::appserver
