/*
 * Runs a job's server library in a separate process and watches it from the server. RunInChild
 * encodes the job as one value, opens two pipes, spawns this same executable with the run-job
 * command and hands its ends of the pipes to a ChildWatcher. The watcher's Wait loop polls, feeds
 * the request to the child's standard input, drains its answer and checks the stop flag, the time
 * limit and the cancel callback until the child is reaped or killed. In the child, RunJobChild
 * reads the whole request, decodes it with ReadChildJob, runs the library through RunLibrary and
 * writes a two-cell answer, which ChildWatcher::Ended decodes. The two sides share only the layout
 * of the request and answer values.
 */
#include "peers/appserver/JobChild.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>  // sigdescr_np
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "framework/SvrController.h"
#include "peers/appserver/AppServerStore.h"
#include "peers/appserver/Server.h"
#include "platform/System.h"
#include "platform/VariantWire.h"

// environ is passed to posix_spawn, so the child gets the server's environment unchanged.
extern char** environ;

namespace qm::appserver {

namespace {

using Clock = std::chrono::steady_clock;

// This is also the longest single poll wait, so a stop, the time limit or a cancel is noticed
// within about this many milliseconds.
constexpr int kCheckMs = 200;                     // how often a running child is looked after
constexpr std::size_t kLargestAnswer = 1 << 20;   // an answer is two short texts
// Upper bound of 1 GiB on the request bytes the child reads from standard input before it fails
// with a wire error.
constexpr std::size_t kLargestRequest = 1u << 30;

// --- the child's side ------------------------------------------------------------------------

// The library of a module, found in the first folder that holds it. The module code comes
// from a client's package, so it must be a plain name before it is part of a path.
std::unique_ptr<Library> LoadServerLibrary(const QString& moduleCode,
                                           const QStringList& folders) {
  // The pattern allows one to 32 letters, digits or underscores, so no slash, dot or space can
  // reach the path built below.
  static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_]{1,32}$"));
  if (!plainName.match(moduleCode).hasMatch())
    throw EFileError(
        QStringLiteral("The module code \"%1\" cannot name a server library").arg(moduleCode));
  // For example the module code "ab" gives the file name "ABS.dll".
  const QString name = moduleCode.toUpper() + QStringLiteral("S.dll");
  QStringList tried;
  for (const QString& folder : folders) {
    // Every candidate goes into tried, so the not-found message lists each path looked for, across
    // all folders and in order.
    for (const QString& candidate : LibraryCandidates(QDir(folder).filePath(name))) {
      tried << candidate;
      if (!QFileInfo(candidate).isFile()) continue;
      QString error;
      // The first candidate that exists as a file decides: if it fails to load, the error is
      // raised at once and later folders are not tried.
      if (std::unique_ptr<Library> library = Library::Load(candidate, &error)) return library;
      throw EFileError(
          QStringLiteral("Cannot load the server library %1: %2").arg(candidate, error));
    }
  }
  throw EFileError(QStringLiteral("The server library %1 was not found (looked for %2)")
                       .arg(name, tried.join(QStringLiteral(", "))));
}

// What a run left: the library's status and message, or the error it raised.
ChildEnd OutcomeOf(std::int32_t status, const QString& raised, const QString& message,
                   const QString& reportFile) {
  QStringList parts;
  // The library's own message takes the place of a raised error's text; the raised text appears
  // only when the message is empty.
  if (!message.isEmpty())
    parts << message;
  else if (!raised.isEmpty())
    parts << raised;
  if (!reportFile.isEmpty()) parts << QStringLiteral("report ") + reportFile;
  // A run is done only when the status is srDone and nothing was raised; for example status
  // srDone, message "ok" and report "r.txt" give done with the text "ok; report r.txt".
  const bool done = status == srDone && raised.isEmpty();
  return {done ? kJobDone : kJobFailed, parts.join(QStringLiteral("; "))};
}

ChildEnd RunLibrary(const ChildJob& job) {
  const std::unique_ptr<Library> library = LoadServerLibrary(job.ModuleCode, job.LibraryFolders);
  // A missing export comes back null and is reported below rather than called.
  const auto get = reinterpret_cast<TGetSvrControllerFunction>(
      library->Symbol(kGetSvrControllerName));
  if (!get) throw EFileError(library->Path() + QStringLiteral(" exports no GetSvrController"));
  std::unique_ptr<TSvrController> controller(get());
  if (!controller) throw EFileError(library->Path() + QStringLiteral(" gave no controller"));
  QString raised;
  // Errors from Run are caught here so that the status, message and report file can still be read;
  // errors from loading pass on to RunThroughLibrary.
  try {
    controller->Run(job.Params);
  } catch (const Exception& e) {
    raised = e.Message();
  } catch (const std::exception& e) {
    raised = QString::fromUtf8(e.what());
  }
  // The outcome is built while the controller still exists, since its texts come from it.
  const ChildEnd end = OutcomeOf(controller->GetStatus(), raised,
                                 QString::fromStdU16String(controller->GetMessageText()),
                                 QString::fromStdU16String(controller->GetReportFile()));
  controller.reset();  // its code goes with the library
  return end;
}

// Reads until end of file; a read error other than EINTR also ends the loop and returns what has
// arrived, and more than largest bytes raises a wire error.
std::string ReadAll(int fd, std::size_t largest) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > largest) throw EWireError(QStringLiteral("The run is too large"));
  }
}

// Returns false when a write fails or writes nothing, so the caller knows no answer got through.
bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

ChildJob ReadChildJob(const std::string& bytes) {
  const Variant request = DecodeVariant(bytes);
  // The request must be one-dimensional with exactly five cells, in the order RunInChild encodes
  // them.
  if (request.DimCount() != 1 || request.Bound(1).Count() != 5)
    throw EWireError(QStringLiteral("The run is not [job, run, module, folders, parameters]"));
  ChildJob job;
  job.JobId = VarToStr(request[0]);
  job.Run = request[1].ToInt();
  job.ModuleCode = VarToStr(request[2]);
  const Variant& folders = request[3];
  for (int i = 0; i < folders.CellCount(); ++i) job.LibraryFolders << VarToStr(folders.Cell(i));
  job.Params = request[4];
  return job;
}

// --- the parent's side -----------------------------------------------------------------------

struct Pipe {
  // Both ends stay -1 when pipe2 fails; Open reports that, and errno keeps the reason for the
  // caller.
  int Read = -1, Write = -1;
  Pipe() {
    int fds[2];
    // O_CLOEXEC keeps these ends out of any spawned program; the child only gets the two ends
    // copied onto its standard input and output, and those copies lose the flag.
    if (::pipe2(fds, O_CLOEXEC) == 0) {
      Read = fds[0];
      Write = fds[1];
    }
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  bool Open() const { return Read >= 0 && Write >= 0; }
  void CloseRead() { Close(Read); }
  void CloseWrite() { Close(Write); }
  // Resetting to -1 makes a second close, from the destructor or another owner, do nothing.
  static void Close(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

class SpawnSettings {
 public:
  // input becomes the child's standard input and output its standard output; every descriptor
  // above standard error is closed in the child.
  SpawnSettings(int input, int output) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_adddup2(&actions_, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions_, output, STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
    posix_spawnattr_init(&attributes_);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // The server blocks its stop signals and ignores SIGPIPE; the library gets neither.
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setsigdefault(&attributes_, &all);
    // Group 0 makes the child the leader of a new process group whose id is its pid, so kill(-pid)
    // in Wait also reaches any processes the library starts.
    posix_spawnattr_setpgroup(&attributes_, 0);
    // Without these flags posix_spawn ignores the group, mask and default-signal settings above.
    posix_spawnattr_setflags(&attributes_,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;
  const posix_spawn_file_actions_t* Actions() const { return &actions_; }
  const posix_spawnattr_t* Attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

// Starts this program as the child of a run; the error number when it cannot.
int Spawn(const ChildJob& job, int input, int output, pid_t& pid) {
  const SpawnSettings settings(input, output);
  // The pid passed after "--parent" lets RunJobChild see that the server is already gone.
  std::string id = job.JobId.toStdString(), run = std::to_string(job.Run);
  std::string parent = std::to_string(::getpid());
  std::string name = "qmx-appserver", command = "run-job", parentOption = "--parent";
  char* argv[] = {name.data(), command.data(), id.data(),    run.data(),
                  parentOption.data(), parent.data(), nullptr};
  // /proc/self/exe starts the very executable that is running; posix_spawn returns the error
  // number instead of setting errno.
  return posix_spawn(&pid, "/proc/self/exe", settings.Actions(), settings.Attributes(), argv,
                     environ);
}

// A write that costs nothing when the child is already gone: the SIGPIPE it would raise is
// held back and taken away again.
ssize_t WriteWithoutSigpipe(int fd, const char* data, std::size_t size) {
  sigset_t pipeSignal, previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  // With SIGPIPE blocked, a write to a closed pipe fails with EPIPE instead of ending the server,
  // and the signal stays pending for this thread.
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  const ssize_t written = ::write(fd, data, size);
  const int error = errno;
  if (written < 0 && error == EPIPE) {
    // A zero timeout takes the pending SIGPIPE without waiting, so it is not delivered once the
    // old mask comes back.
    const timespec now{};
    sigtimedwait(&pipeSignal, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  // errno is put back because the signal calls may change it, and Feed tests it after this
  // returns.
  errno = error;
  return written;
}

// A descriptor that becomes readable when the process ends; -1 when the system has none.
int ProcessDescriptor(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

QString ErrorText(int error) {
  return QString::fromStdString(std::generic_category().message(error));
}

QString SignalText(int signal) {
  // sigdescr_np returns null for a number it does not know, and then only the number is printed.
  const char* description = sigdescr_np(signal);
  return description ? QStringLiteral("%1 (%2)").arg(signal).arg(QString::fromUtf8(description))
                     : QString::number(signal);
}

// Watches one child from its start to its end.
class ChildWatcher {
 public:
  // The watcher owns input, output and the process descriptor and closes them; watch is held by
  // reference and must outlive it.
  ChildWatcher(pid_t pid, const ChildWatch& watch, int input, int output, std::string request)
      : pid_(pid), watch_(watch), input_(input), output_(output), request_(std::move(request)),
        processFd_(ProcessDescriptor(pid)) {
    ::fcntl(input_, F_SETFL, O_NONBLOCK);
    ::fcntl(output_, F_SETFL, O_NONBLOCK);
  }
  ~ChildWatcher() {
    Pipe::Close(input_);
    Pipe::Close(output_);
    Pipe::Close(processFd_);
  }
  ChildWatcher(const ChildWatcher&) = delete;
  ChildWatcher& operator=(const ChildWatcher&) = delete;

  ChildEnd Wait();

 private:
  void PollOnce(int timeoutMs);
  void Feed();
  void Drain();
  bool Reaped();
  // Why the run must end now, none while it may go on.
  std::optional<ChildEnd> StopReason();
  ChildEnd Ended() const;

  pid_t pid_;
  const ChildWatch& watch_;
  int input_, output_;
  std::string request_;
  // How much of request_ is written, so Feed resumes where a full pipe stopped it.
  std::size_t sent_ = 0;
  std::string answer_;
  int processFd_;
  int status_ = 0;
  // deadline_ is declared after watch_, so watch_ is set when this runs; the limit counts from the
  // watcher's creation.
  const Clock::time_point deadline_ =
      Clock::now() + std::chrono::milliseconds(watch_.TimeLimitMs);
  // Starting at now makes the first StopReason call ask CancelRequested at once.
  Clock::time_point nextCheck_ = Clock::now();
};

ChildEnd ChildWatcher::Wait() {
  for (;;) {
    const auto untilDeadline =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
    // The wait is the time left, clamped to 0..kCheckMs: 50 ms left gives 50, 5000 ms left gives
    // 200, a deadline already past gives 0.
    PollOnce(static_cast<int>(std::clamp<long long>(untilDeadline, 0, kCheckMs)));
    // Reaping is checked before the stop reasons, so a child that ended keeps its own answer even
    // if the limit passed in the same turn; Drain reads what is still in the pipe.
    if (Reaped()) {
      Drain();
      return Ended();
    }
    if (std::optional<ChildEnd> reason = StopReason()) {
      ::kill(-pid_, SIGKILL);  // the whole group, before the leader is reaped
      // The blocking wait reaps the killed leader so that no zombie is left.
      while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
      }
      return *reason;
    }
  }
}

void ChildWatcher::PollOnce(int timeoutMs) {
  pollfd fds[3];
  nfds_t count = 0;
  // Closed descriptors (-1) are left out, so after Feed and Drain finish only the process
  // descriptor, if any, is polled.
  if (input_ >= 0) fds[count++] = {input_, POLLOUT, 0};
  if (output_ >= 0) fds[count++] = {output_, POLLIN, 0};
  if (processFd_ >= 0) fds[count++] = {processFd_, POLLIN, 0};
  // On a timeout or a poll error nothing is handled here; Wait still checks Reaped and StopReason
  // every turn.
  if (::poll(fds, count, timeoutMs) <= 0) return;
  for (nfds_t i = 0; i < count; ++i) {
    // Any event, POLLHUP or POLLERR included, calls the handler, whose read or write then meets
    // the pipe's end.
    if (fds[i].revents == 0) continue;
    if (fds[i].fd == input_) Feed();
    if (fds[i].fd == output_) Drain();
  }
}

// Writes what the pipe takes of the run; closes it when all is written or the child is gone.
void ChildWatcher::Feed() {
  while (sent_ < request_.size()) {
    const ssize_t n = WriteWithoutSigpipe(input_, request_.data() + sent_, request_.size() - sent_);
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN means the pipe is full and the rest waits for the next POLLOUT; other failures, such
    // as EPIPE from a child that is gone, fall through to the close.
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) break;
    sent_ += static_cast<std::size_t>(n);
  }
  // Closing gives the child end of file, which its ReadAll needs to finish.
  Pipe::Close(input_);
}

// Reads what the child answered so far; closes the pipe at its end.
void ChildWatcher::Drain() {
  char buffer[4096];
  while (output_ >= 0) {
    const ssize_t n = ::read(output_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    // The size test comes before the append, so the answer can pass kLargestAnswer by at most one
    // buffer before reading stops.
    if (n <= 0 || answer_.size() > kLargestAnswer) {
      Pipe::Close(output_);
      return;
    }
    answer_.append(buffer, static_cast<std::size_t>(n));
  }
}

bool ChildWatcher::Reaped() {
  for (;;) {
    const pid_t reaped = ::waitpid(pid_, &status_, WNOHANG);
    if (reaped < 0 && errno == EINTR) continue;
    // An error other than EINTR also counts as reaped, so Wait does not loop on a child that can
    // no longer be waited for.
    return reaped == pid_ || reaped < 0;
  }
}

std::optional<ChildEnd> ChildWatcher::StopReason() {
  // The checks run in a fixed order: server stop, time limit, cancel callback.
  if (watch_.Stop && *watch_.Stop)
    return ChildEnd{kJobFailed, QStringLiteral("The application server stopped while the job ran")};
  const Clock::time_point now = Clock::now();
  if (now >= deadline_) {
    // Rounds up to whole seconds: 1500 ms reports 2 s.
    const int seconds = (watch_.TimeLimitMs + 999) / 1000;
    return ChildEnd{kJobFailed, QStringLiteral("ran longer than %1 s").arg(seconds)};
  }
  // The cancel callback is asked at most once per kCheckMs, and never when none is set.
  if (now < nextCheck_ || !watch_.CancelRequested) return std::nullopt;
  nextCheck_ = now + std::chrono::milliseconds(kCheckMs);
  if (watch_.CancelRequested()) return ChildEnd{kJobFailed, QStringLiteral("cancelled"), true};
  return std::nullopt;
}

// The child's answer, else what ended it.
ChildEnd ChildWatcher::Ended() const {
  try {
    const Variant answer = DecodeVariant(answer_);
    // Only a one-dimensional two-cell answer whose state is done or failed is taken; anything else
    // falls through to the wait status.
    if (answer.DimCount() == 1 && answer.Bound(1).Count() == 2) {
      const QString state = VarToStr(answer[0]);
      if (state == kJobDone || state == kJobFailed) return {state, VarToStr(answer[1])};
    }
  } catch (const Exception&) {
    // no answer, or a broken one: what ended the child says more
  }
  if (WIFSIGNALED(status_))
    return {kJobFailed, QStringLiteral("ended by signal %1").arg(SignalText(WTERMSIG(status_)))};
  // A child that neither was signalled nor exited normally reports exit code -1.
  return {kJobFailed, QStringLiteral("ended with exit code %1 without an answer")
                          .arg(WIFEXITED(status_) ? WEXITSTATUS(status_) : -1)};
}

}  // namespace

// Every Exception or std::exception from loading or running the library becomes a failed end
// carrying its text.
ChildEnd RunThroughLibrary(const ChildJob& job) {
  try {
    return RunLibrary(job);
  } catch (const Exception& e) {
    return {kJobFailed, e.Message()};
  } catch (const std::exception& e) {
    return {kJobFailed, QString::fromUtf8(e.what())};
  }
}

ChildEnd RunInChild(const ChildJob& job, const ChildWatch& watch) {
  // The cells follow the order ReadChildJob expects.
  const std::string request = EncodeVariant(VarArrayOf(
      {job.JobId, job.Run, job.ModuleCode, VarArrayOf(VariantList(job.LibraryFolders.begin(),
                                                                  job.LibraryFolders.end())),
       job.Params}));
  Pipe input, output;
  // errno still holds the reason from the failed pipe2.
  if (!input.Open() || !output.Open())
    return {kJobFailed, QStringLiteral("The run cannot start: %1").arg(ErrorText(errno))};
  pid_t pid = 0;
  // On a spawn failure both pipes are closed by their destructors.
  if (const int error = Spawn(job, input.Read, output.Write, pid))
    return {kJobFailed, QStringLiteral("The run cannot start: %1").arg(ErrorText(error))};
  // The parent closes the child's ends, so the child sees end of file on its input and the parent
  // sees end of file once every holder of the write end has closed it.
  input.CloseRead();
  output.CloseWrite();
  // std::exchange leaves -1 in each Pipe, so its destructor does not close what the watcher now
  // owns.
  ChildWatcher watcher(pid, watch, std::exchange(input.Write, -1),
                       std::exchange(output.Read, -1), request);
  return watcher.Wait();
}

int RunJobChild(pid_t parent) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // Checked after prctl, because a parent that died before the call would not raise the death
  // signal.
  if (parent > 0 && ::getppid() != parent) return 1;  // the server is gone already
  // The answer keeps the real standard output; the library's own output goes to the log.
  const int answer = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (answer < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return 1;
  ChildEnd end;
  try {
    // An oversized or malformed request still gets an answer, as a failed end.
    end = RunThroughLibrary(ReadChildJob(ReadAll(STDIN_FILENO, kLargestRequest)));
  } catch (const Exception& e) {
    end = {kJobFailed, e.Message()};
  }
  const bool answered = WriteAll(answer, EncodeVariant(VarArrayOf({end.State, end.Text})));
  ::close(answer);
  // _exit does not flush stdio, so buffered output is flushed here.
  std::fflush(nullptr);
  ::_exit(answered ? 0 : 1);  // nothing of the library is left to tidy up
}

}  // namespace qm::appserver
