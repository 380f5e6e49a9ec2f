// The application server under load, on loopback:
//   submit:      one client submitting a job package to qmx-appserver, against a bare
//                msgpack-rpc echo of the same request on the same channel followed by one
//                durable SQLite insert of the same bytes (the transport and storage floor; the
//                echo alone is shown for reference);
//   throughput:  50 clients submitting at once, against raw SQLite inserts of the same rows
//                with the same durability settings, one transaction each (the storage floor
//                without shared commits).
// The work happens in other threads and another process, so every case is timed in real time.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/LoopbackServers.h"
#include "peers/appserver/AppServerStore.h"
#include "platform/RemoteChannel.h"
#include "platform/RpcProtocol.h"
#include "platform/System.h"
#include "platform/VariantWire.h"

extern char** environ;

namespace {

using qm::Variant;
using qm::bench::EchoServer;
using qm::bench::ServerProcess;
using qm::bench::TempFolder;

constexpr int kClients = 50;
const QString kProgId = QStringLiteral("ReportCounterS.dmReportCounter");

// A package of the size the job forms send: 14 environment elements, 20 options.
Variant JobPackage() {
  Variant env = Variant::Array({qm::ArrayBound{1, 14}});
  const Variant values[] = {Variant("EXGR05"),
                            Variant(14),
                            Variant(20),
                            Variant("DEMO"),
                            Variant("0001"),
                            Variant("DEMO"),
                            Variant::FromDate(45731.5),
                            Variant("EXGR05S.Class1"),
                            Variant("R"),
                            Variant(0),
                            Variant::FromDate(45731.5),
                            Variant(""),
                            Variant(1),
                            Variant("")};
  for (int k = 1; k <= 14; ++k) env[k] = values[k - 1];
  Variant captions = Variant::Array({qm::ArrayBound{1, 20}});
  Variant options = Variant::Array({qm::ArrayBound{1, 20}});
  for (int k = 1; k <= 20; ++k) {
    captions[k] = qm::VarArrayOf(
        {Variant(QStringLiteral("来源产品线%1").arg(k)), Variant(QStringLiteral("cbo%1").arg(k))});
    options[k] = qm::VarArrayOf({Variant(QString::number(k)), Variant("3.全部（含子项）")});
  }
  return qm::VarArrayOf({env, captions, options});
}

std::unique_ptr<qm::RemoteConnection> Connect(int port) {
  auto connection = std::make_unique<qm::RemoteConnection>();
  connection->SetAddress(QStringLiteral("127.0.0.1"));
  connection->SetPort(port);
  connection->SetServerName(kProgId);
  connection->Open();
  return connection;
}

// The jobs table of the server's own schema (its indexes included), written straight through
// SQLite: the same row as the server writes, one transaction per row, in WAL mode with full
// synchronisation, as the server commits a submission that comes alone.
class RawJobTable {
 public:
  RawJobTable() {
    qm::appserver::StorageSettings storage;
    storage.Path = QString::fromStdString(folder_.Path() + "/raw.db");
    qm::appserver::AppServerStore{storage};  // creates the schema
    sqlite3_open(storage.Path.toUtf8().constData(), &db_);
    sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr,
                 nullptr);
    sqlite3_prepare_v2(
        db_,
        "INSERT INTO JOBS(PACKAGE, MODULE_CODE, COMPANY_ID, USER_ID, DB_NAME, PROGRAM_TYPE, "
        "GEN_MODE, RUN_AT, COMPUTER, STATE, REPORT, SUBMITTED, UPDATED, PERIODIC, NOTE, ENDED) "
        "VALUES (?,'EXGR05','DEMO','0001','DEMO','R',0,45731.5,NULL,'waiting','',?,?,0,'',NULL) "
        "RETURNING JOB_NO",
        -1, &insert_, nullptr);
  }
  ~RawJobTable() {
    sqlite3_finalize(insert_);
    sqlite3_close(db_);
  }
  RawJobTable(const RawJobTable&) = delete;
  RawJobTable& operator=(const RawJobTable&) = delete;

  // One durable insert; false when it failed.
  bool Insert(const std::string& package) {
    sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_bind_blob(insert_, 1, package.data(), static_cast<int>(package.size()),
                      SQLITE_STATIC);
    sqlite3_bind_double(insert_, 2, qm::Now());
    sqlite3_bind_double(insert_, 3, qm::Now());
    const bool inserted =
        sqlite3_step(insert_) == SQLITE_ROW && sqlite3_step(insert_) == SQLITE_DONE;
    sqlite3_reset(insert_);
    return sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && inserted;
  }

 private:
  TempFolder folder_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
};

// One client submitting a package per iteration; `store` (if any) runs after each answer.
void Submit(benchmark::State& state, int port, RawJobTable* store = nullptr) {
  const auto connection = Connect(port);
  const Variant app(connection->AppServer());
  const Variant package = JobPackage();
  const std::string bytes = qm::EncodeVariant(package);
  for (auto _ : state) {
    const Variant answer = qm::OleCall(app, QStringLiteral("Request"), {package});
    if (answer.IsText() && answer.ToString() == QLatin1String("ERROR"))
      state.SkipWithError("the server answered ERROR");
    if (store && !store->Insert(bytes)) state.SkipWithError("insert failed");
  }
  state.SetItemsProcessed(state.iterations());
}

// The least a submission can cost: the request and its answer on the channel (an echo), and
// one durable insert of the same bytes.
void SubmitBaseline(benchmark::State& state) {
  EchoServer echo;
  RawJobTable table;
  Submit(state, echo.Port(), &table);
}

// The channel alone, for reference.
void SubmitEcho(benchmark::State& state) {
  EchoServer echo;
  Submit(state, echo.Port());
}

void SubmitAppServer(benchmark::State& state) {
  const ServerProcess server;
  Submit(state, server.Port());
}

// 50 connections, each submitting one job per iteration, all at once.
void ThroughputAppServer(benchmark::State& state) {
  const ServerProcess server;
  std::barrier start(kClients + 1), done(kClients + 1);
  std::atomic<bool> stop{false};
  std::atomic<int> errors{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i)
    clients.emplace_back([&] {
      const auto connection = Connect(server.Port());
      const Variant app(connection->AppServer());
      const Variant package = JobPackage();
      for (;;) {
        start.arrive_and_wait();
        if (stop) return;
        if (qm::OleCall(app, QStringLiteral("Request"), {package}).ToString() == "ERROR") ++errors;
        done.arrive_and_wait();
      }
    });
  for (auto _ : state) {
    start.arrive_and_wait();
    done.arrive_and_wait();
  }
  stop = true;
  start.arrive_and_wait();
  for (std::thread& t : clients) t.join();
  if (errors) state.SkipWithError("the server answered ERROR");
  state.SetItemsProcessed(state.iterations() * kClients);
}

// The same rows inserted straight into SQLite, one durable transaction each.
void ThroughputBaseline(benchmark::State& state) {
  RawJobTable table;
  const std::string bytes = qm::EncodeVariant(JobPackage());
  for (auto _ : state)
    for (int i = 0; i < kClients; ++i)
      if (!table.Insert(bytes)) state.SkipWithError("insert failed");
  state.SetItemsProcessed(state.iterations() * kClients);
}

}  // namespace

BENCHMARK(SubmitBaseline)->Name("submit:baseline")->UseRealTime();
BENCHMARK(SubmitEcho)->Name("submit:echo_alone")->UseRealTime();
BENCHMARK(SubmitAppServer)->Name("submit:appserver")->UseRealTime();
BENCHMARK(ThroughputBaseline)->Name("throughput:baseline")->UseRealTime();
BENCHMARK(ThroughputAppServer)->Name("throughput:appserver_50_clients")->UseRealTime();

int main(int argc, char** argv) {
  qm::bench::SetGoal("submit:appserver", 1.2);
  // Submissions that arrive together share one durable commit.
  qm::bench::SetGoal("throughput:appserver_50_clients", 1.0);
  // The disk's flush time drifts with what else the machine writes: each case runs in several
  // repetitions, shuffled among the other cases', and counts with its median.
  return qm::bench::RunWithRatios(argc, argv,
                                  {"--benchmark_repetitions=5",
                                   "--benchmark_enable_random_interleaving=true",
                                   "--benchmark_report_aggregates_only=true"});
}
