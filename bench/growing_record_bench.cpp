// One record rewritten a little longer on every step, through a datastore opened as the app opens
// it (so the heap policy of the store's open is in force), against the same number of steps on a
// record that keeps its size, in one run:
//
//   Grow_Record   FOR $i IN [0, … 6059] { UPDATE h:1 SET arr += $i }: each step copies the record,
//                 its array a value longer than the step before
//   Grow_Fixed    the same FOR statement over h:2 SET n += $i, the record the same size throughout
//
// Beside the time each row reports `minflt` and `majflt`, the process's page faults during the
// timed statement (getrusage), and `minflt_per_step`. Faults are counted, not timed: the policy
// at the store's open is what moves them (heap pages given back and faulted in again). It ends with
// "Record / Fixed" in time and the faults of each row.
//
//   taskset -c 13 ./build/bench/growing_record_bench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "engine/dbs/datastore.h"
#include "engine/iam/session.h"
#include "testing/temp_dir.h"

namespace tolvane::bench_growing_record {
namespace {

constexpr std::int64_t kSteps = 6060;

std::string steps_statement(const char* update) {
  std::string text = "FOR $i IN [";
  for (std::int64_t i = 0; i < kSteps; ++i) text += fmt::format("{}{}", i == 0 ? "" : ", ", i);
  return text + "] { " + update + " };";
}

// Minor and major faults of the process so far.
std::pair<long, long> faults() {
  rusage usage{};
  (void)getrusage(RUSAGE_SELF, &usage);
  return {usage.ru_minflt, usage.ru_majflt};
}

// The first failure of an answer, if any.
std::optional<std::string> failure(const Result<std::vector<dbs::Response>>& out) {
  if (!out) return out.error().to_string();
  for (const dbs::Response& r : *out) {
    if (!r.result) return r.result.error().to_string();
  }
  return std::nullopt;
}

std::map<std::string, std::vector<long>>& minor_faults() {
  static std::map<std::string, std::vector<long>> all;
  return all;
}

void steps(benchmark::State& state, const char* name, const char* setup, const char* update) {
  const std::string text = steps_statement(update);
  iam::Session session = iam::session_for_level(iam::Level::Root{}, iam::Role::Owner);
  session.ns = "bench";
  session.db = "bench";
  long minflt = 0;
  long majflt = 0;
  for (auto _ : state) {
    state.PauseTiming();
    test::TempDir dir;
    auto ds = dbs::Datastore::open("speedb://" + dir.sub("store"));
    if (!ds) {
      state.SkipWithError(ds.error().to_string().c_str());
      return;
    }
    if (auto bad = failure((*ds)->execute(setup, session, std::nullopt))) {
      state.SkipWithError(bad->c_str());
      return;
    }
    const auto before = faults();
    state.ResumeTiming();
    auto out = (*ds)->execute(text, session, std::nullopt);
    state.PauseTiming();
    const auto after = faults();
    if (auto bad = failure(out)) {
      state.SkipWithError(bad->c_str());
      return;
    }
    minflt = after.first - before.first;
    majflt = after.second - before.second;
    minor_faults()[name].push_back(minflt);
    ds->reset();
    state.ResumeTiming();
  }
  state.counters["minflt"] = static_cast<double>(minflt);
  state.counters["majflt"] = static_cast<double>(majflt);
  state.counters["minflt_per_step"] = static_cast<double>(minflt) / kSteps;
}

void Grow_Record(benchmark::State& state) {
  steps(state, "Grow_Record", "CREATE h:1 SET arr = [];", "UPDATE h:1 SET arr += $i RETURN NONE");
}
void Grow_Fixed(benchmark::State& state) {
  steps(state, "Grow_Fixed", "CREATE h:2 SET n = 0;", "UPDATE h:2 SET n += $i RETURN NONE");
}

BENCHMARK(Grow_Fixed)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Grow_Record)->Iterations(1)->Unit(benchmark::kMillisecond);

void print_faults() {
  std::printf("\nMinor page faults of the timed statement (medians of the repetitions):\n");
  for (const auto& [name, runs] : minor_faults()) {
    std::vector<double> values(runs.begin(), runs.end());
    const double median = RatioReporter::median(values);
    std::printf("  %-12s %10.0f   %.1f a step\n", name.c_str(), median, median / kSteps);
  }
}

}  // namespace
}  // namespace tolvane::bench_growing_record

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter("Record / Fixed", "_Record", {"_Fixed"});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  tolvane::bench_growing_record::print_faults();
  benchmark::Shutdown();
  return 0;
}
