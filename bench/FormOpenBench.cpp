// Opening the job form: the module library is loaded, a controller obtained, the form created,
// initialised against the in-process application server and shown; against a plain Qt widget
// tree with as many widgets, created and shown in the same run.
#include "bench/BenchSupport.h"
#include "module/DLLBaseCtrller.h"
#include "platform/Automation.h"
#include "platform/System.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdlib>
#include <memory>

namespace {

// A demo installation in a temporary folder: registry, client settings, server folder.
struct Installation {
  QTemporaryDir dir;
  Installation() {
    const QString bin = QCoreApplication::applicationDirPath() + "/../bin/";
    QDir().mkpath(dir.filePath("client"));
    QDir().mkpath(dir.filePath("server"));
    QFile ini(dir.filePath("client/CorvaneC.ini"));
    if (ini.open(QIODevice::WriteOnly)) ini.write("[CodePage]\nUICodePage=936\n");
    QFile reg(dir.filePath("registry.reg"));
    if (reg.open(QIODevice::WriteOnly))
      reg.write(QStringLiteral("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\QMX\\Corvane]\n"
                               "\"ClientPath\"=\"%1/\"\n\"ServerPath\"=\"%2/\"\n\n"
                               "[HKEY_CLASSES_ROOT\\ReportCounterS.dmReportCounter]\n"
                               "\"Library\"=\"%3ReportCounterS.so\"\n"
                               "\"Factory\"=\"CreateReportCounterS\"\n")
                    .arg(dir.filePath("client"), dir.filePath("server"), bin)
                    .toUtf8());
    qputenv("QMX_REGISTRY", dir.filePath("registry.reg").toUtf8());
    qputenv("QMX_SERVER_PLATFORM", dir.filePath("server").toUtf8());
  }
};

int CountWidgets(QWidget* root) { return static_cast<int>(root->findChildren<QWidget*>().size()) + 1; }

int& FormWidgets() {
  static int count = 60;
  return count;
}

// Loads the module, opens its form and frees it again; false when the library cannot be
// loaded.
bool OpenForm() {
  static Installation installation;
  const QString path = QCoreApplication::applicationDirPath() + "/../bin/EXGR05C.so";
  std::unique_ptr<qm::Library> library = qm::Library::Load(path);
  if (!library) return false;
  library->Pin();
  auto getController = reinterpret_cast<TGetControllerFunction>(library->Symbol("GetController"));
  std::unique_ptr<qm::TDLLBaseController> controller(getController());
  controller->CreateForm(qm::VarArrayOf({"DS", "DEMO", "DEMODB", 0, "bench"}));
  controller->SetFormVisible(1);
  // Painted like the baseline's tree: the events of showing are handled before it is freed.
  QCoreApplication::processEvents();
  if (QWidget* form = QWidget::find(static_cast<WId>(controller->GetFormHandle())))
    FormWidgets() = CountWidgets(form);
  controller->FreeForm();
  return true;
}

void BM_OpenForm(benchmark::State& state) {
  for (auto _ : state) {
    if (!OpenForm()) {
      state.SkipWithError("EXGR05C.so cannot be loaded");
      return;
    }
  }
}

void BM_PlainWidgetTree(benchmark::State& state) {
  for (auto _ : state) {
    QWidget root;
    for (int i = 1; i < FormWidgets(); ++i) {
      switch (i % 3) {
        case 0: new QLabel(QStringLiteral("标签"), &root); break;
        case 1: new QLineEdit(&root); break;
        default: new QPushButton(QStringLiteral("确定"), &root); break;
      }
    }
    root.resize(556, 268);
    root.show();
    QCoreApplication::processEvents();
  }
  state.counters["widgets"] = FormWidgets();
}

}  // namespace

BENCHMARK(BM_OpenForm)->Name("OpenForm:module")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWidgetTree)
    ->Name("OpenForm:baseline")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  qm::bench::SetGoal("OpenForm:module", 1.5);
  // The form once before anything is timed, so that the baseline builds as many widgets as
  // the form has whichever case runs first.
  OpenForm();
  // The machine's speed drifts over a run of many milliseconds: each case runs in several
  // repetitions, shuffled among the other case's, and counts with its median.
  return qm::bench::RunWithRatios(argc, argv,
                                  {"--benchmark_repetitions=5",
                                   "--benchmark_enable_random_interleaving=true",
                                   "--benchmark_report_aggregates_only=true"});
}
