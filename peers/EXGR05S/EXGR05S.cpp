// EXGR05S.so: the module's server library and its controller (EXGR05S.h).
#include "peers/EXGR05S/EXGR05S.h"

#include <QDir>
#include <QSaveFile>

#include "environment/CorvaneINI.h"
#include "peers/EXGR05S/TransferJob.h"
#include "platform/System.h"

namespace qm::exgr05s {

namespace {

// The folder the reports go to: "Reports" below the given platform folder, else below the
// server configuration's.
QString ReportsFolder(const TransferParams& params) {
  // The job runner's folder wins. Only when it is empty is the server configuration read, and an
  // empty folder there too raises EFileError with that configuration's error code, or "no
  // ServerPath" when the code is empty.
  QString platform = params.PlatformFolder;
  if (platform.isEmpty()) {
    const TCorvaneIniS server;
    platform = server.PlatformFolder;
    if (platform.isEmpty())
      throw EFileError(QStringLiteral("EXGR05S: the server's platform folder is not known (%1)")
                           .arg(server.ErrorCode.isEmpty() ? QStringLiteral("no ServerPath")
                                                           : server.ErrorCode));
  }
  const QString folder = QDir(NativePath(platform)).filePath(QStringLiteral("Reports"));
  // mkpath also succeeds when the folder already exists, so every run can call it.
  if (!QDir().mkpath(folder))
    throw EFileError(QStringLiteral("EXGR05S: cannot create the folder %1").arg(folder));
  return folder;
}

void WriteReport(const QString& path, const QStringList& lines) {
  // QSaveFile writes beside the path and replaces the file only on commit, so a failed write
  // leaves an earlier report of the same name as it was.
  QSaveFile file(path);
  if (file.open(QIODevice::WriteOnly)) {
    file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    if (file.commit()) return;
  }
  throw EFileError(
      QStringLiteral("EXGR05S: cannot write the report %1: %2").arg(path, file.errorString()));
}

class TransferController final : public TSvrController {
 public:
  std::u16string GetReportFile() override { return reportFile_.toStdU16String(); }
  std::int32_t GetStatus() override { return status_; }
  std::u16string GetMessageText() override { return message_.toStdU16String(); }

  void Run(const Variant& params) override {
    reportFile_.clear();
    message_.clear();
    // Clearing first means a reused controller never reports an earlier run's file, message or
    // status.
    status_ = srNotRun;
    try {
      RunJob(params);
    } catch (const Exception& e) {
      Fail(e.Message());
      throw;
    } catch (const std::exception& e) {
      Fail(QString::fromUtf8(e.what()));
      throw Exception(message_);
    }
  }

 private:
  void RunJob(const Variant& params) {
    const TransferParams job = ReadParams(params);
    // The options are checked before the folder is made, so bad options raise before anything is
    // created on disk.
    const TransferReport report = BuildReport(job, Now());
    const QString path = QDir(ReportsFolder(job)).filePath(ReportFileName(job));
    WriteReport(path, report.Lines);
    // Set only after the commit, so a failed run reports no file.
    reportFile_ = path;
    // A refused run still returns normally: its status is srRefused and its message lists the
    // reasons joined by "; ".
    status_ = report.Refused() ? srRefused : srDone;
    message_ = report.Reasons.join(QStringLiteral("; "));
  }

  // A failed run always leaves a message, so that a caller that records it keeps the reason.
  void Fail(const QString& message) {
    status_ = srFailed;
    message_ = message.isEmpty() ? QStringLiteral("EXGR05S: the run failed") : message;
  }

  QString reportFile_;
  QString message_;
  std::int32_t status_ = srNotRun;
};

}  // namespace

}  // namespace qm::exgr05s

qm::TSvrController* GetSvrController() {
  return new qm::exgr05s::TransferController();
}
