// The application server under the load of many workstations, on loopback: simulated
// workstations (200 by default) each open the server's module object and its host services
// and, for a bounded time, submit jobs, ask for rights and read a lookup list, one call every
// THINK milliseconds or so (a person at a workstation, not a loop), once each has opened its
// session (an unmeasured first call on each object opens its database). Printed for each storage:
// the calls made, the throughput and the 50th and 99th percentile latency of each kind of
// call, for SQLite with one server, and for PostgreSQL (a throw-away cluster of the program's
// own) with one and with three servers sharing the database. Not a pass/fail test: the figures
// are to be read (the aim is a 99th percentile submission under 50 ms).
//
//   ServerLoadBench [--workstations N] [--seconds S] [--think MS]
//
// The jobs are set to run a day later, so the servers' job runners find nothing due and the
// figures are those of the calls. The servers trust a connection that names its user
// ([Security] TrustedLocal, loopback only): the load is the calls, not logins.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/LoopbackServers.h"
#include "platform/Automation.h"
#include "platform/RemoteChannel.h"
#include "platform/System.h"
#include "platform/Variant.h"
#include "tests/support/PgCluster.h"


namespace {

using qm::Variant;
using Clock = std::chrono::steady_clock;

struct Settings {
  int Workstations = 200;
  int Seconds = 20;
  int ThinkMs = 200;
};

void WriteText(const QString& path, const QByteArray& text) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
    throw std::runtime_error("cannot write " + path.toStdString());
}

// A platform folder whose server configuration (through a registry of its own) trusts
// loopback connections and names the database, when one is given.
class Installation {
 public:
  explicit Installation(const QByteArray& connection) {
    if (!dir_.isValid()) throw std::runtime_error("no temporary folder");
    QByteArray ini = "[Security]\nTrustedLocal=Y\n";
    if (!connection.isEmpty()) ini += "[Database]\nConnection=" + connection + "\n";
    WriteText(dir_.filePath(QStringLiteral("CorvaneS.ini")), ini);
    registry_ = dir_.filePath(QStringLiteral("server.reg"));
    WriteText(registry_, "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\QMX\\Corvane]\n"
                         "\"ServerPath\"=\"" + Folder().toUtf8() + "\"\n");
  }
  QString Folder() const { return dir_.path() + QLatin1Char('/'); }
  QString Registry() const { return registry_; }

 private:
  QTemporaryDir dir_;
  QString registry_;
};

// Starts qmx-appserver with `args`, the registry of `site`; its standard output is a pipe.
pid_t Spawn(const Installation& site, const std::vector<std::string>& args, int* output) {
  return qm::bench::SpawnServer(site.Registry().toStdString(), args, output);
}

// Runs a command of the server to its end.
void Command(const Installation& site, const std::vector<std::string>& args) {
  int output = -1;
  const pid_t pid = Spawn(site, args, &output);
  char buffer[256];
  while (::read(output, buffer, sizeof buffer) > 0) {
  }
  ::close(output);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("qmx-appserver " + args.front() + " failed");
}

// A job of the demo company's transfer program, to run a day from now.
Variant JobPackage() {
  Variant env = Variant::Array({qm::ArrayBound{1, 14}});
  const double tomorrow = qm::Now() + 1;
  const Variant cells[] = {"EXGR05", 14, 9, "DEMO", "DS", "DEMODB", Variant::FromDate(qm::Now()),
                           "EXGR05S.Class1", "R", 2, Variant::FromDate(tomorrow), "", 1, ""};
  for (int k = 1; k <= 14; ++k) env[k] = cells[k - 1];
  Variant captions = Variant::Array({qm::ArrayBound{1, 9}});
  Variant values = Variant::Array({qm::ArrayBound{1, 9}});
  for (int k = 1; k <= 9; ++k) {
    captions[k] = qm::VarArrayOf({"", QStringLiteral("option%1").arg(k)});
    values[k] = QString::number(k);
  }
  return qm::VarArrayOf({env, captions, values});
}

std::unique_ptr<qm::RemoteConnection> Open(int port, const char* object) {
  auto connection = std::make_unique<qm::RemoteConnection>();
  connection->SetAddress(QStringLiteral("127.0.0.1"));
  connection->SetPort(port);
  connection->SetTimeout(30000);
  connection->SetServerName(QString::fromLatin1(object));
  connection->SetUser(QStringLiteral("DS"));
  connection->Open();
  return connection;
}

enum Call { kSubmit, kRights, kLookup, kCalls };
constexpr double kSubmitP99GoalMs = 50;
const char* const kCallNames[kCalls] = {"submit", "rights", "lookup"};

struct Results {
  std::mutex mutex;
  std::vector<double> latencies[kCalls];  // milliseconds
  int failures = 0;
  std::string firstFailure;
};

// The moment the measured part begins, once every workstation has opened its session.
struct Start {
  std::latch opened;
  std::latch go{1};
  Clock::time_point start, end;
  explicit Start(int workstations) : opened(workstations) {}
};

void Workstation(int port, int index, const Settings& settings, Start& timing,
                 Results& results) {
  std::vector<double> mine[kCalls];
  int failures = 0;
  std::string failure;
  std::mt19937 random(static_cast<unsigned>(index) * 7919u + 17u);
  std::uniform_int_distribution<int> think(settings.ThinkMs / 2, settings.ThinkMs * 3 / 2);
  bool opened = false;
  const auto ready = [&] {
    if (opened) return;
    opened = true;
    timing.opened.count_down();
    timing.go.wait();
  };
  try {
    const auto module = Open(port, "ReportCounterS.dmReportCounter");
    const auto services = Open(port, "ReportCounterS.dmHostServices");
    const Variant app(module->AppServer()), host(services->AppServer());
    const Variant package = JobPackage();
    const Variant rights = qm::VarArrayOf({"DEMODB", "DS", "EXGR05", ""});
    // Opening the database is part of a session's start, not of its calls: one unmeasured call
    // on each object first.
    qm::OleCall(app, QStringLiteral("GetPower"), {rights});
    qm::OleCall(host, QStringLiteral("GetLookupList"),
                {Variant("QMXMA"), Variant("04"), Variant("DEMODB"), Variant("")});
    ready();
    // The workstations start spread over one think time, not all at once.
    std::this_thread::sleep_until(timing.start + std::chrono::milliseconds(think(random)));
    for (int n = index; Clock::now() < timing.end; ++n) {
      const Call call = static_cast<Call>(n % kCalls);
      const Clock::time_point before = Clock::now();
      try {
        if (call == kSubmit) {
          if (qm::OleCall(app, QStringLiteral("Request"), {package}).ToString() ==
              QLatin1String("ERROR"))
            throw std::runtime_error("the server refused the job");
        } else if (call == kRights) {
          qm::OleCall(app, QStringLiteral("GetPower"), {rights});
        } else {
          qm::OleCall(host, QStringLiteral("GetLookupList"),
                      {Variant("QMXMA"), Variant("04"), Variant("DEMODB"), Variant("")});
        }
        mine[call].push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - before).count());
      } catch (const qm::Exception& e) {
        if (failures++ == 0) failure = e.Message().toStdString();
      } catch (const std::exception& e) {
        if (failures++ == 0) failure = e.what();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(think(random)));
    }
  } catch (const qm::Exception& e) {
    ++failures;
    failure = e.Message().toStdString();
  }
  ready();
  std::lock_guard lock(results.mutex);
  for (int c = 0; c < kCalls; ++c)
    results.latencies[c].insert(results.latencies[c].end(), mine[c].begin(), mine[c].end());
  if (failures && results.failures == 0) results.firstFailure = failure;
  results.failures += failures;
}

double Percentile(std::vector<double>& values, double p) {
  if (values.empty()) return 0;
  const auto k = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
  return values[k];
}

// One configuration: `servers` servers on the database (SQLite when `connection` is empty).
void Measure(const char* name, const QByteArray& connection, int servers,
             const Settings& settings) {
  std::vector<std::unique_ptr<Installation>> sites;
  for (int i = 0; i < servers; ++i) sites.push_back(std::make_unique<Installation>(connection));
  const QString password = sites[0]->Folder() + QStringLiteral("password");
  WriteText(password, "load-Pa55word\n");
  Command(*sites[0], {"init", "--demo", "--password-file", password.toStdString(), "--platform",
                      sites[0]->Folder().toStdString()});
  std::vector<std::unique_ptr<qm::bench::ServerProcess>> running;
  for (int i = 0; i < servers; ++i) {
    const Installation& site = *sites[static_cast<std::size_t>(i)];
    running.push_back(std::make_unique<qm::bench::ServerProcess>(
        site.Folder().toStdString(),
        qm::bench::ServeSettings{.Registry = site.Registry().toStdString(),
                                 .Instance = "load" + std::to_string(i),
                                 .Arguments = {"--max-connections", "1024"},
                                 .RunJobs = true}));
  }
  Results results;
  Start timing(settings.Workstations);
  std::vector<std::thread> workstations;
  for (int w = 0; w < settings.Workstations; ++w)
    workstations.emplace_back(Workstation, running[static_cast<std::size_t>(w % servers)]->Port(),
                              w, std::cref(settings), std::ref(timing), std::ref(results));
  timing.opened.wait();
  timing.start = Clock::now();
  timing.end = timing.start + std::chrono::seconds(settings.Seconds);
  timing.go.count_down();
  for (std::thread& t : workstations) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - timing.start).count();
  std::size_t total = 0;
  for (const auto& l : results.latencies) total += l.size();
  std::printf("%-22s %d workstations, %d s: %zu calls, %.0f calls/s", name,
              settings.Workstations, settings.Seconds, total,
              static_cast<double>(total) / seconds);
  if (results.failures) std::printf(", %d failed (%s)", results.failures,
                                    results.firstFailure.c_str());
  std::printf("\n");
  for (int c = 0; c < kCalls; ++c) {
    std::vector<double>& l = results.latencies[c];
    const std::size_t count = l.size();
    const double p50 = Percentile(l, 0.50), p99 = Percentile(l, 0.99);
    std::printf("  %-7s %7zu calls %8.1f/s   p50 %7.2f ms   p99 %7.2f ms", kCallNames[c],
                count, static_cast<double>(count) / seconds, p50, p99);
    if (c == kSubmit)
      std::printf("   goal p99 %.0f ms  %s", kSubmitP99GoalMs,
                  count > 0 && p99 <= kSubmitP99GoalMs ? "met" : "NOT MET");
    std::printf("\n");
  }
  std::fflush(stdout);
}

Settings Parse(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string arg = argv[i];
    int* target = arg == "--workstations" ? &settings.Workstations
                  : arg == "--seconds"    ? &settings.Seconds
                  : arg == "--think"      ? &settings.ThinkMs
                                          : nullptr;
    if (target) *target = std::max(1, std::atoi(argv[++i]));
  }
  return settings;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const Settings settings = Parse(argc, argv);
  try {
    Measure("SQLite, 1 server", QByteArray(), 1, settings);
    if (qm::test::PgCluster::BinFolder().isEmpty()) {
      std::printf("PostgreSQL: not measured, its programs are not installed\n");
      return 0;
    }
    qm::test::PgCluster cluster;
    if (!cluster.Running()) {
      std::printf("PostgreSQL: not measured: %s\n", cluster.Error().toUtf8().constData());
      return 1;
    }
    Measure("PostgreSQL, 1 server", cluster.NewDatabase(), 1, settings);
    Measure("PostgreSQL, 3 servers", cluster.NewDatabase(), 3, settings);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ServerLoadBench: %s\n", e.what());
    return 1;
  }
  return 0;
}
