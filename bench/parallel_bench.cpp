// A PARALLEL statement against the same statement in sequence, in one run over one store, on a
// table whose documents write only their own records and on one that feeds a grouped view and
// has an event counting into one record:
//
//   UpdatePlain_Parallel      UPDATE plain SET n += 1 RETURN NONE PARALLEL    (2 000 records)
//   UpdatePlain_Sequential    UPDATE plain SET n += 1 RETURN NONE
//   UpdateViewed_Parallel     UPDATE viewed SET n += 1 RETURN NONE PARALLEL   (2 000 records)
//   UpdateViewed_Sequential   UPDATE viewed SET n += 1 RETURN NONE
//   SelectPlain_Parallel      SELECT * FROM plain WHERE n >= 0 PARALLEL        (2 000 records)
//   SelectPlain_Sequential    SELECT * FROM plain WHERE n >= 0
//   SelectViewed_Parallel     SELECT * FROM viewed WHERE n >= 0 PARALLEL       (2 000 records)
//   SelectViewed_Sequential   SELECT * FROM viewed WHERE n >= 0
//
// Both tables hold a plain index on k and a unique index on u. Each statement runs through the
// executor in a write transaction of its own, committed. It ends with "Parallel / sequential", the
// real time of each PARALLEL statement over its sequential form's.
//
//   ./build/bench/parallel_bench
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "bench/bench_query_store.h"
#include "bench/ratio_reporter.h"

namespace tolvane::bench {
namespace {

constexpr std::int64_t kRecords = 2'000;

using Fixture = BenchQueryStore;

void fill(Fixture& f, const char* table) {
  if (!f.run(fmt::format("DEFINE INDEX {0}_k ON {0} FIELDS k; DEFINE INDEX {0}_u ON {0} FIELDS u UNIQUE;", table))) {
    std::abort();
  }
  if (!f.run(fmt::format("CREATE |{}:1..{}| SET k = rand::int(0, 99), u = rand::uuid(), n = 0, g = rand::int(0, 9) "
                         "RETURN NONE",
                         table, kRecords))) {
    std::abort();
  }
}

Fixture& fixture() {
  static Fixture* f = [] {
    auto* made = new Fixture;
    if (!made->run("DEFINE TABLE viewed_by_g AS SELECT count() AS c, math::sum(n) AS s, math::max(n) AS hi "
                   "FROM viewed GROUP BY g; CREATE tally:1 SET n = 0; "
                   "DEFINE EVENT tallied ON viewed WHEN true THEN (UPDATE tally:1 SET n += 1)")) {
      std::abort();
    }
    fill(*made, "plain");
    fill(*made, "viewed");
    return made;
  }();
  return *f;
}

void update_bench(benchmark::State& state, const char* table, bool parallel) {
  Fixture& f = fixture();
  const std::string text = fmt::format("UPDATE {} SET n += 1 RETURN NONE{}", table, parallel ? " PARALLEL" : "");
  for (auto _ : state) {
    auto r = f.run(text);
    if (!r) state.SkipWithError("the update failed");
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void select_bench(benchmark::State& state, const char* table, bool parallel) {
  Fixture& f = fixture();
  const std::string text = fmt::format("SELECT * FROM {} WHERE n >= 0{}", table, parallel ? " PARALLEL" : "");
  for (auto _ : state) {
    auto r = f.run(text);
    if (!r) state.SkipWithError("the select failed");
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void UpdatePlain_Parallel(benchmark::State& state) { update_bench(state, "plain", true); }
void UpdatePlain_Sequential(benchmark::State& state) { update_bench(state, "plain", false); }
void UpdateViewed_Parallel(benchmark::State& state) { update_bench(state, "viewed", true); }
void UpdateViewed_Sequential(benchmark::State& state) { update_bench(state, "viewed", false); }

void SelectPlain_Parallel(benchmark::State& state) { select_bench(state, "plain", true); }
void SelectPlain_Sequential(benchmark::State& state) { select_bench(state, "plain", false); }
void SelectViewed_Parallel(benchmark::State& state) { select_bench(state, "viewed", true); }
void SelectViewed_Sequential(benchmark::State& state) { select_bench(state, "viewed", false); }

BENCHMARK(UpdatePlain_Parallel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(UpdatePlain_Sequential)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(UpdateViewed_Parallel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(UpdateViewed_Sequential)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SelectPlain_Parallel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SelectPlain_Sequential)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SelectViewed_Parallel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SelectViewed_Sequential)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tolvane::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  tolvane::bench::fixture();  // filled before the first timing
  RatioReporter reporter("Parallel / sequential", "_Parallel", {"_Sequential"});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();
  return 0;
}
