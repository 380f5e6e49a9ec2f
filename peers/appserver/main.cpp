// qmx-appserver: the application server and the commands that look into its job queue.
//
//   qmx-appserver serve --platform DIR [--listen HOST:PORT] [--max-connections N] [--no-runner]
//                       [--http HOST:PORT] [--tls-cert FILE --tls-key FILE]
//                       [--open-timeout-ms N] [--idle-timeout-ms N] [--job-time-limit S]
//                       [--instance NAME] [--lease-seconds S]
//   qmx-appserver run-due --platform DIR [--now "yyyy-MM-dd hh:mm:ss"] [--job-time-limit S]
//                         [--instance NAME] [--lease-seconds S]
//   qmx-appserver cancel ID --platform DIR
//   qmx-appserver purge --platform DIR [--now "yyyy-MM-dd hh:mm:ss"]
//   qmx-appserver jobs --platform DIR
//   qmx-appserver job ID --json --platform DIR [--codepage N]
//   qmx-appserver preview ID --platform DIR [--count N]
//   qmx-appserver update-key --platform DIR
//   qmx-appserver inbox USER --platform DIR
//   qmx-appserver init | user | rights | setting | backup ...   (Admin.h)
//
// Without --platform a command works on the server installation's folder (the registry's
// "ServerPath"), when there is one.
// "serve" listens on 127.0.0.1 at the port of the server configuration ("ServerPort" of
// "DBPasswordCtrl" in CorvaneS.ini, 211 by default) unless --listen says otherwise; with port 0
// the system picks a free port. Its first line on standard output is the port it listens on;
// with --http it also serves the web report page (WebReports.h) and the portal's web service
// (PortalService.h) and prints "http PORT" as its second line; its log goes to standard error.
// SIGTERM and SIGINT stop it cleanly. Unless --no-runner is given it runs due jobs in the background (JobRunner.h); jobs it left running when it was
// killed become failed when it starts again. "run-due" runs the jobs due now (or at the moment
// --now gives, as the runner's clock) once and prints "ID<tab>STATE<tab>OUTCOME" for each run.
// A serving server also delivers the completion notices of the jobs' runs (Delivery.h), and
// "run-due" makes one attempt of each notice that is due once it has run the jobs. "inbox"
// prints a user's system messages, "moment<tab>new|read<tab>text" each, oldest first, and
// leaves them as they are. "preview" prints the next N runs (5 by default) of a waiting job,
// "run<tab>moment<tab>option values" each, after a line "# note" when its schedule has one.
// "update-key" makes a new key with which the update source (UpdateSource.h) seals the
// libraries it publishes, and prints "public <hex>", the public key workstations take updates
// with ("[Update] PublicKey").
// Callers log in and present their session ticket when they open a module object
// (ModuleSession.h); the session settings are those of Admin.h, and a server asked for trusted
// local mode on an address other than loopback does not start.
// Jobs run in child processes, each this program with the internal command "run-job"
// (JobChild.h); --job-time-limit replaces the time limit of the server configuration
// ("TimeLimit" of [Jobs]), --instance and --lease-seconds the name the server claims jobs under
// and how long a claim holds ("Instance" and "LeaseSeconds" of [Jobs]; JobRunner.h).
// The data is kept where AppServerStore.h's StorageOf says: the platform folder's SQLite file,
// or a PostgreSQL database that several servers may share. "cancel" stops a running job (the runner kills its child, and the
// run fails with "cancelled") or makes a waiting one fail with "cancelled" instead of running;
// it prints "ID<tab>cancelled" or "ID<tab>stopping", and fails for a job that has ended.
// "purge" deletes the jobs that ended more than KeepDays ([Jobs], 90 by default) before now
// (or --now), with their runs and reports, and prints their ids.
#include <sys/signalfd.h>
#include <unistd.h>

#include <QDir>
#include <QJsonDocument>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>
#include <csignal>
#include <cstdio>

#include "environment/CorvaneINI.h"
#include "peers/appserver/Admin.h"
#include "peers/appserver/AppServerStore.h"
#include "peers/appserver/Delivery.h"
#include "peers/appserver/JobChild.h"
#include "peers/appserver/JobPackage.h"
#include "peers/appserver/JobRunner.h"
#include "peers/appserver/Notices.h"
#include "peers/appserver/Server.h"
#include "peers/appserver/UpdateSource.h"
#include "peers/appserver/WebReports.h"
#include "platform/RpcProtocol.h"
#include "platform/Tls.h"
#include "platform/VariantWire.h"

namespace {

using namespace qm::appserver;

constexpr int kUsageError = 2;

struct Arguments {
  QString command;
  QStringList positional;
  QMap<QString, QString> options;  // "--name" -> value ("" for a flag)
};

// Options that take no value.
bool IsFlag(const QString& name) {
  return name == QLatin1String("--json") || name == QLatin1String("--no-runner") ||
         name == QLatin1String("--demo");
}

Arguments Parse(int argc, char** argv) {
  Arguments parsed;
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromLocal8Bit(argv[i]);
    if (arg.startsWith(QLatin1String("--"))) {
      const bool flag = IsFlag(arg) || i + 1 >= argc;
      parsed.options.insert(arg, flag ? QString() : QString::fromLocal8Bit(argv[++i]));
    } else if (parsed.command.isEmpty()) {
      parsed.command = arg;
    } else {
      parsed.positional << arg;
    }
  }
  return parsed;
}

int Usage() {
  std::fputs(
      "usage: qmx-appserver serve --platform DIR [--listen HOST:PORT] "
      "[--max-connections N] [--no-runner] [--http HOST:PORT]\n"
      "                           [--tls-cert FILE --tls-key FILE] [--open-timeout-ms N] "
      "[--idle-timeout-ms N]\n"
      "                           [--job-time-limit S] [--instance NAME] [--lease-seconds S]\n"
      "       qmx-appserver run-due --platform DIR [--now \"yyyy-MM-dd hh:mm:ss\"] "
      "[--job-time-limit S]\n"
      "                             [--instance NAME] [--lease-seconds S]\n"
      "       qmx-appserver cancel ID --platform DIR\n"
      "       qmx-appserver purge --platform DIR [--now \"yyyy-MM-dd hh:mm:ss\"]\n"
      "       qmx-appserver jobs --platform DIR\n"
      "       qmx-appserver job ID --json --platform DIR [--codepage N]\n"
      "       qmx-appserver preview ID --platform DIR [--count N]\n"
      "       qmx-appserver update-key --platform DIR\n"

      "       qmx-appserver inbox USER --platform DIR\n"
      "       qmx-appserver init [--demo] [--password-file F] --platform DIR\n"
      "       qmx-appserver user add USER --company C [--name N] [--password-file F]\n"
      "       qmx-appserver user passwd USER [--password-file F]\n"
      "       qmx-appserver user disable|enable USER\n"
      "       qmx-appserver rights USER [PROGRAM FLAGS --db DB [--text T]]\n"
      "       qmx-appserver setting NAME VALUE [--company C]\n"
      "       qmx-appserver backup FILE --platform DIR\n",
      stderr);
  return kUsageError;
}

void Print(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  std::fwrite(utf8.constData(), 1, static_cast<std::size_t>(utf8.size()), stdout);
  std::fflush(stdout);
}

// "HOST:PORT", "[v6]:PORT"; false when it does not read.
bool ParseListen(const QString& text, ServerOptions& options) {
  const int colon = text.lastIndexOf(QLatin1Char(':'));
  bool ok = false;
  const int port = text.mid(colon + 1).toInt(&ok);
  if (colon <= 0 || !ok || port < 0 || port > 65535) return false;
  QString host = text.left(colon);
  if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
    host = host.mid(1, host.size() - 2);
  options.Host = host;
  options.Port = port;
  return true;
}

// A descriptor that becomes readable on SIGTERM or SIGINT; the signals no longer kill.
int StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);  // before any thread, so all inherit it
  std::signal(SIGPIPE, SIG_IGN);
  return ::signalfd(-1, &set, SFD_CLOEXEC);
}

// The endpoint port of the server configuration; the built-in one when there is no
// configuration or its port is out of range.
int ConfiguredPort(int builtIn) {
  const qm::TCorvaneIniS server;
  if (server.IniFileName.isEmpty()) return builtIn;
  const int port = server.DBSettings.At(2, 1).ToInt();
  return port > 0 && port <= 65535 ? port : builtIn;
}

// TLS and the time-outs of the connections: the certificate and key of --tls-cert and
// --tls-key, else of the server configuration ("[TLS] Certificate", "PrivateKey"). A server
// reachable from other computers speaks TLS only. False (with the reason logged) when the
// server must not start.
bool ApplyConnectionOptions(const Arguments& args, ServerOptions& options) {
  const qm::TCorvaneIniS server;
  const QString certificate =
      args.options.value(QStringLiteral("--tls-cert"), server.TlsCertificate);
  const QString key = args.options.value(QStringLiteral("--tls-key"), server.TlsPrivateKey);
  if (!certificate.isEmpty() || !key.isEmpty()) {
    try {
      options.Tls = qm::tls::Context::ForServer(certificate, key);
    } catch (const qm::Exception& e) {
      Log(e.Message());
      return false;
    }
  } else if (!qm::rpc::IsLoopbackHost(options.Host)) {
    Log(QStringLiteral("listening on %1 needs TLS: give the certificate and key ([TLS] "
                       "Certificate and PrivateKey of the server configuration, or --tls-cert "
                       "and --tls-key)")
            .arg(options.Host));
    return false;
  }
  for (const auto& [name, value] : {std::pair{"--open-timeout-ms", &options.OpenTimeoutMs},
                                    {"--idle-timeout-ms", &options.IdleTimeoutMs}}) {
    if (!args.options.contains(QLatin1String(name))) continue;
    bool ok = false;
    *value = args.options.value(QLatin1String(name)).toInt(&ok);
    if (!ok || *value < 1) return false;
  }
  return true;
}

// The runner's options of the server configuration, with the time limit of --job-time-limit
// (whole seconds). False when the option does not read.
bool RunnerOptionsOf(const Arguments& args, const QString& folder, RunnerOptions& options) {
  options = ServerRunnerOptions(folder);
  if (args.options.contains(QStringLiteral("--instance"))) {
    options.Instance = args.options.value(QStringLiteral("--instance")).trimmed();
    if (options.Instance.isEmpty()) return false;
  }
  for (const auto& [name, value] : {std::pair{"--job-time-limit", &options.TimeLimitMs},
                                    {"--lease-seconds", &options.LeaseSeconds}}) {
    if (!args.options.contains(QLatin1String(name))) continue;
    bool ok = false;
    const int seconds = args.options.value(QLatin1String(name)).toInt(&ok);
    if (!ok || seconds < 1 || seconds > 7 * 24 * 3600) return false;
    *value = value == &options.TimeLimitMs ? seconds * 1000 : seconds;
  }
  return true;
}

int Serve(const Arguments& args, const QString& folder) {
  ServerOptions options;
  options.PlatformFolder = folder;
  options.Port = ConfiguredPort(options.Port);
  if (args.options.contains(QStringLiteral("--listen")) &&
      !ParseListen(args.options.value(QStringLiteral("--listen")), options))
    return Usage();
  if (!ApplyConnectionOptions(args, options)) return kUsageError;
  if (args.options.contains(QStringLiteral("--max-connections"))) {
    options.MaxConnections = args.options.value(QStringLiteral("--max-connections")).toInt();
    if (options.MaxConnections < 1) return Usage();
  }
  QString refusal;
  const std::optional<SessionPolicy> sessions = ReadSessionPolicy(options.Host, &refusal);
  if (!sessions) {
    Log(refusal);
    return 1;
  }
  options.Sessions = *sessions;
  if (sessions->TrustedLocal)
    Log(QStringLiteral("trusted local mode: an open without a session ticket is taken for the "
                       "user it names"));
  RunnerOptions runnerOptions;
  if (!RunnerOptionsOf(args, folder, runnerOptions)) return Usage();
  AppServerStore startup(folder);  // creates the schema
  startup.SetClaims(runnerOptions.Instance, runnerOptions.LeaseSeconds);
  const int interrupted = startup.FailInterruptedJobs();
  if (interrupted > 0) Log(QStringLiteral("%1 interrupted jobs marked failed").arg(interrupted));
  const int stopFd = StopSignals();
  DeliveryWorker delivery(DeliveryOptions{.PlatformFolder = folder});
  runnerOptions.NoticesQueued = [&delivery] { delivery.Wake(); };
  JobRunner runner(runnerOptions);
  delivery.Start();
  if (!args.options.contains(QStringLiteral("--no-runner"))) {
    options.JobSubmitted = [&runner] { runner.Wake(); };
    runner.Start();
  }
  Server server(options);
  const int port = server.Listen();
  Print(QStringLiteral("%1\n").arg(port));
  std::unique_ptr<WebReportServer> web;
  if (args.options.contains(QStringLiteral("--http"))) {
    ServerOptions http;
    if (!ParseListen(args.options.value(QStringLiteral("--http")), http)) return Usage();
    web = std::make_unique<WebReportServer>(folder);
    const int httpPort = web->Listen(http.Host, http.Port);
    web->Start();
    Print(QStringLiteral("http %1\n").arg(httpPort));
    Log(QStringLiteral("web reports on http://%1:%2").arg(http.Host).arg(httpPort));
  }
  Log(QStringLiteral("listening on %1:%2, platform folder %3")
          .arg(options.Host)
          .arg(port)
          .arg(folder));
  server.Run(stopFd);
  if (web) web->Stop();
  runner.Stop();
  delivery.Stop();
  ::close(stopFd);
  return 0;
}

// "yyyy-MM-dd hh:mm:ss" (or "yyyy-MM-ddThh:mm:ss") as an automation date.
std::optional<double> ParseMoment(const QString& text) {
  static const QRegularExpression form(
      QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})[ T](\\d{2}):(\\d{2}):(\\d{2})$"));
  const QRegularExpressionMatch m = form.match(text.trimmed());
  double date = 0;
  if (!m.hasMatch() || m.captured(4).toInt() > 23 || m.captured(5).toInt() > 59 ||
      m.captured(6).toInt() > 59 ||
      !qm::TryEncodeDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                         date))
    return std::nullopt;
  return date + qm::EncodeTime(m.captured(4).toInt(), m.captured(5).toInt(),
                               m.captured(6).toInt(), 0);
}

// The clock of --now, when given; false when it does not read.
bool ApplyNow(const Arguments& args, RunnerOptions& options) {
  if (!args.options.contains(QStringLiteral("--now"))) return true;
  const std::optional<double> now = ParseMoment(args.options.value(QStringLiteral("--now")));
  if (!now) return false;
  options.Clock = [moment = *now] { return moment; };
  return true;
}

int RunDue(const Arguments& args, const QString& folder) {
  RunnerOptions options;
  if (!RunnerOptionsOf(args, folder, options) || !ApplyNow(args, options)) return Usage();
  AppServerStore store(folder);
  for (const JobOutcome& outcome : RunDueJobs(store, options))
    Print(QStringList{outcome.JobId, outcome.State, outcome.Text}.join(QLatin1Char('\t')) +
          QLatin1Char('\n'));
  DeliverDueNotices(store, DeliveryOptions{.PlatformFolder = folder});
  return 0;
}

int CancelJob(const Arguments& args, const QString& folder) {
  if (args.positional.size() != 1) return Usage();
  const QString id = args.positional.front();
  AppServerStore store(folder);
  switch (store.CancelJob(id, qm::Now())) {
    case AppServerStore::CancelAnswer::Cancelled:
      Print(id + QStringLiteral("\tcancelled\n"));
      return 0;
    case AppServerStore::CancelAnswer::Asked:
      Print(id + QStringLiteral("\tstopping\n"));
      return 0;
    case AppServerStore::CancelAnswer::Ended:
      Log(QStringLiteral("job %1 has ended: there is nothing to cancel").arg(id));
      return 1;
    case AppServerStore::CancelAnswer::NoSuchJob:
      break;
  }
  Log(QStringLiteral("there is no job %1").arg(id));
  return 1;
}

int Purge(const Arguments& args, const QString& folder) {
  RunnerOptions options = ServerRunnerOptions(folder);
  if (!args.positional.isEmpty() || !ApplyNow(args, options)) return Usage();
  AppServerStore store(folder);
  for (const QString& id : PurgeFinishedJobs(store, options)) Print(id + QLatin1Char('\n'));
  return 0;
}

int ListJobs(const QString& folder) {
  AppServerStore store(folder);
  Print(QStringLiteral("id\tstate\tmode\trun at\tmodule\tcompany\tuser\tcomputer\toutcome\n"));
  for (const JobRecord& job : store.Jobs())
    Print(QStringList{job.Id, job.State, QString::number(job.GenerationMode), DateText(job.RunAt),
                      job.ModuleCode, job.CompanyId, job.UserId, job.Computer.value_or(QString()),
                      job.Outcome}
              .join(QLatin1Char('\t')) +
          QLatin1Char('\n'));
  return 0;
}

int ExportJob(const Arguments& args, const QString& folder) {
  if (args.positional.size() != 1 || !args.options.contains(QStringLiteral("--json")))
    return Usage();
  const int codePage =
      args.options.value(QStringLiteral("--codepage"), QString::number(ServerCodePage())).toInt();
  AppServerStore store(folder);
  const std::optional<JobRecord> job = store.Job(args.positional.front());
  if (!job) {
    Log(QStringLiteral("there is no job %1").arg(args.positional.front()));
    return 1;
  }
  QJsonObject json = JobToJson(*job, store.Runs(job->Id), codePage);
  json.insert(QStringLiteral("notices"),
              NoticesToJson(NoticeStore(store.Database()).Notices(job->Id)));
  Print(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Indented)));
  return 0;
}

int PrintInbox(const Arguments& args, const QString& folder) {
  if (args.positional.size() != 1) return Usage();
  AppServerStore store(folder);
  for (const NoticeStore::InboxMessage& message :
       NoticeStore(store.Database()).Inbox(args.positional.front()))
    Print(QStringLiteral("%1\t%2\t%3\n")
              .arg(qm::MomentText(message.Created),
                   message.Read ? QStringLiteral("read") : QStringLiteral("new"), message.Body));
  return 0;
}

int PreviewJob(const Arguments& args, const QString& folder) {
  bool ok = true;
  const int count = args.options.value(QStringLiteral("--count"), QStringLiteral("5")).toInt(&ok);
  if (args.positional.size() != 1 || !ok || count < 1) return Usage();
  AppServerStore store(folder);
  const std::optional<JobRecord> job = store.Job(args.positional.front());
  if (!job) {
    Log(QStringLiteral("there is no job %1").arg(args.positional.front()));
    return 1;
  }
  if (job->State != kJobWaiting) return 0;  // nothing more to run
  if (!job->Periodic) {
    const RunRecord run = PlanRun(*job);
    Print(QStringLiteral("%1\t%2\t%3\n")
              .arg(run.Number)
              .arg(qm::MomentText(run.RunAt), qm::ValueLine(qm::DecodeVariant(run.Values))));
    return 0;
  }
  const qm::TPeriodicJob schedule = ScheduleOf(*job);
  if (!schedule.Note().isEmpty()) Print(QStringLiteral("# %1\n").arg(schedule.Note()));
  for (const QString& line : schedule.Preview(job->Runs + 1, count))
    Print(line + QLatin1Char('\n'));
  return 0;
}

int Run(const Arguments& args) {
  if (args.command == QLatin1String("run-job"))  // a job's run, in a child of the runner
    return RunJobChild(static_cast<pid_t>(args.options.value(QStringLiteral("--parent")).toLong()));
  QString folder = args.options.value(QStringLiteral("--platform"));
  if (folder.isEmpty()) folder = qm::TCorvaneIniS().PlatformFolder;  // the installation's
  if (folder.isEmpty()) return Usage();
  if (args.command == QLatin1String("init")) QDir().mkpath(folder);
  if (!QDir(folder).exists()) {
    Log(QStringLiteral("the platform folder %1 does not exist").arg(folder));
    return 1;
  }
  if (args.command == QLatin1String("serve") && args.positional.isEmpty())
    return Serve(args, folder);
  if (args.command == QLatin1String("jobs") && args.positional.isEmpty()) return ListJobs(folder);
  if (args.command == QLatin1String("run-due") && args.positional.isEmpty())
    return RunDue(args, folder);
  if (args.command == QLatin1String("job")) return ExportJob(args, folder);
  if (args.command == QLatin1String("preview")) return PreviewJob(args, folder);
  if (args.command == QLatin1String("update-key") && args.positional.isEmpty()) {
    Print(QStringLiteral("public %1\n").arg(qm::appserver::CreateUpdateKey(folder)));
    return 0;
  }
  if (args.command == QLatin1String("inbox")) return PrintInbox(args, folder);
  if (const std::optional<int> done =
          RunAdminCommand(args.command, args.positional, args.options, folder))
    return *done;
  if (args.command == QLatin1String("cancel")) return CancelJob(args, folder);
  if (args.command == QLatin1String("purge")) return Purge(args, folder);
  return Usage();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(Parse(argc, argv));
  } catch (const qm::Exception& e) {
    Log(e.Message());
    return 1;
  }
}
