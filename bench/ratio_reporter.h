// Console output as usual, plus the ratio of each measured layer to the floor it stands on, in the
// same run: a benchmark named <Method>_<Subject>[/args] is paired with <Method>_<Floor>[/args] for
// every floor named.
//
//   RatioReporter reporter("Client / floor", "_Client", {"_Raw", "_Sqlite"});
//   benchmark::RunSpecifiedBenchmarks(&reporter);
//   reporter.print_ratios();
#pragma once

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter(std::string title, std::string subject, std::vector<std::string> floors)
      : ConsoleReporter(isatty(fileno(stdout)) != 0 ? OO_ColorTabular : OO_Tabular),
        title_(std::move(title)),
        subject_(std::move(subject)),
        floors_(std::move(floors)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    // Per iteration and unit-free, so benchmarks reported in different units still compare.
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred)
        times_[r.benchmark_name()] = r.real_accumulated_time / static_cast<double>(r.iterations);
    ConsoleReporter::ReportRuns(runs);
  }

  void print_ratios() const {
    std::printf("\n%s (real time per operation):\n", title_.c_str());
    for (const auto& [name, ours] : times_) {
      const auto cut = name.find(subject_);
      if (cut == std::string::npos) continue;
      const std::string method = name.substr(0, cut);
      const std::string args = name.substr(cut + subject_.size());
      for (const std::string& floor : floors_) {
        const auto other = times_.find(method + floor + args);
        if (other == times_.end() || other->second <= 0) continue;
        std::printf("  %-12s vs %-7s %8.2fx\n", method.c_str(), floor.c_str() + 1, ours / other->second);
      }
    }
  }

 private:
  std::string title_;
  std::string subject_;
  std::vector<std::string> floors_;
  std::map<std::string, double> times_;
};
