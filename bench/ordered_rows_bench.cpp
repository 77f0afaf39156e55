// The statements that hold every row before they answer (a sort, a split) beside the read that
// answers each row as it comes, over the same table of N records of seven short fields (a JSON
// text of about 150 bytes, two tags each):
//
//   Rows_SelectAll     `SELECT * FROM t`: the floor
//   Rows_OrderBy       `SELECT * FROM t ORDER BY v`
//   Rows_OrderByTwo    `SELECT * FROM t ORDER BY g, v DESC`
//   Rows_Split         `SELECT * FROM t SPLIT tags` (twice as many rows)
//   Rows_SplitOrderBy  `SELECT * FROM t SPLIT tags ORDER BY tags, v`
//
// The table is filled once per row, untimed; each iteration runs its statement once. It ends with
// each row against the floor at the same N.
//
//   taskset -c 2,3 ./build/bench/ordered_rows_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>
#include <memory>
#include <string>

#include "bench/bench_query_store.h"
#include "bench/ratio_reporter.h"

namespace tolvane::bench_ordered_rows {
namespace {

constexpr std::int64_t kPerFill = 10000;  // records per filling statement

bool answered(const Result<sql::Value>& r, benchmark::State& state, const char* what) {
  if (r) return true;
  state.SkipWithError(fmt::format("{}: {}", what, r.error().to_string()).c_str());
  return false;
}

// N records t:i of seven short fields; v in a scattered order, g in ten groups.
bool fill(bench::BenchQueryStore& store, std::int64_t count, benchmark::State& state) {
  for (std::int64_t from = 0; from < count; from += kPerFill) {
    std::string text = "INSERT INTO t [";
    for (std::int64_t i = from; i < std::min(count, from + kPerFill); ++i) {
      text += fmt::format("{}{{ id: {}, v: {}, g: {}, name: 'name-{}', tags: ['red', 'blue'], ok: {}, at: 'road {}' }}",
                          i == from ? "" : ", ", i, (i * 7919) % 100003, i % 10, i, i % 3 == 0 ? "true" : "false",
                          i % 97);
    }
    text += "] RETURN NONE;";
    if (!answered(store.run(text), state, "fill")) return false;
  }
  return true;
}

void rows(benchmark::State& state, const char* statement) {
  const std::int64_t count = state.range(0);
  auto store = std::make_unique<bench::BenchQueryStore>();
  if (!fill(*store, count, state)) return;
  for (auto _ : state) {
    auto out = store->run(statement);
    if (!answered(out, state, statement)) return;
    state.PauseTiming();
    out = sql::Value();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void Rows_SelectAll(benchmark::State& state) { rows(state, "SELECT * FROM t"); }
void Rows_OrderBy(benchmark::State& state) { rows(state, "SELECT * FROM t ORDER BY v"); }
void Rows_OrderByTwo(benchmark::State& state) { rows(state, "SELECT * FROM t ORDER BY g, v DESC"); }
void Rows_Split(benchmark::State& state) { rows(state, "SELECT * FROM t SPLIT tags"); }
void Rows_SplitOrderBy(benchmark::State& state) { rows(state, "SELECT * FROM t SPLIT tags ORDER BY tags, v"); }

BENCHMARK(Rows_SelectAll)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(Rows_OrderBy)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(Rows_OrderByTwo)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(Rows_Split)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(Rows_SplitOrderBy)->Arg(50000)->Unit(benchmark::kMillisecond);

// Console output as usual, then every row's median against the floor's at the same N.
class FloorReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred)
        times_[r.benchmark_name()].push_back(r.real_accumulated_time / static_cast<double>(r.iterations));
    ConsoleReporter::ReportRuns(runs);
  }
  void print_ratios() const {
    std::printf("\nHeld rows / SELECT * (real time per statement, the median of the repetitions):\n");
    for (const auto& [name, runs] : times_) {
      const auto slash = name.find('/');
      const std::string floor = "Rows_SelectAll" + (slash == std::string::npos ? "" : name.substr(slash));
      const auto other = times_.find(floor);
      if (other == times_.end() || other->first == name) continue;
      const double theirs = RatioReporter::median(other->second);
      if (theirs > 0) std::printf("  %-28s %8.2fx\n", name.c_str(), RatioReporter::median(runs) / theirs);
    }
  }

 private:
  std::map<std::string, std::vector<double>> times_;
};

}  // namespace
}  // namespace tolvane::bench_ordered_rows

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  tolvane::bench_ordered_rows::FloorReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  return 0;
}
