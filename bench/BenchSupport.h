// Shared by the benchmark programs: timings are only read as ratios to a baseline measured in
// the same run, so that a slower or busier machine does not change the verdict.
//
// Name benchmarks "<group>:<case>"; the case "baseline" is the baseline of its group. After the
// usual console table, the reporter prints every other case's CPU time per iteration divided by
// its group's baseline; benchmarks that ask for real or manual time (their work runs on other
// threads or in another process, where the caller's CPU time misses it) are compared by that
// time instead. Each case may have a goal, the ratio it is meant to stay at or under
// (SetGoal); the goal is printed beside the ratio with whether it is met. A program's main is
// RunWithRatios.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

namespace qm::bench {

inline constexpr char kBaselineCase[] = "baseline";

// Goals by benchmark name ("<group>:<case>").
inline std::map<std::string, double>& Goals() {
  static std::map<std::string, double> goals;
  return goals;
}

// The ratio to its baseline that the case `name` is meant to stay at or under.
inline void SetGoal(const std::string& name, double ratio) { Goals()[name] = ratio; }

// Console reporter that adds the table of ratios to each group's baseline.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, so that saved output stays plain text.
  RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) Record(run);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    PrintRatios(GetOutputStream());
  }

 private:
  struct Timing {
    std::string group;
    std::string name;
    double seconds = 0;
  };

  // One time per benchmark: the iteration run, or the median when repetitions were asked for
  // (a repetition that met a stall of the machine moves it least).
  void Record(const Run& run) {
    if (run.error_occurred) return;
    const bool wanted = run.repetitions > 1
                            ? run.run_type == Run::RT_Aggregate && run.aggregate_name == "median"
                            : run.run_type == Run::RT_Iteration;
    if (!wanted) return;
    const std::string& name = run.run_name.function_name;
    const std::string group = name.substr(0, name.find(':'));
    const double time = run.run_name.time_type.empty() ? run.GetAdjustedCPUTime()
                                                       : run.GetAdjustedRealTime();
    const double seconds = time / benchmark::GetTimeUnitMultiplier(run.time_unit);
    timings_.push_back({group, name, seconds});
    if (name == group + ":" + kBaselineCase) baselines_[group] = seconds;
  }

  void PrintRatios(std::ostream& out) const {
    out << "\nRatio to baseline (CPU time per iteration, real time where asked for; above 1 is "
           "slower than the baseline), and the goal\n";
    for (const Timing& t : timings_) {
      const auto baseline = baselines_.find(t.group);
      if (t.name == t.group + ":" + kBaselineCase) continue;
      const auto goal = Goals().find(t.name);
      char line[200];
      if (baseline == baselines_.end() || baseline->second <= 0) {
        std::snprintf(line, sizeof line, "  %-40s  (no baseline in this run)\n", t.name.c_str());
      } else {
        const double ratio = t.seconds / baseline->second;
        if (goal == Goals().end())
          std::snprintf(line, sizeof line, "  %-40s %8.2f   (no goal)\n", t.name.c_str(), ratio);
        else
          std::snprintf(line, sizeof line, "  %-40s %8.2f   goal %5.2f  %s\n", t.name.c_str(),
                        ratio, goal->second, ratio <= goal->second ? "met" : "NOT MET");
      }
      out << line;
    }
  }

  std::vector<Timing> timings_;
  std::map<std::string, double> baselines_;
};

// The main of a benchmark program whose benchmarks are already registered. `defaults` are
// options taken as if given first on the command line (the command line's own win).
inline int RunWithRatios(int argc, char** argv, std::vector<std::string> defaults = {}) {
  std::vector<char*> args{argv[0]};
  for (std::string& option : defaults) args.push_back(option.data());
  args.insert(args.end(), argv + 1, argv + argc);
  argc = static_cast<int>(args.size());
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace qm::bench
