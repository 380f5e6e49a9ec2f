// The job runner of the application server: runs the jobs that are due through their module's
// server library ("<module code>S.dll", export GetSvrController, see peers/EXGR05S/EXGR05S.h)
// and stores how each run ended. Each run executes in a child process with a time limit
// (JobChild.h): a library that crashes or hangs fails its run with the reason, and the server
// and the other jobs go on. A cancel request ("qmx-appserver cancel") stops a running job
// within a fraction of a second.
//
// A job's run parameters are the ones a workstation's direct query passes, built from the
// stored package: [job id, report name (environment element 14), company, user, database,
// option values (package element 2), mode 0, program type in upper case, run id (the first
// eight characters of the job id followed by "0001"), product id 0 (the server does not know
// it), false, the server's interface code page, the server's platform folder]; for program type
// "B" [job id, company, user, option values, database, run id, product id, platform folder].
// The run id is the first eight characters of the job id followed by the run's number in four
// digits. A periodic job runs at each moment of its schedule, each run with its date
// conditions moved to the run's date (environment/schedule), and waits again until its
// schedule ends; every run is stored with the values it received.
//
// A run of a job whose package names recipients makes completion notices (Notices.h), stored
// with the run; delivering them is not the runner's work (Delivery.h).
//
// Outcome: state "done" when the library reports every document kind done, else "failed";
// the outcome text names the report file and carries the library's message, or says why the
// job could not run (an invalid module code, no library, no export, an error of the run, the
// signal that ended it, "ran longer than N s", "cancelled"). A failed run is tried again, as
// often as the settings allow, once the retry delay has passed; each attempt is stored, and
// the notices go out when the run ends for good. A cancelled run is not tried again, and a
// cancelled periodic job does not run again.
//
// Settings, section [Jobs] of the server configuration (CorvaneS.ini), read when the runner
// starts:
//   TimeLimit   seconds a run may take before it is stopped (3600)
//   RetryCount  how often a failed run is tried again (0)
//   RetryDelay  seconds before a failed run is tried again (300)
//   KeepDays    days that finished jobs and their reports are kept (90; 0 keeps them for
//               ever); the serving server purges older ones when it starts and once a day
//   Instance    the name this server claims jobs under (the host name); several servers on
//               one database need different names
//   LeaseSeconds  how long a claim on a running job holds unless renewed (60); the runner
//               renews it every third of that while the run goes on, and a job whose server
//               stopped is taken over by another one once its claim ran out
#pragma once

#include "peers/PeerCalls.h"
#include "peers/appserver/AppServerStore.h"
#include "peers/appserver/StoreWorker.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace qm::appserver {

struct RunnerOptions {
  QString PlatformFolder;     // the server's; the reports go below it
  QStringList LibraryFolders;  // searched in order for the server libraries
  QString CodePage = QString::number(kServerCodePage);  // the server's interface code page
  int PollMs = 2000;          // longest wait before looking for due jobs again
  int TimeLimitMs = 3600 * 1000;  // longest run
  int RetryCount = 0;             // tries of a failed run after the first
  int RetryDelaySeconds = 300;
  int KeepDays = 90;  // finished jobs older than this are purged; 0 keeps them
  QString Instance = DefaultInstanceName();  // the name this server claims jobs under
  int LeaseSeconds = 60;                     // how long a claim holds unless renewed
  // The runner's clock, the one source of "now" for what is due and when runs happened.
  std::function<double()> Clock = [] { return Now(); };
  // Runs after a run that made completion notices (Notices.h) was stored.
  std::function<void()> NoticesQueued;
};

// The options of a server on a platform folder: the package folders of the server
// configuration ("WorkDLLPath" of CorvaneS.ini) when it can be read, then the folder of the
// server program; the settings of its section [Jobs].
RunnerOptions ServerRunnerOptions(const QString& platformFolder);

// How one run ended.
struct JobOutcome {
  QString JobId;
  QString State;  // kJobDone or kJobFailed
  QString Text;
  int Run = 1;
  bool Cancelled = false;
};

// The next run of a job: its number, the moment it was due and the option values it receives.
// Raises EConvertError when a periodic job's schedule or date rules no longer apply.
RunRecord PlanRun(const JobRecord& job);

// Runs every job that is due now, one after another, each in a child process, storing each
// outcome; once `stop` (when given) is set the run under way is stopped and no other begins.
std::vector<JobOutcome> RunDueJobs(AppServerStore& store, const RunnerOptions& options,
                                   const std::atomic<bool>* stop = nullptr);

// Deletes the jobs that ended more than KeepDays before the runner's clock, with their runs,
// notices and report files; nothing with KeepDays 0. Answers the ids of the deleted jobs.
QStringList PurgeFinishedJobs(AppServerStore& store, const RunnerOptions& options);

// Runs due jobs in a thread of its own until stopped; Wake when a job was submitted.
class JobRunner final : public StoreWorker {
 public:
  explicit JobRunner(RunnerOptions options);
  ~JobRunner() override;  // stops a running job

 private:
  void Round(AppServerStore& store, const std::atomic<bool>* stop) override;
  // Until the next timed job, at most PollMs.
  int WaitMs(AppServerStore& store) const override;

  RunnerOptions options_;
  std::optional<double> lastPurge_;  // on the runner's clock
};

}  // namespace qm::appserver
