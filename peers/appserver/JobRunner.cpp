#include "peers/appserver/JobRunner.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <memory>

#include "environment/CorvaneINI.h"
#include "environment/schedule/DateArithmetic.h"
#include "peers/EXGR05S/EXGR05S.h"
#include "peers/appserver/JobPackage.h"
#include "peers/appserver/Notices.h"
#include "peers/appserver/Server.h"
#include "platform/System.h"
#include "platform/VariantWire.h"

namespace qm::appserver {

namespace {

constexpr double kMsPerDay = 86400000.0;
constexpr int kShortestWaitMs = 10;

// The library of a module, found in the first folder that holds it. The module code comes
// from a client's package, so it must be a plain name before it is part of a path.
std::unique_ptr<Library> LoadServerLibrary(const QString& moduleCode,
                                           const QStringList& folders) {
  static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_]{1,32}$"));
  if (!plainName.match(moduleCode).hasMatch())
    throw EFileError(
        QStringLiteral("The module code \"%1\" cannot name a server library").arg(moduleCode));
  const QString name = moduleCode.toUpper() + QStringLiteral("S.dll");
  QStringList tried;
  for (const QString& folder : folders) {
    for (const QString& candidate : LibraryCandidates(QDir(folder).filePath(name))) {
      tried << candidate;
      if (!QFileInfo(candidate).isFile()) continue;
      QString error;
      if (std::unique_ptr<Library> library = Library::Load(candidate, &error)) return library;
      throw EFileError(
          QStringLiteral("Cannot load the server library %1: %2").arg(candidate, error));
    }
  }
  throw EFileError(QStringLiteral("The server library %1 was not found (looked for %2)")
                       .arg(name, tried.join(QStringLiteral(", "))));
}

// Element `k` of a list by its own indexes, Empty when it has none.
Variant ElementAt(const Variant& list, int k) {
  if (list.DimCount() != 1) return Variant();
  const ArrayBound b = list.Bound(1);
  return k >= b.Low && k <= b.High ? list[k] : Variant();
}

Variant RunParameters(const JobRecord& job, const RunRecord& run, const RunnerOptions& options) {
  const Variant package = DecodeVariant(job.Package);
  const Variant values = DecodeVariant(run.Values);
  const QString runId = job.Id.left(8) + QString::asprintf("%04d", run.Number % 10000);
  const QString type = job.ProgramType.toUpper();
  if (type == QLatin1String("B"))
    return VarArrayOf({job.Id, job.CompanyId, job.UserId, values, job.DbName, runId, 0,
                       options.PlatformFolder});
  Variant reportName = ElementAt(ElementAt(package, 0), 14);
  if (reportName.IsEmpty()) reportName = QString();
  return VarArrayOf({job.Id, reportName, job.CompanyId, job.UserId, job.DbName, values, 0, type,
                     runId, 0, false, options.CodePage, options.PlatformFolder});
}

// What a run left: the library's status and message, or the error it raised.
JobOutcome OutcomeOf(const QString& jobId, std::int32_t status, const QString& raised,
                     const QString& message, const QString& reportFile) {
  QStringList parts;
  if (!message.isEmpty())
    parts << message;
  else if (!raised.isEmpty())
    parts << raised;
  if (!reportFile.isEmpty()) parts << QStringLiteral("report ") + reportFile;
  const bool done = status == srDone && raised.isEmpty();
  return {jobId, done ? kJobDone : kJobFailed, parts.join(QStringLiteral("; "))};
}

JobOutcome RunThroughLibrary(const JobRecord& job, const RunRecord& run,
                             const RunnerOptions& options) {
  const std::unique_ptr<Library> library =
      LoadServerLibrary(job.ModuleCode, options.LibraryFolders);
  const auto get = reinterpret_cast<TGetSvrControllerFunction>(
      library->Symbol(kGetSvrControllerName));
  if (!get) throw EFileError(library->Path() + QStringLiteral(" exports no GetSvrController"));
  std::unique_ptr<TSvrController> controller(get());
  if (!controller) throw EFileError(library->Path() + QStringLiteral(" gave no controller"));
  const Variant params = RunParameters(job, run, options);
  QString raised;
  try {
    controller->Run(params);
  } catch (const Exception& e) {
    raised = e.Message();
  } catch (const std::exception& e) {
    raised = QString::fromUtf8(e.what());
  }
  const JobOutcome outcome =
      OutcomeOf(job.Id, controller->GetStatus(), raised,
                QString::fromStdU16String(controller->GetMessageText()),
                QString::fromStdU16String(controller->GetReportFile()));
  controller.reset();  // its code goes with the library
  return outcome;
}

}  // namespace

RunnerOptions ServerRunnerOptions(const QString& platformFolder) {
  RunnerOptions options;
  options.PlatformFolder = QDir(platformFolder).absolutePath() + QLatin1Char('/');
  const TCorvaneIniS server;
  if (!server.PlatformFolder.isEmpty()) {
    options.LibraryFolders = server.WorkDLLPaths;
    options.CodePage = server.UICodePage;
  }
  options.LibraryFolders << ProgramFolder();
  return options;
}

namespace {

// The next run of a job with the option values it receives.
RunRecord PlannedRun(const JobRecord& job, const Variant& values) {
  RunRecord run;
  run.Number = job.Runs + 1;
  run.RunAt = job.RunAt;
  run.RunDate = CompactText(job.RunAt);
  run.Values = EncodeVariant(values);
  return run;
}

}  // namespace

RunRecord PlanRun(const JobRecord& job) {
  if (job.Periodic) return PlannedRun(job, ScheduleOf(job).ValuesAt(job.RunAt));
  return PlannedRun(job, ElementAt(DecodeVariant(job.Package), 2));
}

JobOutcome RunJob(const JobRecord& job, const RunRecord& run, const RunnerOptions& options) {
  JobOutcome outcome;
  try {
    outcome = RunThroughLibrary(job, run, options);
  } catch (const Exception& e) {
    outcome = {job.Id, kJobFailed, e.Message()};
  } catch (const std::exception& e) {
    outcome = {job.Id, kJobFailed, QString::fromUtf8(e.what())};
  }
  outcome.Run = run.Number;
  return outcome;
}

namespace {

// Runs a claimed job once and answers how the run ended and when the job runs next. A periodic
// job's schedule is read once for both.
JobOutcome RunClaimed(const JobRecord& job, const RunnerOptions& options, RunRecord& run,
                      std::optional<double>& next) {
  std::optional<TPeriodicJob> schedule;
  try {
    if (job.Periodic) schedule.emplace(ScheduleOf(job));
    run = schedule ? PlannedRun(job, schedule->ValuesAt(job.RunAt)) : PlanRun(job);
  } catch (const Exception& e) {
    run = PlannedRun(job, Variant());
    return {job.Id, kJobFailed, QStringLiteral("The run cannot be planned: ") + e.Message(),
            run.Number};
  }
  run.Started = options.Clock();
  const JobOutcome outcome = RunJob(job, run, options);
  if (schedule) next = schedule->RunMoment(run.Number + 1);
  return outcome;
}

// The notices a run makes. A recipients list that cannot be read costs the job nothing: it
// is logged, and nobody is told.
std::vector<NoticeRecord> NoticesOf(AppServerStore& store, const JobRecord& job,
                                    const RunRecord& run) {
  try {
    return PlanNotices(store.Database(), job, run, Now());
  } catch (const Exception& e) {
    Log(QStringLiteral("job %1 run %2: no notices: %3").arg(job.Id).arg(run.Number)
            .arg(e.Message()));
  }
  return {};
}

}  // namespace

std::vector<JobOutcome> RunDueJobs(AppServerStore& store, const RunnerOptions& options,
                                   const std::atomic<bool>* stop) {
  std::vector<JobOutcome> outcomes;
  while (!(stop && *stop)) {
    const std::optional<JobRecord> job = store.ClaimDueJob(options.Clock());
    if (!job) break;
    RunRecord run;
    std::optional<double> next;
    outcomes.push_back(RunClaimed(*job, options, run, next));
    const JobOutcome& outcome = outcomes.back();
    run.State = outcome.State;
    run.Outcome = outcome.Text;
    run.Finished = options.Clock();
    if (run.Started == 0) run.Started = run.Finished;
    const std::vector<NoticeRecord> notices = NoticesOf(store, *job, run);
    store.FinishRun(outcome.JobId, run, next, notices);
    Log(QStringLiteral("job %1 run %2 %3: %4")
            .arg(outcome.JobId)
            .arg(outcome.Run)
            .arg(outcome.State, outcome.Text));
    if (!notices.empty() && options.NoticesQueued) options.NoticesQueued();
  }
  return outcomes;
}

JobRunner::JobRunner(RunnerOptions options)
    : StoreWorker(options.PlatformFolder, options.PollMs, QStringLiteral("job runner")),
      options_(std::move(options)) {}

JobRunner::~JobRunner() { Stop(); }

void JobRunner::Round(AppServerStore& store, const std::atomic<bool>* stop) {
  RunDueJobs(store, options_, stop);
}

int JobRunner::WaitMs(AppServerStore& store) const {
  const std::optional<double> next = store.NextRunTime();
  if (!next) return PollMs();
  const double untilNext = (*next - options_.Clock()) * kMsPerDay;
  return static_cast<int>(
      std::clamp(untilNext, double{kShortestWaitMs}, static_cast<double>(PollMs())));
}

}  // namespace qm::appserver
