// A job's run in a child process. The module's server library runs in a process of its own, so
// that a library that crashes fails its run alone and one that hangs is stopped at the time
// limit, while the server and the other jobs go on.
//
// The child is this program again (/proc/self/exe, the internal command "run-job"), started
// with posix_spawn in a process group of its own, with no signal blocked or ignored and no
// descriptor of the server but its standard error (the server's log). The parent writes the
// run to the child's standard input as one msgpack value
//   [job id, run number, module code, library folders, run parameters]
// and closes it; the child loads the library, runs the job and answers on its standard output
// with one msgpack value [state ("done" or "failed"), outcome text]. What the library itself
// writes to standard output goes to standard error. The child dies with the thread that
// started it.
//
// At the time limit, on a cancel request and when the server stops, the child's whole process
// group is killed. A run that ends without an answer fails with what ended it: the signal, or
// the exit code.
#pragma once

#include "platform/Variant.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <sys/types.h>

namespace qm::appserver {

// What the child runs.
struct ChildJob {
  QString JobId;
  int Run = 1;
  QString ModuleCode;
  QStringList LibraryFolders;  // searched in order for "<module code>S.dll"
  Variant Params;              // the run parameters handed to the controller's Run
};

// How the parent watches the child.
struct ChildWatch {
  int TimeLimitMs = 3600 * 1000;
  // Asked a few times a second while the child runs; true stops the run as cancelled.
  std::function<bool()> CancelRequested;
  const std::atomic<bool>* Stop = nullptr;  // set when the server stops
};

// How a run in a child ended.
struct ChildEnd {
  QString State;  // "done" or "failed"
  QString Text;
  bool Cancelled = false;
};

// Runs the job in a child and waits for its end; never raises.
ChildEnd RunInChild(const ChildJob& job, const ChildWatch& watch);

// The child's side, the internal command "run-job": reads the run from standard input, runs
// it and answers; `parent` is the process that started it. Answers the exit code.
int RunJobChild(pid_t parent);

// Runs the job in this process through its server library: the state and outcome text.
// Never raises.
ChildEnd RunThroughLibrary(const ChildJob& job);

}  // namespace qm::appserver
