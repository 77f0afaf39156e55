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
// and the sorts beside SQLite's over the same rows in a table of seven columns in memory (each
// row's every column read, the tags a JSON text):
//
//   SelectAll_Sqlite / SelectAll_Ours  `SELECT * FROM t`: the read a sort cannot go under
//   Sort_Sqlite / Sort_Ours            `SELECT * FROM t ORDER BY v`
//   SortPage_Sqlite / SortPage_Ours    `... ORDER BY v LIMIT 10 OFFSET N/2`
//
// and a split cut by its LIMIT over N records of ten tags (Split_TenTagsLimit, `SELECT name, tags
// FROM u SPLIT tags LIMIT 3`), which answers at the default budget.
//
// The table is filled once per row, untimed; each iteration runs its statement once. It ends with
// each row against the floor at the same N, ours against SQLite's, and each sort of ours against
// the read of its rows.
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

#include <sqlite3.h>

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

// The statement a row times, alone (callgrind's --toggle-collect='*timed_statement*').
[[gnu::noinline]] Result<sql::Value> timed_statement(bench::BenchQueryStore& store, const char* statement) {
  return store.run(statement);
}

void rows(benchmark::State& state, const char* statement) {
  const std::int64_t count = state.range(0);
  auto store = std::make_unique<bench::BenchQueryStore>();
  if (!fill(*store, count, state)) return;
  for (auto _ : state) {
    auto out = timed_statement(*store, statement);
    if (!answered(out, state, statement)) return;
    state.PauseTiming();
    out = sql::Value();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

// The same N rows in SQLite, in memory.
sqlite3* lite_rows(std::int64_t count) {
  static std::map<std::int64_t, sqlite3*> made;
  if (auto at = made.find(count); at != made.end()) return at->second;
  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) return nullptr;
  std::string text =
      "CREATE TABLE t (id INTEGER PRIMARY KEY, v INTEGER, g INTEGER, name TEXT, tags TEXT, ok INTEGER, at TEXT); BEGIN;";
  for (std::int64_t i = 0; i < count; ++i) {
    text += fmt::format("INSERT INTO t VALUES ({}, {}, {}, 'name-{}', '[\"red\",\"blue\"]', {}, 'road {}');", i,
                        (i * 7919) % 100003, i % 10, i, i % 3 == 0 ? 1 : 0, i % 97);
  }
  text += "COMMIT;";
  if (sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return nullptr;
  return made[count] = db;
}

void lite_sort(benchmark::State& state, const std::string& statement) {
  const std::int64_t count = state.range(0);
  sqlite3* db = lite_rows(count);
  sqlite3_stmt* stm = nullptr;
  if (db == nullptr || sqlite3_prepare_v2(db, statement.c_str(), -1, &stm, nullptr) != SQLITE_OK) {
    state.SkipWithError("sqlite");
    return;
  }
  for (auto _ : state) {
    while (sqlite3_step(stm) == SQLITE_ROW) {
      for (int c = 0; c < 7; ++c) benchmark::DoNotOptimize(sqlite3_column_value(stm, c));
      benchmark::DoNotOptimize(sqlite3_column_text(stm, 3));
      benchmark::DoNotOptimize(sqlite3_column_text(stm, 4));
      benchmark::DoNotOptimize(sqlite3_column_text(stm, 6));
    }
    sqlite3_reset(stm);
  }
  sqlite3_finalize(stm);
  state.SetItemsProcessed(state.iterations() * count);
}

std::string page_of(std::int64_t count) { return fmt::format("LIMIT 10 START {}", count / 2); }

void Rows_SelectAll(benchmark::State& state) { rows(state, "SELECT * FROM t"); }
void Rows_OrderBy(benchmark::State& state) { rows(state, "SELECT * FROM t ORDER BY v"); }
void Rows_OrderByTwo(benchmark::State& state) { rows(state, "SELECT * FROM t ORDER BY g, v DESC"); }
void Rows_Split(benchmark::State& state) { rows(state, "SELECT * FROM t SPLIT tags"); }
void Rows_SplitOrderBy(benchmark::State& state) { rows(state, "SELECT * FROM t SPLIT tags ORDER BY tags, v"); }

void SelectAll_Ours(benchmark::State& state) { rows(state, "SELECT * FROM t"); }
void SelectAll_Sqlite(benchmark::State& state) { lite_sort(state, "SELECT * FROM t"); }
void Sort_Ours(benchmark::State& state) { rows(state, "SELECT * FROM t ORDER BY v"); }
void Sort_Sqlite(benchmark::State& state) { lite_sort(state, "SELECT * FROM t ORDER BY v"); }
void SortPage_Ours(benchmark::State& state) {
  rows(state, ("SELECT * FROM t ORDER BY v " + page_of(state.range(0))).c_str());
}
void SortPage_Sqlite(benchmark::State& state) {
  lite_sort(state, fmt::format("SELECT * FROM t ORDER BY v LIMIT 10 OFFSET {}", state.range(0) / 2));
}

void Split_TenTagsLimit(benchmark::State& state) {
  const std::int64_t count = state.range(0);
  auto store = std::make_unique<bench::BenchQueryStore>();
  for (std::int64_t from = 0; from < count; from += kPerFill) {
    std::string text = "INSERT INTO u [";
    for (std::int64_t i = from; i < std::min(count, from + kPerFill); ++i) {
      text += fmt::format("{}{{ id: {}, name: 'name-{}', tags: ['t0', 't1', 't2', 't3', 't4', 't5', 't6', 't7', 't8', 't9'] }}",
                          i == from ? "" : ", ", i, i);
    }
    if (!answered(store->run(text + "] RETURN NONE;"), state, "fill")) return;
  }
  for (auto _ : state) {
    auto out = store->run("SELECT name, tags FROM u SPLIT tags LIMIT 3");
    if (!answered(out, state, "split")) return;
  }
  state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(Rows_SelectAll)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(Rows_OrderBy)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(Rows_OrderByTwo)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(Rows_Split)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(Rows_SplitOrderBy)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(SelectAll_Sqlite)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(SelectAll_Ours)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(Sort_Sqlite)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(Sort_Ours)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(SortPage_Sqlite)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(SortPage_Ours)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(Split_TenTagsLimit)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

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
      if (name.starts_with("Sort") || name.starts_with("Select") || name.starts_with("Split_")) continue;
      if (other == times_.end() || other->first == name) continue;
      const double theirs = RatioReporter::median(other->second);
      if (theirs > 0) std::printf("  %-28s %8.2fx\n", name.c_str(), RatioReporter::median(runs) / theirs);
    }
    std::printf("\nOurs / SQLite (the same):\n");
    for (const auto& [name, runs] : times_) {
      const auto cut = name.find("_Ours");
      if (cut == std::string::npos) continue;
      const auto other = times_.find(name.substr(0, cut) + "_Sqlite" + name.substr(cut + 5));
      if (other == times_.end()) continue;
      const double theirs = RatioReporter::median(other->second);
      if (theirs > 0) std::printf("  %-28s %8.2fx\n", name.c_str(), RatioReporter::median(runs) / theirs);
    }
    std::printf("\nOur sorts / our SELECT * of their rows (the same):\n");
    for (const auto& [name, runs] : times_) {
      if (!name.starts_with("Sort") || name.find("_Ours") == std::string::npos) continue;
      const auto slash = name.find('/');
      const auto other = times_.find("SelectAll_Ours" + (slash == std::string::npos ? "" : name.substr(slash)));
      if (other == times_.end()) continue;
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
