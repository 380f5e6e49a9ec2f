#include "peers/appserver/JobRunner.h"

#include <chrono>

#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

#include "environment/CorvaneINI.h"
#include "environment/schedule/DateArithmetic.h"
#include "peers/appserver/JobChild.h"
#include "peers/appserver/JobPackage.h"
#include "peers/appserver/Notices.h"
#include "peers/appserver/Reports.h"
#include "peers/appserver/Server.h"
#include "peers/appserver/ServerIni.h"
#include "platform/System.h"
#include "platform/VariantWire.h"

namespace qm::appserver {

namespace {

constexpr double kMsPerDay = 86400000.0;
constexpr double kSecondsPerDay = 86400.0;
constexpr int kShortestWaitMs = 10;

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

// The settings of section [Jobs] of the server configuration.
void ReadJobSettings(RunnerOptions& options) {
  constexpr int kWeekSeconds = 7 * 24 * 3600;
  const ServerIniSection jobs("Jobs");
  if (const std::optional<int> limit = jobs.Integer("TimeLimit", 1, kWeekSeconds))
    options.TimeLimitMs = *limit * 1000;
  options.RetryCount = jobs.Integer("RetryCount", 0, 100).value_or(options.RetryCount);
  options.RetryDelaySeconds =
      jobs.Integer("RetryDelay", 0, kWeekSeconds).value_or(options.RetryDelaySeconds);
  options.KeepDays = jobs.Integer("KeepDays", 0, 100 * 366).value_or(options.KeepDays);
  if (const QString instance = jobs.Text("Instance"); !instance.isEmpty())
    options.Instance = instance;
  options.LeaseSeconds = jobs.Integer("LeaseSeconds", 1, kWeekSeconds).value_or(options.LeaseSeconds);
}

// Asked a few times a second while a run goes on: renews the claim every third of its lease,
// and stops the run when the job was cancelled or is no longer this server's.
class ClaimWatch {
 public:
  ClaimWatch(AppServerStore& store, const RunnerOptions& options, QString jobId)
      : store_(store), jobId_(std::move(jobId)),
        renewEvery_(std::chrono::milliseconds(std::max(options.LeaseSeconds * 1000 / 3, 1))),
        lastRenewal_(std::chrono::steady_clock::now()) {}

  bool StopRun() {
    try {
      const auto now = std::chrono::steady_clock::now();
      if (now - lastRenewal_ >= renewEvery_) {
        lastRenewal_ = now;
        if (!store_.RenewClaim(jobId_)) {
          Log(QStringLiteral("job %1 was taken over by another server; its run here stops")
                  .arg(jobId_));
          return true;
        }
      }
      return store_.CancelRequested(jobId_);
    } catch (const Exception& e) {
      Log(QStringLiteral("job %1: the claim cannot be renewed: %2").arg(jobId_, e.Message()));
      return false;  // the database may come back before the claim runs out
    }
  }

 private:
  AppServerStore& store_;
  QString jobId_;
  std::chrono::steady_clock::duration renewEvery_;
  std::chrono::steady_clock::time_point lastRenewal_;
};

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
  ReadJobSettings(options);
  return options;
}

namespace {

// The next run of a job with the option values it receives.
RunRecord PlannedRun(const JobRecord& job, const Variant& values) {
  RunRecord run;
  run.Number = job.Runs + 1;
  run.Attempt = job.Tries + 1;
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

namespace {

// Runs a claimed job once, in a child process, and answers how the run ended and when the job
// runs next. A periodic job's schedule is read once for both.
JobOutcome RunClaimed(const JobRecord& job, const RunnerOptions& options,
                      const ChildWatch& watch, RunRecord& run, std::optional<double>& next) {
  std::optional<TPeriodicJob> schedule;
  ChildJob child{job.Id, job.Runs + 1, job.ModuleCode, options.LibraryFolders, {}};
  try {
    if (job.Periodic) schedule.emplace(ScheduleOf(job));
    run = schedule ? PlannedRun(job, schedule->ValuesAt(job.RunAt)) : PlanRun(job);
    child.Params = RunParameters(job, run, options);
  } catch (const Exception& e) {
    run = PlannedRun(job, Variant());
    return {job.Id, kJobFailed, QStringLiteral("The run cannot be planned: ") + e.Message(),
            run.Number};
  }
  run.Started = options.Clock();
  const ChildEnd end = RunInChild(child, watch);
  if (schedule) next = schedule->RunMoment(run.Number + 1);
  return {job.Id, end.State, end.Text, run.Number, end.Cancelled};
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

// Stores how an attempt of a run ended: a failed one waits to be tried again while the
// settings allow it and nobody cancelled the job; a run that ended for good makes its notices.
void StoreOutcome(AppServerStore& store, const RunnerOptions& options, const JobRecord& job,
                  RunRecord& run, std::optional<double> next, const JobOutcome& outcome) {
  run.State = outcome.State;
  run.Outcome = outcome.Text;
  run.Finished = options.Clock();
  if (run.Started == 0) run.Started = run.Finished;
  AppServerStore::RunEnd end{next, std::nullopt};
  const bool retry = outcome.State == kJobFailed && !outcome.Cancelled &&
                     job.Tries < options.RetryCount && !store.CancelRequested(job.Id);
  if (retry) end = {std::nullopt, run.Finished + options.RetryDelaySeconds / kSecondsPerDay};
  const std::vector<NoticeRecord> notices =
      retry ? std::vector<NoticeRecord>{} : NoticesOf(store, job, run);
  store.FinishRun(job.Id, run, end, notices);
  Log(QStringLiteral("job %1 run %2 attempt %3 %4: %5")
          .arg(job.Id)
          .arg(run.Number)
          .arg(run.Attempt)
          .arg(outcome.State, outcome.Text));
  if (!notices.empty() && options.NoticesQueued) options.NoticesQueued();
}

// Deletes the report files of a purged job's runs: "<module>_<job id><run>[_<name>].txt".
void RemoveReports(const QString& platformFolder, const QString& jobId, const QString& module) {
  if (!IsPlainReportName(module)) return;  // it came from a client: no part of a pattern
  QDir reports(QDir(platformFolder).filePath(QStringLiteral("Reports")));
  const QRegularExpression name(
      QStringLiteral("^%1_%2\\d{4}(_[A-Za-z0-9_-]*)?\\.txt$").arg(module.toUpper(), jobId),
      QRegularExpression::CaseInsensitiveOption);
  const QStringList files = reports.entryList(
      {module + QLatin1Char('_') + jobId + QStringLiteral("*.txt")}, QDir::Files);
  for (const QString& file : files)
    if (name.match(file).hasMatch() && !reports.remove(file))
      Log(QStringLiteral("the report %1 of job %2 cannot be deleted").arg(file, jobId));
}

}  // namespace

std::vector<JobOutcome> RunDueJobs(AppServerStore& store, const RunnerOptions& options,
                                   const std::atomic<bool>* stop) {
  std::vector<JobOutcome> outcomes;
  store.SetClaims(options.Instance, options.LeaseSeconds);
  while (!(stop && *stop)) {
    const std::optional<JobRecord> job = store.ClaimDueJob(options.Clock());
    if (!job) break;
    ClaimWatch claim(store, options, job->Id);
    const ChildWatch watch{options.TimeLimitMs, [&claim] { return claim.StopRun(); }, stop};
    RunRecord run;
    std::optional<double> next;
    outcomes.push_back(RunClaimed(*job, options, watch, run, next));
    StoreOutcome(store, options, *job, run, next, outcomes.back());
  }
  return outcomes;
}

QStringList PurgeFinishedJobs(AppServerStore& store, const RunnerOptions& options) {
  QStringList purged;
  if (options.KeepDays <= 0) return purged;
  for (const auto& [id, module] : store.PurgeFinishedJobs(options.Clock() - options.KeepDays)) {
    RemoveReports(options.PlatformFolder, id, module);
    purged << id;
  }
  return purged;
}

JobRunner::JobRunner(RunnerOptions options)
    : StoreWorker(options.PlatformFolder, options.PollMs, QStringLiteral("job runner")),
      options_(std::move(options)) {}

JobRunner::~JobRunner() { Stop(); }

void JobRunner::Round(AppServerStore& store, const std::atomic<bool>* stop) {
  const double now = options_.Clock();
  if (options_.KeepDays > 0 && (!lastPurge_ || now - *lastPurge_ >= 1.0)) {
    lastPurge_ = now;  // once a day, also when it fails
    const QStringList purged = PurgeFinishedJobs(store, options_);
    if (!purged.isEmpty())
      Log(QStringLiteral("purged %1 jobs that ended more than %2 days ago")
              .arg(purged.size())
              .arg(options_.KeepDays));
  }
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
