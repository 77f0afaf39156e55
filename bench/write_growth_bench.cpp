// Writes whose cost per record must not grow with what the table already holds, each timed at N
// and 2N records in one run, beside a floor of the same writes without the structure in question.
//
//   Mtree_For          one FOR statement of N CREATEs of 4-number vectors under an MTREE DIMENSION 4
//                      (five iterations: a run is a tenth of a second)
//   Plain_For          the same without the index (the floor)
//   Mtree_Singles      N CREATE statements, each its own transaction (1 000 to a query text)
//   Plain_Singles      the same without the index
//   ViewDelete_All     `DELETE t` of N records `t:i` (n = i, g = i % 10) under a view of each group's
//                      math::min and math::max of n: every deletion takes a group's least value away
//   CountDelete_All    the same under a view of each group's count() and math::sum of n
//   PlainDelete_All    the same DELETE without the view
//   ViewDelete_Singles N `DELETE t:i`, in id order; CountDelete_Singles, PlainDelete_Singles as above
//   ViewUpdate_Singles N `UPDATE t:i SET n += N`, in id order; CountUpdate_Singles, PlainUpdate_Singles
//   ViewGroups_For     `UPDATE t SET g = meta::id(id), n = meta::id(id)` over N records `t:i` made
//                      in one group with n = 0, under the min/max view: one statement feeds N groups, which
//                      its view writes out part way once they pass their share of the budget
//   CountGroups_For    the same under the count and sum view; PlainGroups_For without a view
//   FromEntries        object::from_entries of N [name, value] pairs whose names come in random order
//
// Each iteration starts on a store of its own, filled untimed. The Groups rows report beside their
// time `peak_MiB`, how far the process's resident high-water mark rose over the statement. It ends with the ratios the writes
// must stay within: 2N against N, and the structure against its floor at the larger N, each of
// the medians of the rows' repetitions (the shortest rows last a hundredth of a second, so one
// repetition is at the mercy of the machine).
//
//   taskset -c 2,3 ./build/bench/write_growth_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_query_store.h"
#include "bench/process_memory.h"
#include "engine/fnc/builtins.h"
#include "engine/sql/text/display.h"

namespace tolvane::bench_write_growth {
namespace {

constexpr std::int64_t kPerText = 1000;  // single statements per query text

bool answered(const Result<sql::Value>& r, benchmark::State& state, const char* what) {
  if (r) return true;
  state.SkipWithError(fmt::format("{}: {}", what, r.error().to_string()).c_str());
  return false;
}

// Runs `texts` in order; false (the bench skipped) at the first failure.
bool run_all(bench::BenchQueryStore& store, const std::vector<std::string>& texts, benchmark::State& state,
             const char* what) {
  for (const std::string& text : texts)
    if (!answered(store.run(text), state, what)) return false;
  return true;
}

// `make(i)` for every i below `count`, kPerText statements to a text.
template <class Make>
std::vector<std::string> statements(std::int64_t count, Make make) {
  std::vector<std::string> out;
  for (std::int64_t from = 0; from < count; from += kPerText) {
    std::string text;
    for (std::int64_t i = from; i < std::min(count, from + kPerText); ++i) text += make(i);
    out.push_back(std::move(text));
  }
  return out;
}

// Each iteration on a store of its own: `prepare` untimed, then `timed` timed.
template <class Prepare, class Work>
void runs(benchmark::State& state, Prepare prepare, Work timed) {
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<bench::BenchQueryStore>();
    if (!prepare(*store)) return;
    state.ResumeTiming();
    if (!timed(*store)) return;
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
}

// ---- M-tree inserts ----

constexpr const char* kMtreeIndex = "DEFINE INDEX m ON p FIELDS v MTREE DIMENSION 4;";

std::vector<std::string> vector_texts(std::int64_t count) {
  std::mt19937 draw(41);
  std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i)
    out.push_back(fmt::format("[{:.5f}, {:.5f}, {:.5f}, {:.5f}]", coordinate(draw), coordinate(draw), coordinate(draw),
                              coordinate(draw)));
  return out;
}

void vectors_for(benchmark::State& state, bool indexed) {
  const std::int64_t count = state.range(0);
  const std::vector<std::string> points = vector_texts(count);
  std::string text = "FOR $v IN [";
  for (std::size_t i = 0; i < points.size(); ++i) text += (i == 0 ? "" : ", ") + points[i];
  text += "] { CREATE p SET v = $v RETURN NONE; };";
  runs(
      state,
      [&](bench::BenchQueryStore& store) { return !indexed || answered(store.run(kMtreeIndex), state, "index"); },
      [&](bench::BenchQueryStore& store) { return answered(store.run(text), state, "for"); });
}

void vectors_singles(benchmark::State& state, bool indexed) {
  const std::int64_t count = state.range(0);
  const std::vector<std::string> points = vector_texts(count);
  const std::vector<std::string> texts = statements(
      count, [&](std::int64_t i) { return fmt::format("CREATE p SET v = {} RETURN NONE;\n", points[static_cast<std::size_t>(i)]); });
  runs(
      state,
      [&](bench::BenchQueryStore& store) { return !indexed || answered(store.run(kMtreeIndex), state, "index"); },
      [&](bench::BenchQueryStore& store) { return run_all(store, texts, state, "create"); });
}

void Mtree_For(benchmark::State& state) { vectors_for(state, true); }
void Plain_For(benchmark::State& state) { vectors_for(state, false); }
void Mtree_Singles(benchmark::State& state) { vectors_singles(state, true); }
void Plain_Singles(benchmark::State& state) { vectors_singles(state, false); }

// ---- min/max views ----

enum class Viewed { None, Count, Extremes };

constexpr const char* kCountView = "DEFINE TABLE gv AS SELECT g, count() AS k, math::sum(n) AS total FROM t GROUP BY g;";
constexpr const char* kExtremesView =
    "DEFINE TABLE gv AS SELECT g, math::min(n) AS lo, math::max(n) AS hi FROM t GROUP BY g;";

bool fill_grouped(bench::BenchQueryStore& store, std::int64_t count, Viewed view, benchmark::State& state) {
  if (view != Viewed::None && !answered(store.run(view == Viewed::Count ? kCountView : kExtremesView), state, "view"))
    return false;
  std::string text = "FOR $r IN [";
  for (std::int64_t i = 0; i < count; ++i) text += fmt::format("{}{{ id: {}, n: {}, g: {} }}", i == 0 ? "" : ", ", i, i, i % 10);
  text += "] { CREATE t CONTENT $r RETURN NONE; };";
  return answered(store.run(text), state, "fill");
}

void delete_all(benchmark::State& state, Viewed view) {
  const std::int64_t count = state.range(0);
  runs(
      state, [&](bench::BenchQueryStore& store) { return fill_grouped(store, count, view, state); },
      [&](bench::BenchQueryStore& store) { return answered(store.run("DELETE t RETURN NONE;"), state, "delete"); });
}

void delete_singles(benchmark::State& state, Viewed view) {
  const std::int64_t count = state.range(0);
  const std::vector<std::string> texts =
      statements(count, [](std::int64_t i) { return fmt::format("DELETE t:{} RETURN NONE;\n", i); });
  runs(
      state, [&](bench::BenchQueryStore& store) { return fill_grouped(store, count, view, state); },
      [&](bench::BenchQueryStore& store) { return run_all(store, texts, state, "delete"); });
}

void update_singles(benchmark::State& state, Viewed view) {
  const std::int64_t count = state.range(0);
  const std::vector<std::string> texts = statements(
      count, [count](std::int64_t i) { return fmt::format("UPDATE t:{} SET n += {} RETURN NONE;\n", i, count); });
  runs(
      state, [&](bench::BenchQueryStore& store) { return fill_grouped(store, count, view, state); },
      [&](bench::BenchQueryStore& store) { return run_all(store, texts, state, "update"); });
}

void ViewDelete_All(benchmark::State& state) { delete_all(state, Viewed::Extremes); }
void CountDelete_All(benchmark::State& state) { delete_all(state, Viewed::Count); }
void PlainDelete_All(benchmark::State& state) { delete_all(state, Viewed::None); }
void ViewDelete_Singles(benchmark::State& state) { delete_singles(state, Viewed::Extremes); }
void CountDelete_Singles(benchmark::State& state) { delete_singles(state, Viewed::Count); }
void PlainDelete_Singles(benchmark::State& state) { delete_singles(state, Viewed::None); }
void ViewUpdate_Singles(benchmark::State& state) { update_singles(state, Viewed::Extremes); }
void CountUpdate_Singles(benchmark::State& state) { update_singles(state, Viewed::Count); }
void PlainUpdate_Singles(benchmark::State& state) { update_singles(state, Viewed::None); }

// One statement feeding `count` groups, each of one record, timed with the memory it peaks at:
// the records, made untimed in one group (n = 0), each move to a group of their own.
void groups_for(benchmark::State& state, Viewed view) {
  const std::int64_t count = state.range(0);
  double peak = 0;
  std::uint64_t resident = 0;
  runs(
      state,
      [&](bench::BenchQueryStore& store) {
        if (view != Viewed::None && !answered(store.run(view == Viewed::Count ? kCountView : kExtremesView), state, "view"))
          return false;
        if (!answered(store.run(fmt::format("CREATE |t:1..{}| SET n = 0 RETURN NONE;", count)), state, "fill")) return false;
        bench::reset_peak();
        resident = bench::status_kib("VmRSS");
        return true;
      },
      [&](bench::BenchQueryStore& store) {
        if (!answered(store.run("UPDATE t SET g = meta::id(id), n = meta::id(id) RETURN NONE;"), state, "update"))
          return false;
        const std::uint64_t high = bench::status_kib("VmHWM");
        peak = std::max(peak, bench::mib(high - std::min(resident, high)));
        return true;
      });
  state.counters["peak_MiB"] = peak;
}

void ViewGroups_For(benchmark::State& state) { groups_for(state, Viewed::Extremes); }
void CountGroups_For(benchmark::State& state) { groups_for(state, Viewed::Count); }
void PlainGroups_For(benchmark::State& state) { groups_for(state, Viewed::None); }

// ---- object::from_entries ----

void FromEntries(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  std::vector<std::size_t> order(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(43));
  sql::Array pairs;
  for (const std::size_t i : order)
    pairs.values.push_back(sql::Value(sql::Array{{sql::Value(sql::Strand{fmt::format("k{}", i)}), sql::Value(sql::Number(std::int64_t(i)))}}));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<sql::Value> args{sql::Value(pairs)};
    state.ResumeTiming();
    auto out = fnc::object_from_entries("object::from_entries", std::move(args));
    if (!answered(out, state, "from_entries")) return;
    state.PauseTiming();
    out = sql::Value();
    state.ResumeTiming();
  }
}

BENCHMARK(Mtree_For)->Arg(4000)->Arg(8000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(Plain_For)->Arg(4000)->Arg(8000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(Mtree_Singles)->Arg(4000)->Arg(8000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(Plain_Singles)->Arg(4000)->Arg(8000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(ViewDelete_All)->Arg(2000)->Arg(4000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(CountDelete_All)->Arg(2000)->Arg(4000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainDelete_All)->Arg(2000)->Arg(4000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(ViewDelete_Singles)->Arg(2000)->Arg(4000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(CountDelete_Singles)->Arg(2000)->Arg(4000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainDelete_Singles)->Arg(2000)->Arg(4000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(ViewUpdate_Singles)->Arg(2000)->Arg(4000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(CountUpdate_Singles)->Arg(2000)->Arg(4000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainUpdate_Singles)->Arg(2000)->Arg(4000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(ViewGroups_For)->Arg(20000)->Arg(40000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(CountGroups_For)->Arg(20000)->Arg(40000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainGroups_For)->Arg(20000)->Arg(40000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(FromEntries)->Arg(16000)->Arg(32000)->Iterations(5)->Unit(benchmark::kMillisecond);

// The console output, then each ratio beside the bound it must stay within.
class GrowthReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
        std::string name = r.benchmark_name();
        name = name.substr(0, name.find("/iterations:"));
        times_[name].push_back(r.real_accumulated_time / static_cast<double>(r.iterations));
        if (const auto peak = r.counters.find("peak_MiB"); peak != r.counters.end()) peaks_[name].push_back(peak->second);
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
      const char* ours;
      const char* floor;
      double bound;
    };
    static constexpr Ratio kRatios[] = {
        {"Mtree_For/8000", "Mtree_For/4000", 2.2},
        {"Mtree_For/8000", "Plain_For/8000", 4.0},
        {"Mtree_Singles/8000", "Mtree_Singles/4000", 2.2},
        {"Mtree_Singles/8000", "Plain_Singles/8000", 0},
        {"ViewDelete_All/4000", "ViewDelete_All/2000", 2.2},
        {"ViewDelete_All/4000", "PlainDelete_All/4000", 4.0},
        {"ViewDelete_All/4000", "CountDelete_All/4000", 0},
        {"ViewDelete_Singles/4000", "ViewDelete_Singles/2000", 2.2},
        {"ViewDelete_Singles/4000", "PlainDelete_Singles/4000", 4.0},
        {"ViewDelete_Singles/4000", "CountDelete_Singles/4000", 0},
        {"ViewUpdate_Singles/4000", "ViewUpdate_Singles/2000", 2.2},
        {"ViewUpdate_Singles/4000", "PlainUpdate_Singles/4000", 4.0},
        {"ViewUpdate_Singles/4000", "CountUpdate_Singles/4000", 0},
        {"ViewGroups_For/40000", "ViewGroups_For/20000", 2.2},
        {"ViewGroups_For/40000", "PlainGroups_For/40000", 0},
        {"CountGroups_For/40000", "CountGroups_For/20000", 2.2},
        {"CountGroups_For/40000", "PlainGroups_For/40000", 0},
        {"FromEntries/32000", "FromEntries/16000", 2.5},
    };
    // Each ratio of one kind of figure, the medians of the repetitions, the bound beside.
    const auto print_ratios = [&](const auto& figures) {
      for (const Ratio& r : kRatios) {
        const auto a = figures.find(r.ours);
        const auto b = figures.find(r.floor);
        if (a == figures.end() || b == figures.end()) continue;
        const double floor = median(b->second);
        if (floor <= 0) continue;
        const double ratio = median(a->second) / floor;
        if (r.bound > 0) {
          std::printf("  %-24s vs %-24s %7.2fx  (within %.1fx)\n", r.ours, r.floor, ratio, r.bound);
        } else {
          std::printf("  %-24s vs %-24s %7.2fx\n", r.ours, r.floor, ratio);
        }
      }
    };
    std::printf("\nGrowth (real time per operation, the median of the repetitions; the bound beside):\n");
    print_ratios(times_);
    std::printf("\nPeak memory (how far the resident high-water mark rose over the statement, the median; the bound beside):\n");
    print_ratios(peaks_);
  }

 private:
  std::map<std::string, std::vector<double>> times_;
  std::map<std::string, std::vector<double>> peaks_;
};

}  // namespace
}  // namespace tolvane::bench_write_growth

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  tolvane::bench_write_growth::GrowthReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();
  return 0;
}
