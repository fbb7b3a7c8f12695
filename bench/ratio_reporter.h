// Runs the benchmarks of a program and then prints how two of them compare:
// the time per iteration of one divided by that of the other.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace velqo::bench {

class TimeKeepingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        real_time_[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The time per iteration of a benchmark by its function name; 0 when it did not run.
  double RealTime(const std::string& name) const {
    auto found = real_time_.find(name);
    return found == real_time_.end() ? 0.0 : found->second;
  }

 private:
  std::map<std::string, double> real_time_;
};

// The benchmarks' main: runs them, then prints "<label>: <ratio>" for
// numerator over denominator when both ran.
inline int RunAndPrintRatio(int argc, char** argv, const char* label, const std::string& numerator,
                            const std::string& denominator) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TimeKeepingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double top = reporter.RealTime(numerator);
  const double bottom = reporter.RealTime(denominator);
  if (top > 0 && bottom > 0) std::printf("%s: %.2f\n", label, top / bottom);
  return 0;
}

}  // namespace velqo::bench
