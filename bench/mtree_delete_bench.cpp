// Removals from an MTREE index, whose cost per record must not grow with the records, timed at
// each doubling in one run beside the same statements without the index (the floor).
//
//   Mtree_DeleteAll    `DELETE doc` of N records of 3-number vectors under an MTREE DIMENSION 3
//                      DIST EUCLIDEAN (the default capacity), N from 25 000 to 200 000
//   Plain_DeleteAll    the same without the index
//   Mtree_DeleteMost   `DELETE doc WHERE m != 0`: nine in ten of the N records
//   Plain_DeleteMost   the same without the index
//   Mtree_Move         `UPDATE doc SET vec = [...]` moving every vector of the N records
//   Plain_Move         the same without the index
//
// Each iteration starts on a store of its own, filled untimed (INSERTs of 1 000 records). It ends
// with the ratios: each size against the one before, each within its bound, and the index against
// its floor at the largest N.
//
//   taskset -c 2,3 ./build/bench/mtree_delete_bench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "bench/bench_query_store.h"

namespace tolvane::bench_mtree_delete {
namespace {

constexpr const char* kIndex = "DEFINE INDEX mt ON doc FIELDS vec MTREE DIMENSION 3 DIST EUCLIDEAN;";

bool answered(const Result<sql::Value>& r, benchmark::State& state, const char* what) {
  if (r) return true;
  state.SkipWithError(fmt::format("{}: {}", what, r.error().to_string()).c_str());
  return false;
}

// Records doc:1 to doc:count, each with vec, a point of [0, 100)^3, and m, its number modulo 10.
std::vector<std::string> fill_texts(std::int64_t count) {
  std::mt19937 draw(29);
  std::uniform_real_distribution<double> coordinate(0.0, 100.0);
  std::vector<std::string> out;
  for (std::int64_t first = 1; first <= count; first += 1000) {
    std::string text = "INSERT INTO doc [";
    for (std::int64_t i = first; i <= std::min(count, first + 999); ++i) {
      text += fmt::format("{}{{ id: {}, vec: [{:.4f}, {:.4f}, {:.4f}], m: {} }}", i == first ? "" : ", ", i,
                          coordinate(draw), coordinate(draw), coordinate(draw), i % 10);
    }
    out.push_back(text + "] RETURN NONE;");
  }
  return out;
}

void timed(benchmark::State& state, bool indexed, const char* statement) {
  const std::vector<std::string> fill = fill_texts(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<bench::BenchQueryStore>();
    if (indexed && !answered(store->run(kIndex), state, "index")) return;
    for (const std::string& text : fill)
      if (!answered(store->run(text), state, "fill")) return;
    state.ResumeTiming();
    if (!answered(store->run(statement), state, statement)) return;
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
}

constexpr const char* kAll = "DELETE doc RETURN NONE";
constexpr const char* kMost = "DELETE doc WHERE m != 0 RETURN NONE";
constexpr const char* kMove = "UPDATE doc SET vec = [vec[1], vec[2], 100 - vec[0]] RETURN NONE";

void Mtree_DeleteAll(benchmark::State& state) { timed(state, true, kAll); }
void Plain_DeleteAll(benchmark::State& state) { timed(state, false, kAll); }
void Mtree_DeleteMost(benchmark::State& state) { timed(state, true, kMost); }
void Plain_DeleteMost(benchmark::State& state) { timed(state, false, kMost); }
void Mtree_Move(benchmark::State& state) { timed(state, true, kMove); }
void Plain_Move(benchmark::State& state) { timed(state, false, kMove); }

// A whole-table DELETE up to the 200 000 records its bound names; the others to 40 000.
constexpr std::int64_t kAllSizes[] = {25000, 50000, 100000, 200000};
constexpr std::int64_t kSizes[] = {10000, 20000, 40000};
BENCHMARK(Mtree_DeleteAll)->Arg(25000)->Arg(50000)->Arg(100000)->Arg(200000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Plain_DeleteAll)->Arg(25000)->Arg(50000)->Arg(100000)->Arg(200000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Mtree_DeleteMost)->Arg(10000)->Arg(20000)->Arg(40000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Plain_DeleteMost)->Arg(10000)->Arg(20000)->Arg(40000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Mtree_Move)->Arg(10000)->Arg(20000)->Arg(40000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Plain_Move)->Arg(10000)->Arg(20000)->Arg(40000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The console output, then each ratio beside the bound it must stay within.
class GrowthReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
        std::string name = r.benchmark_name();
        name = name.substr(0, name.find("/iterations:"));
        times_[name].push_back(r.real_accumulated_time / static_cast<double>(r.iterations));
      }
    ConsoleReporter::ReportRuns(runs);
  }

  // The median of a row's repetitions (--benchmark_repetitions), so one slow run sways no ratio.
  static double median(std::vector<double> times) {
    std::ranges::sort(times);
    const std::size_t n = times.size();
    return n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
  }

  void print_ratios() const {
    struct Ratio {
      std::string ours;
      std::string floor;
      double bound;
    };
    std::vector<Ratio> ratios;
    for (const char* row : {"DeleteAll", "DeleteMost", "Move"}) {
      const std::string mtree = fmt::format("Mtree_{}", row);
      const std::span<const std::int64_t> sizes = std::string_view(row) == "DeleteAll" ? std::span<const std::int64_t>(kAllSizes)
                                                                                       : std::span<const std::int64_t>(kSizes);
      for (std::size_t i = 1; i < sizes.size(); ++i)
        ratios.push_back({fmt::format("{}/{}", mtree, sizes[i]), fmt::format("{}/{}", mtree, sizes[i - 1]), 2.2});
      ratios.push_back({fmt::format("{}/{}", mtree, sizes.back()), fmt::format("Plain_{}/{}", row, sizes.back()), 0});
    }
    std::printf("\nGrowth (real time per operation, the median of the repetitions; the bound beside):\n");
    for (const Ratio& r : ratios) {
      const auto a = times_.find(r.ours);
      const auto b = times_.find(r.floor);
      if (a == times_.end() || b == times_.end()) continue;
      const double floor = median(b->second);
      if (floor <= 0) continue;
      const double ratio = median(a->second) / floor;
      if (r.bound > 0) {
        std::printf("  %-24s vs %-24s %7.2fx  (within %.1fx)\n", r.ours.c_str(), r.floor.c_str(), ratio, r.bound);
      } else {
        std::printf("  %-24s vs %-24s %7.2fx\n", r.ours.c_str(), r.floor.c_str(), ratio);
      }
    }
  }

 private:
  std::map<std::string, std::vector<double>> times_;
};

}  // namespace
}  // namespace tolvane::bench_mtree_delete

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  tolvane::bench_mtree_delete::GrowthReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();
  return 0;
}
