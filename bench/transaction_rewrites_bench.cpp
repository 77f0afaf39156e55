// One record rewritten n times in one transaction: the memory the transaction holds until its
// commit. Per rewrite count (the argument):
//
//   Rewrites_Statement    one FOR statement appending to the record's array n times
//   Rewrites_Transaction  the same FOR inside BEGIN … COMMIT
//   Rewrites_Single       the record written once with the array it ends with, no rewrites: the floor
//
// The record grows to n numbers (under 200 kB at 24 000). Each row reports `peak_MiB`, the
// process's resident high-water mark during the timed work (reset through /proc/self/clear_refs
// before it), and `grown_MiB`, how far that rose above what was resident when the work began. It
// ends with each road's peak and time at 2n over the same at n, and its peak over the floor's.
//
//   ./build/bench/transaction_rewrites_bench
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "bench/bench_query_store.h"
#include "bench/process_memory.h"
#include "engine/sql/text/display.h"

namespace tolvane::bench_transaction_rewrites {
namespace {

using bench::mib;
using bench::reset_peak;
using bench::status_kib;

struct Measured {
  double peak_mib = 0;
  double grown_mib = 0;
  double seconds = 0;
};

// Per road and count.
std::map<std::string, std::map<std::int64_t, Measured>>& measured() {
  static std::map<std::string, std::map<std::int64_t, Measured>> m;
  return m;
}

std::string numbers(std::int64_t n) {
  std::string text = "[";
  for (std::int64_t i = 0; i < n; ++i) text += fmt::format("{}{}", i == 0 ? "" : ", ", i);
  return text + "]";
}

void rewrites(benchmark::State& state, const char* road, const std::string& statement) {
  const std::int64_t n = state.range(0);
  Measured m;
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<bench::BenchQueryStore>();
    if (auto made = store->run("CREATE a:1 SET arr = [] RETURN NONE;"); !made) {
      state.SkipWithError(made.error().to_string().c_str());
      return;
    }
    const std::uint64_t before = status_kib("VmRSS");
    reset_peak();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    auto ran = store->run(statement);
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    const std::uint64_t peak = status_kib("VmHWM");
    m.peak_mib = static_cast<double>(peak) / 1024.0;
    m.grown_mib = static_cast<double>(peak - before) / 1024.0;
    if (!ran) {
      state.SkipWithError(ran.error().to_string().c_str());
      return;
    }
    auto length = store->run("RETURN array::len(a:1.arr);");
    if (!length || sql::display(*length) != std::to_string(n)) state.SkipWithError("the record holds another array");
    store.reset();
    state.ResumeTiming();
  }
  state.counters["peak_MiB"] = m.peak_mib;
  state.counters["grown_MiB"] = m.grown_mib;
  measured()[road][n] = m;
}

std::string for_rewrites(std::int64_t n) {
  return fmt::format("FOR $i IN {} {{ UPDATE a:1 SET arr += $i RETURN NONE; }};", numbers(n));
}

void Rewrites_Statement(benchmark::State& state) { rewrites(state, "Statement", for_rewrites(state.range(0))); }
void Rewrites_Transaction(benchmark::State& state) {
  rewrites(state, "Transaction", "BEGIN; " + for_rewrites(state.range(0)) + " COMMIT;");
}
void Rewrites_Single(benchmark::State& state) {
  rewrites(state, "Single", fmt::format("UPDATE a:1 SET arr = {} RETURN NONE;", numbers(state.range(0))));
}

BENCHMARK(Rewrites_Statement)->Arg(6'000)->Arg(12'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Rewrites_Transaction)->Arg(6'000)->Arg(12'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Rewrites_Single)->Arg(6'000)->Arg(12'000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolvane::bench_transaction_rewrites

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  const auto& all = tolvane::bench_transaction_rewrites::measured();
  std::printf("\nAt 2n over n (peak resident, time), and the peak over the floor's (Single) at 2n:\n");
  for (const auto& [road, by_count] : all) {
    if (by_count.size() < 2) continue;
    const auto& small = by_count.begin()->second;
    const auto& large = by_count.rbegin()->second;
    double over_floor = 0;
    if (const auto floor = all.find("Single"); floor != all.end() && !floor->second.empty()) {
      over_floor = large.peak_mib / floor->second.rbegin()->second.peak_mib;
    }
    std::printf("  %-12s peak %6.1f / %6.1f MiB = %.2fx, time %.2fx; peak vs Single %.2fx\n", road.c_str(),
                large.peak_mib, small.peak_mib, large.peak_mib / small.peak_mib,
                small.seconds > 0 ? large.seconds / small.seconds : 0.0, over_floor);
  }
  benchmark::Shutdown();
  return 0;
}
