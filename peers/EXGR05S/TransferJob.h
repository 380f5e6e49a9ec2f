// The transfer job of EXGR05S: reading the run parameters and laying out the report (the
// formats are described in EXGR05S.h).
#pragma once

#include "platform/Variant.h"

#include <QString>
#include <QStringList>

namespace qm::exgr05s {

// The run parameters, read.
struct TransferParams {
  QString JobId, ReportName, CompanyId, UserId, DbName, ProgramType, RunId, CodePage;
  QString PlatformFolder;  // empty unless the caller gave one
  int Mode = 1;
  int ProductId = 0;
  Variant Options;  // the option values, as given
};

// Reads either parameter layout; raises EConvertError naming what is wrong.
TransferParams ReadParams(const Variant& params);

// The report of a run: its lines, and the reasons of the kinds that were refused.
struct TransferReport {
  QStringList Lines;
  QStringList Reasons;  // each reason once, in the order met
  bool Refused() const { return !Reasons.isEmpty(); }
};

// Checks the options and lays out the report; `now` is the automation date of the run.
// Raises EConvertError for option values that are no transfer's.
TransferReport BuildReport(const TransferParams& params, double now);

// The report file's name, without a folder.
QString ReportFileName(const TransferParams& params);

}  // namespace qm::exgr05s
