// Cost of the language layer against doing the same work directly:
//  - ConvertDBToUI on a 100 x 100 array of Chinese texts, against OpenCC and iconv called on
//    each text directly (what the conversion library does at the least);
//  - a package of 300 attributes applied to a form of 150 components, against writing the same
//    300 properties by name;
//  - 100 message look-ups through GetLangString (each checks that the configuration and the
//    package file are unchanged), against one parse and 100 queries.
#include "bench/BenchSupport.h"

#include "language/CodeConverter.h"
#include "language/LanguageController.h"
#include "platform/CodePages.h"
#include "platform/widgets/Forms.h"
#include "platform/widgets/StdCtrls.h"

#include <opencc.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace {

using namespace qm;

constexpr int kSide = 100;        // the array is kSide x kSide texts
constexpr int kComponents = 150;  // labels on the form, two attributes each
constexpr int kLookups = 100;

const QStringList& Words() {
  static const QStringList words = {QStringLiteral("销售订单"), QStringLiteral("订单变更"),
                                    QStringLiteral("出货单"),   QStringLiteral("销售发票"),
                                    QStringLiteral("销售退货"), QStringLiteral("采购单"),
                                    QStringLiteral("采购变更"), QStringLiteral("采购退货"),
                                    QStringLiteral("基本资料"), QStringLiteral("来源产品别")};
  return words;
}

QString CellText(int row, int column) {
  return QStringLiteral("%1-%2 %3").arg(row).arg(column).arg(Words()[(row + column) % 10]);
}

// A client installation in a temporary folder whose screen shows BIG5 and whose database
// holds GB2312, with a package of the benchmark form in its traditional-Chinese folder.
class Installation {
 public:
  Installation() {
    const QString root = dir_.path() + QLatin1Char('/');
    Write(root + "CorvaneC.ini", "[CodePage]\r\nUICodePage=950\r\nDBCodePage=936\r\n");
    Write(root + "registry.reg",
          ("REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\QMX\\Corvane]\r\n\"ClientPath\"=\"" +
           root + "\"\r\n").toUtf8());
    QByteArray package = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TfrmBench>\n";
    for (int i = 0; i < kComponents; ++i)
      package += QStringLiteral("  <lbl%1 Caption=\"%2\" Hint=\"%3\"/>\n")
                     .arg(i, 3, 10, QLatin1Char('0')).arg(CellText(i, 0), CellText(0, i))
                     .toUtf8();
    for (int i = 0; i < kLookups; ++i)
      package += QStringLiteral("  <sKey%1 Msg=\"%2\"/>\n").arg(i).arg(CellText(i, i)).toUtf8();
    package += "</TfrmBench>\n";
    packageFile_ = root + "MultiLanguage/CHT/TfrmBench.Lng";
    QDir().mkpath(root + "MultiLanguage/CHT");
    Write(packageFile_, package);
    qputenv("QMX_REGISTRY", QFile::encodeName(root + "registry.reg"));
    qputenv("QMX_ANSI_CODEPAGE", "936");
  }
  const QString& PackageFile() const { return packageFile_; }

 private:
  static void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) std::abort();
  }
  QTemporaryDir dir_;
  QString packageFile_;
};

Installation& TheInstallation() {
  static Installation installation;
  return installation;
}

// ------------------------------------------------------------------------------- conversion

Variant ChineseTable() {
  Variant table = Variant::Array({{0, kSide - 1}, {0, kSide - 1}});
  for (int r = 0; r < kSide; ++r)
    for (int c = 0; c < kSide; ++c) table.At(r, c) = CellText(r, c);
  return table;
}

void BM_ConvertBaseline(benchmark::State& state) {
  const opencc_t converter = opencc_open(QM_OPENCC_DIR "/s2tw.json");
  if (converter == reinterpret_cast<opencc_t>(static_cast<std::intptr_t>(-1))) {
    state.SkipWithError("OpenCC's s2tw.json cannot be opened");
    return;
  }
  std::vector<QString> texts;
  for (int r = 0; r < kSide; ++r)
    for (int c = 0; c < kSide; ++c) texts.push_back(CellText(r, c));
  for (auto _ : state) {
    for (const QString& text : texts) {
      const QByteArray utf8 = text.toUtf8();
      char* converted = opencc_convert_utf8(converter, utf8.constData(), utf8.size());
      const QString traditional = QString::fromUtf8(converted);
      opencc_convert_utf8_free(converted);
      benchmark::DoNotOptimize(CodePageToWide(WideToCodePage(traditional, 950), 950));
    }
  }
  opencc_close(converter);
}
BENCHMARK(BM_ConvertBaseline)->Name("ConvertDBToUI:baseline")->Unit(benchmark::kMillisecond);

void BM_ConvertDBToUI(benchmark::State& state) {
  TheInstallation();
  TCodeConverter converter(nullptr);
  if (converter.DBConvertMode != 2) {
    state.SkipWithError("the configuration gives no GB2312-to-BIG5 database mode");
    return;
  }
  const Variant table = ChineseTable();
  if (VarToStr(converter.ConvertDBToUI(table).At(0, 0)) == VarToStr(table.At(0, 0))) {
    state.SkipWithError("the converter does not convert");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(converter.ConvertDBToUI(table));
}
BENCHMARK(BM_ConvertDBToUI)->Name("ConvertDBToUI:converter")->Unit(benchmark::kMillisecond);

// --------------------------------------------------------------------------------- packages

struct BenchForm {
  BenchForm() : form(new TForm(nullptr)) {
    form->setObjectName(QStringLiteral("frmBench"));
    for (int i = 0; i < kComponents; ++i) {
      auto* label = new TLabel(form.get(), form.get());
      label->SetName(QStringLiteral("lbl%1").arg(i, 3, 10, QLatin1Char('0')));
      labels.push_back(label);
    }
  }
  std::unique_ptr<TForm> form;
  std::vector<TLabel*> labels;
};

void BM_ApplyBaseline(benchmark::State& state) {
  BenchForm target;
  for (auto _ : state) {
    for (int i = 0; i < kComponents; ++i) {
      TrySetPropByPath(target.labels[i], QStringLiteral("Caption"), CellText(i, 0));
      TrySetPropByPath(target.labels[i], QStringLiteral("Hint"), CellText(0, i));
    }
  }
}
BENCHMARK(BM_ApplyBaseline)->Name("ApplyPackage:baseline")->Unit(benchmark::kMillisecond);

void BM_ApplyOpenPackage(benchmark::State& state) {
  TLanguageController controller(nullptr);
  controller.SetFileName(TheInstallation().PackageFile());
  controller.SetActive(true);
  BenchForm target;
  for (auto _ : state) controller.GetReader()->ReadComponent(target.form.get());
}
BENCHMARK(BM_ApplyOpenPackage)
    ->Name("ApplyPackage:read_open_package")
    ->Unit(benchmark::kMillisecond);

void BM_OpenAndApplyPackage(benchmark::State& state) {
  TLanguageController controller(nullptr);
  controller.SetFileName(TheInstallation().PackageFile());
  BenchForm target;
  for (auto _ : state) {
    controller.SetActive(true);
    controller.GetReader()->ReadComponent(target.form.get());
    controller.SetActive(false);
  }
}
BENCHMARK(BM_OpenAndApplyPackage)
    ->Name("ApplyPackage:open_and_read")
    ->Unit(benchmark::kMillisecond);

// --------------------------------------------------------------------------------- messages

void BM_LookupBaseline(benchmark::State& state) {
  for (auto _ : state) {
    XmlDocument document;
    document.Load(TheInstallation().PackageFile());
    for (int i = 0; i < kLookups; ++i)
      benchmark::DoNotOptimize(
          document.SelectSingleNode(QStringLiteral("//sKey%1/@Msg").arg(i)).Text());
  }
}
BENCHMARK(BM_LookupBaseline)->Name("GetLangString:baseline")->Unit(benchmark::kMillisecond);

void BM_GetLangString(benchmark::State& state) {
  TheInstallation();
  for (auto _ : state) {
    for (int i = 0; i < kLookups; ++i)
      benchmark::DoNotOptimize(GetLangString(dtClient, QStringLiteral("TfrmBench"),
                                             QStringLiteral("sKey%1").arg(i), QString()));
  }
}
BENCHMARK(BM_GetLangString)->Name("GetLangString:lookup")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Conversion and package application are close to what the work itself costs; look-ups
  // pay for checking that nothing they were read from changed.
  qm::bench::SetGoal("ConvertDBToUI:converter", 1.25);
  qm::bench::SetGoal("ApplyPackage:read_open_package", 2.0);
  qm::bench::SetGoal("ApplyPackage:open_and_read", 2.5);
  qm::bench::SetGoal("GetLangString:lookup", 2.0);
  // A few milliseconds of conversion drift by a third from one run to the next while the machine
  // does other work: each case runs in several repetitions, shuffled among the other cases', and
  // counts with its median.
  return qm::bench::RunWithRatios(argc, argv,
                                  {"--benchmark_repetitions=5",
                                   "--benchmark_enable_random_interleaving=true",
                                   "--benchmark_report_aggregates_only=true"});
}
