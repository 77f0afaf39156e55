// Console output as usual, plus the ratio of each measured layer to the floor it stands on, in the
// same run: a benchmark named <Method>_<Subject>[/args] is paired with <Method>_<Floor>[/args] for
// every floor named.
//
//   RatioReporter reporter("Client / floor", "_Client", {"_Raw", "_Sqlite"});
//   benchmark::RunSpecifiedBenchmarks(&reporter);
//   reporter.print_ratios();
#pragma once

#include <unistd.h>

#include <algorithm>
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
        times_[r.benchmark_name()].push_back(r.real_accumulated_time / static_cast<double>(r.iterations));
    ConsoleReporter::ReportRuns(runs);
  }

  // The median of a row's repetitions (--benchmark_repetitions; one run is its own median).
  static double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    if (n == 0) return 0;
    return n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
  }

  // One row's time over another's, where a floor is measured against a floor of its own.
  void print_ratio(const std::string& row, const std::string& floor) const {
    const auto ours = times_.find(row);
    const auto theirs = times_.find(floor);
    if (ours == times_.end() || theirs == times_.end() || median(theirs->second) <= 0) return;
    std::printf("  %-24s vs %-16s %8.2fx\n", row.c_str(), floor.c_str(), median(ours->second) / median(theirs->second));
  }

  void print_ratios() const {
    std::printf("\n%s (real time per operation, the median of the repetitions):\n", title_.c_str());
    for (const auto& [name, runs] : times_) {
      const double ours = median(runs);
      const auto cut = name.find(subject_);
      if (cut == std::string::npos) continue;
      const std::string method = name.substr(0, cut);
      const std::string args = name.substr(cut + subject_.size());
      for (const std::string& floor : floors_) {
        const auto other = times_.find(method + floor + args);
        if (other == times_.end()) continue;
        const double theirs = median(other->second);
        if (theirs <= 0) continue;
        std::printf("  %-12s vs %-7s %8.2fx\n", method.c_str(), floor.c_str() + 1, ours / theirs);
      }
    }
  }

 private:
  std::string title_;
  std::string subject_;
  std::vector<std::string> floors_;
  std::map<std::string, std::vector<double>> times_;
};
