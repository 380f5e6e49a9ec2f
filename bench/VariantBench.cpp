// Cost of a job package held as a Variant and sent in the Variant wire encoding, against the
// same texts held as plain C++ containers and packed directly with msgpack-cxx.
#include "bench/BenchSupport.h"

#include "platform/Variant.h"
#include "platform/VariantWire.h"

#include <msgpack.hpp>

#include <QString>
#include <QStringList>

#include <string>
#include <utility>
#include <vector>

namespace {

using qm::Variant;

constexpr int kArrays = 3;
constexpr int kElements = 20;

using PlainPackage = std::vector<std::vector<std::pair<std::string, std::string>>>;
using SourcePairs = std::vector<std::pair<QString, QString>>;

// The option pairs [code, text] of a job package: 3 arrays of 20, with Chinese texts.
const SourcePairs& Source() {
  static const SourcePairs pairs = [] {
    const QStringList words = {
        QStringLiteral("销售订单"), QStringLiteral("订单变更"), QStringLiteral("出货单"),
        QStringLiteral("销售发票"), QStringLiteral("销售退货"), QStringLiteral("采购单"),
        QStringLiteral("采购变更"), QStringLiteral("采购退货"), QStringLiteral("基本资料"),
        QStringLiteral("全部")};
    SourcePairs result;
    for (int i = 0; i < kArrays * kElements; ++i)
      result.emplace_back(QString::number(i + 1).rightJustified(2, QLatin1Char('0')),
                          QStringLiteral("%1.%2（来源产品线）")
                              .arg(i + 1).arg(words[i % words.size()]));
    return result;
  }();
  return pairs;
}

PlainPackage BuildPlain() {
  const SourcePairs& source = Source();
  PlainPackage package(kArrays);
  for (int a = 0; a < kArrays; ++a) {
    package[a].reserve(kElements);
    for (int e = 0; e < kElements; ++e) {
      const auto& [code, text] = source[static_cast<std::size_t>(a * kElements + e)];
      package[a].emplace_back(code.toStdString(), text.toStdString());
    }
  }
  return package;
}

// Arrays indexed from 1 inside an array from 0, as the job forms build them.
Variant BuildVariant() {
  const SourcePairs& source = Source();
  Variant package = Variant::Array({{0, kArrays - 1}});
  for (int a = 0; a < kArrays; ++a) {
    Variant elements = qm::VarArrayCreate(1, kElements);
    for (int e = 0; e < kElements; ++e) {
      const auto& [code, text] = source[static_cast<std::size_t>(a * kElements + e)];
      elements[e + 1] = qm::VarArrayOf({code, text});
    }
    package[a] = elements;
  }
  return package;
}

std::string PackPlain(const PlainPackage& package) {
  msgpack::sbuffer buffer;
  msgpack::pack(buffer, package);
  return std::string(buffer.data(), buffer.size());
}

void Register() {
  benchmark::RegisterBenchmark("Build:baseline", [](benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(BuildPlain());
  });
  benchmark::RegisterBenchmark("Build:variant", [](benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(BuildVariant());
  });
  benchmark::RegisterBenchmark("Copy:baseline", [](benchmark::State& state) {
    const PlainPackage package = BuildPlain();
    for (auto _ : state) {
      PlainPackage copy = package;
      benchmark::DoNotOptimize(copy);
    }
  });
  // A copy shares its storage, so the copy alone and the copy with one nested write differ.
  benchmark::RegisterBenchmark("Copy:variant", [](benchmark::State& state) {
    const Variant package = BuildVariant();
    for (auto _ : state) {
      Variant copy = package;
      benchmark::DoNotOptimize(copy);
    }
  });
  benchmark::RegisterBenchmark("Copy:variant+nested write", [](benchmark::State& state) {
    const Variant package = BuildVariant();
    for (auto _ : state) {
      Variant copy = package;
      copy[0][2][1] = "x";
      benchmark::DoNotOptimize(copy);
    }
  });
  benchmark::RegisterBenchmark("Encode:baseline", [](benchmark::State& state) {
    const PlainPackage package = BuildPlain();
    for (auto _ : state) {
      msgpack::sbuffer buffer;
      msgpack::pack(buffer, package);
      benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["bytes"] = static_cast<double>(PackPlain(package).size());
  });
  benchmark::RegisterBenchmark("Encode:variant", [](benchmark::State& state) {
    const Variant package = BuildVariant();
    for (auto _ : state) benchmark::DoNotOptimize(qm::EncodeVariant(package));
    state.counters["bytes"] = static_cast<double>(qm::EncodeVariant(package).size());
  });
  benchmark::RegisterBenchmark("Decode:baseline", [](benchmark::State& state) {
    const std::string bytes = PackPlain(BuildPlain());
    for (auto _ : state) {
      const msgpack::object_handle handle = msgpack::unpack(bytes.data(), bytes.size());
      benchmark::DoNotOptimize(handle.get().as<PlainPackage>());
    }
  });
  benchmark::RegisterBenchmark("Decode:variant", [](benchmark::State& state) {
    const std::string bytes = qm::EncodeVariant(BuildVariant());
    for (auto _ : state) benchmark::DoNotOptimize(qm::DecodeVariant(bytes));
  });
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  // A Variant holds each cell as a value of its own; copies share storage until written.
  qm::bench::SetGoal("Build:variant", 3.0);
  qm::bench::SetGoal("Copy:variant", 1.0);
  qm::bench::SetGoal("Copy:variant+nested write", 1.0);
  qm::bench::SetGoal("Encode:variant", 2.0);
  qm::bench::SetGoal("Decode:variant", 2.0);
  // A microsecond of work drifts by a tenth from one run to the next while the machine does
  // other work: each case runs in several repetitions, shuffled among the other cases', and
  // counts with its median.
  return qm::bench::RunWithRatios(argc, argv,
                                  {"--benchmark_repetitions=5",
                                   "--benchmark_enable_random_interleaving=true",
                                   "--benchmark_report_aggregates_only=true"});
}
