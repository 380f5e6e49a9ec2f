// Servers on loopback for the benchmarks: the real qmx-appserver in a process of its own, and
// a bare msgpack-rpc echo, the transport floor that a call to the server cannot beat.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/RpcProtocol.h"
#include "platform/System.h"

extern char** environ;

namespace qm::bench {

// A new folder in the temporary directory, removed with everything in it when the object goes.
class TempFolder {
 public:
  TempFolder() : path_((std::filesystem::temp_directory_path() / "qmx-bench-XXXXXX").string()) {
    if (!::mkdtemp(path_.data())) throw std::runtime_error("mkdtemp failed");
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Starts qmx-appserver with `args` and the registry `registry` (QMX_REGISTRY); the rest of the
// environment is passed on but for QMX_APPSERVER_DATABASE, so that its database is the one its
// folder and configuration name. Its standard output is a pipe, given in `output`; its
// standard error goes nowhere.
inline pid_t SpawnServer(const std::string& registry, const std::vector<std::string>& args,
                         int* output) {
  std::vector<std::string> environment = {"QMX_REGISTRY=" + registry};
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    if (entry.rfind("QMX_REGISTRY=", 0) != 0 && entry.rfind("QMX_APPSERVER_DATABASE=", 0) != 0)
      environment.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string program = qm::ProgramFolder().toStdString() + "../bin/qmx-appserver";
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    throw std::runtime_error("cannot start " + program);
  }
  *output = out[0];
  return pid;
}

// How a qmx-appserver of the benchmarks is started.
struct ServeSettings {
  // The registry the server reads (QMX_REGISTRY), which names its server configuration; when
  // empty, one is written into the folder with a configuration that makes the server trust a
  // connection that names its user without a session ticket, which it allows on loopback
  // only: the benchmarks measure the work of a call, not the login before it.
  std::string Registry;
  std::string Instance;                // the name it claims jobs under ("--instance"), if any
  std::vector<std::string> Arguments;  // further arguments of "serve"
  // The job runner stays off unless asked for: the jobs submitted are then measured, not run.
  bool RunJobs = false;
};

// qmx-appserver serving `folder` (or a temporary folder of its own, removed at the end) on a
// loopback port of its own choice, stopped with SIGTERM at the end. Its database is the one its
// folder and configuration name, whatever the environment's QMX_APPSERVER_DATABASE says.
class ServerProcess {
 public:
  ServerProcess() : ServerProcess(std::make_unique<TempFolder>()) {}
  explicit ServerProcess(const std::string& folder, const ServeSettings& settings = {}) {
    Start(folder, settings);
  }
  ~ServerProcess() { Stop(); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  int Port() const { return port_; }

 private:
  explicit ServerProcess(std::unique_ptr<TempFolder> folder) : folder_(std::move(folder)) {
    Start(folder_->Path(), {});
  }
  void Start(const std::string& folder, const ServeSettings& settings) {
    std::string registry = settings.Registry;
    if (registry.empty()) {
      registry = folder + "/server.reg";
      WriteText(folder + "/CorvaneS.ini", "[Security]\nTrustedLocal=Y\n");
      WriteText(registry, "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\QMX\\Corvane]\n"
                          "\"ServerPath\"=\"" + folder + "/\"\n");
    }
    std::vector<std::string> args = {"serve", "--platform", folder, "--listen", "127.0.0.1:0"};
    if (!settings.RunJobs) args.emplace_back("--no-runner");
    if (!settings.Instance.empty()) {
      args.emplace_back("--instance");
      args.push_back(settings.Instance);
    }
    args.insert(args.end(), settings.Arguments.begin(), settings.Arguments.end());
    int output = -1;
    pid_ = SpawnServer(registry, args, &output);
    std::string line;
    char c = 0;
    while (::read(output, &c, 1) == 1 && c != '\n') line += c;
    ::close(output);
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) {
      Stop();
      throw std::runtime_error("the server printed no port");
    }
  }
  static void WriteText(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      throw std::runtime_error("cannot write " + path);
    ::close(fd);
  }
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

  std::unique_ptr<TempFolder> folder_;  // its own folder, if any: gone after the server stopped
  pid_t pid_ = 0;
  int port_ = 0;
};

// A bare msgpack-rpc server on loopback: "open" is accepted, "invoke" answers with its first
// argument and the arguments unchanged, so the client sees the answer it would get from the
// application server with no work behind it.
class EchoServer {
 public:
  EchoServer() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listenFd_, 4) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("the echo server cannot listen");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~EchoServer() {
    ::shutdown(listenFd_, SHUT_RDWR);
    if (clientFd_ >= 0) ::shutdown(clientFd_, SHUT_RDWR);
    thread_.join();
    ::close(listenFd_);
  }
  int Port() const { return port_; }

 private:
  void Serve() {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    clientFd_ = fd;
    qm::rpc::FrameStream stream(fd);
    try {
      while (std::optional<Variant> message = stream.Receive(-1, 10000)) {
        const qm::rpc::Request request = qm::rpc::ParseRequest(*message);
        Variant result = Variant::Null();
        if (request.Method == qm::rpc::kInvokeMethod) {
          const qm::rpc::InvokeCall call = qm::rpc::ParseInvokeParams(request.Params);
          result = qm::rpc::InvokeResult(call.Args.empty() ? Variant::Null() : call.Args[0],
                                         call.Args);
        }
        stream.Send(qm::rpc::EncodeResult(request.Id, result), 10000);
      }
    } catch (const qm::Exception&) {
      // The benchmark closed the connection.
    }
    ::close(fd);
  }

  int listenFd_ = -1;
  std::atomic<int> clientFd_{-1};
  int port_ = 0;
  std::thread thread_;
};

}  // namespace qm::bench
