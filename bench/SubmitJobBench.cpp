// The whole OK path of the transfer form: a click on OK builds and checks the job package,
// sends it over a socket to qmx-appserver on loopback, which stores it, and the form takes
// the job identifier as its outcome; against a bare msgpack-rpc echo of the same package on
// the same kind of connection (the floor no submission can go below).
#include "bench/BenchSupport.h"
#include "bench/LoopbackServers.h"
#include "framework/BaseOpt.h"
#include "module/EXGR05CF.h"
#include "platform/Automation.h"
#include "platform/RemoteChannel.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/StdCtrls.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace {

using qm::Variant;

// An installation whose client configuration names the server at `port` by a host name, so
// that the form connects over a socket.
struct Installation {
  QTemporaryDir dir;
  explicit Installation(int port) {
    QDir().mkpath(dir.filePath("client"));
    QFile ini(dir.filePath("client/CorvaneC.ini"));
    if (ini.open(QIODevice::WriteOnly))
      ini.write(QStringLiteral("[CodePage]\nUICodePage=936\nDBCodePage=936\n[Server Information]\n"
                               "ComputerName=localhost\nServerPort=%1\n")
                    .arg(port)
                    .toUtf8());
    QFile reg(dir.filePath("registry.reg"));
    if (reg.open(QIODevice::WriteOnly))
      reg.write(QStringLiteral("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\QMX\\Corvane]\n"
                               "\"ClientPath\"=\"%1/\"\n")
                    .arg(dir.filePath("client"))
                    .toUtf8());
    qputenv("QMX_REGISTRY", dir.filePath("registry.reg").toUtf8());
  }
};

// The transfer form connected to the server of the installation in force, in the mode that
// stays after OK.
qm::TfrmExgr05* OpenForm() {
  auto* form = static_cast<qm::TfrmExgr05*>(qm::TfrmExgr05::Create(nullptr));
  form->SetModulePath(QStringLiteral("/opt/qmx/C_PKG/EXGR05C.so"));
  if (!form->InitWithParams(qm::VarArrayOf({"DS", "DEMO", "DEMODB", 0, "bench"}))) {
    form->Free();
    return nullptr;
  }
  form->CloseAfterOk = false;
  form->ed04->SetText(QStringLiteral("V1"));
  form->ed05->SetText(QStringLiteral("版本二"));
  return form;
}

// The package the form sends, as it sends it.
Variant FormPackage(int port) {
  Installation installation(port);
  qm::ScopedScriptedDialogs dialogs;
  qm::TfrmExgr05* form = OpenForm();
  if (!form || !form->BuildJobPackage()) return Variant();
  Variant package = form->JobPackage;
  form->Free();
  return package;
}

void OkPathBaseline(benchmark::State& state) {
  Variant package;
  {
    const qm::bench::ServerProcess server;
    package = FormPackage(server.Port());
  }
  if (package.IsEmpty()) {
    state.SkipWithError("the form built no package");
    return;
  }
  qm::bench::EchoServer echo;
  qm::RemoteConnection connection;
  connection.SetAddress(QStringLiteral("127.0.0.1"));
  connection.SetPort(echo.Port());
  connection.SetServerName(QStringLiteral("ReportCounterS.dmReportCounter"));
  connection.Open();
  const Variant app(connection.AppServer());
  for (auto _ : state) qm::OleCall(app, QStringLiteral("Request"), {package});
}

void OkPathForm(benchmark::State& state) {
  const qm::bench::ServerProcess server;
  Installation installation(server.Port());
  qm::ScopedScriptedDialogs dialogs;
  qm::TfrmExgr05* form = OpenForm();
  if (!form) {
    state.SkipWithError("the form cannot connect to the server");
    return;
  }
  for (auto _ : state) {
    form->btnOk->Click();
    if (form->OutcomeCode != 1) state.SkipWithError("the job was not submitted");
    dialogs->Clear();
  }
  form->Free();
}

}  // namespace

BENCHMARK(OkPathBaseline)->Name("ok:baseline")->UseRealTime();
BENCHMARK(OkPathForm)->Name("ok:form_to_job_id")->UseRealTime();

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  return qm::bench::RunWithRatios(argc, argv);
}
