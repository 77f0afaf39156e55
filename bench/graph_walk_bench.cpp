// What a graph step costs an edge as its level widens, beside SQLite's join over the same edges,
// in one run and one store:
//
//   Step_Query/N    SELECT ->e->b FROM a:N        (N edges out of a:N, each to a stored b)
//   Step_Sqlite/N   SELECT b FROM e WHERE a = N   (an index on e.a)
//   Chain_Query/N   SELECT ->e->b->e->c->e->h->e->f->e->g FROM p:N
//                   (N paths of five hops: p:N to N b by as many edges, each b on to one c, each c
//                   to one h, each h to one f, each f to one g; every record stored)
//   Chain_Sqlite/N  the same five joins over one edge table with an index on its source
//
// It ends with each row over SQLite's, then each size's time over the size before it (the growth
// per doubling: 2.00x is a cost per edge that stays flat) and over the smallest.
//
//   taskset -c 13,14 ./build/bench/graph_walk_bench
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_query_store.h"
#include "bench/ratio_reporter.h"
#include "engine/sql/text/display.h"

namespace tolvane::bench {
namespace {

constexpr std::int64_t kSteps[] = {10'000, 20'000, 40'000, 80'000, 160'000};
constexpr std::int64_t kChains[] = {10'000, 20'000, 40'000};
// Node numbers in SQLite: a table's records ten million apart from the next table's, each size's
// apart by its own base within them.
constexpr std::int64_t kTableStride = 10'000'000;

// Each size's records numbered from a base of its own, so every size shares the one store.
std::int64_t base_of(std::int64_t n) { return n * 10; }

BenchQueryStore& store() {
  static BenchQueryStore* f = [] {
    auto* made = new BenchQueryStore;
    for (const std::int64_t n : kSteps) {
      const std::int64_t base = base_of(n);
      must(static_cast<bool>(made->run(fmt::format("CREATE a:{} RETURN NONE", n))), "a step's source");
      fill(*made,
           fmt::format("LET $b = type::thing('b', {} + $i); CREATE $b SET n = $i RETURN NONE; RELATE a:{}->e->$b RETURN NONE",
                       base, n),
           1, n);
    }
    for (const std::int64_t n : kChains) {
      const std::int64_t base = base_of(n) + 5'000'000;
      must(static_cast<bool>(made->run(fmt::format("CREATE p:{} RETURN NONE", n))), "a chain's source");
      fill(*made,
           fmt::format("LET $j = {} + $i; LET $b = type::thing('b', $j); LET $c = type::thing('c', $j); "
                       "LET $h = type::thing('h', $j); LET $f = type::thing('f', $j); LET $g = type::thing('g', $j); "
                       "CREATE $b, $c, $h, $f, $g SET n = $i RETURN NONE; RELATE p:{}->e->$b RETURN NONE; "
                       "RELATE $b->e->$c RETURN NONE; RELATE $c->e->$h RETURN NONE; RELATE $h->e->$f RETURN NONE; "
                       "RELATE $f->e->$g RETURN NONE",
                       base, n),
           1, n);
    }
    return made;
  }();
  return *f;
}

sqlite3* lite() {
  static sqlite3* db = [] {
    sqlite3* made = nullptr;
    must(sqlite3_open(":memory:", &made) == SQLITE_OK, "sqlite open");
    std::string text = "CREATE TABLE e (a INTEGER, b INTEGER); CREATE INDEX e_a ON e (a); BEGIN;";
    for (const std::int64_t n : kSteps) {
      for (std::int64_t i = 1; i <= n; ++i) text += fmt::format("INSERT INTO e VALUES ({}, {});", n, kTableStride + base_of(n) + i);
    }
    // The chain's source n is p's number n + 1; its levels the tables b, c, h, f, g in turn.
    for (const std::int64_t n : kChains) {
      const std::int64_t base = base_of(n) + 5'000'000;
      for (std::int64_t i = 1; i <= n; ++i) {
        text += fmt::format("INSERT INTO e VALUES ({}, {});", n + 1, kTableStride + base + i);
        for (std::int64_t step = 1; step <= 4; ++step) {
          text += fmt::format("INSERT INTO e VALUES ({}, {});", step * kTableStride + base + i,
                              (step + 1) * kTableStride + base + i);
        }
      }
    }
    text += "COMMIT;";
    must(sqlite3_exec(made, text.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK, "the sqlite fill");
    return made;
  }();
  return db;
}

// The ids of the statement's one row, an object of one entry a step down to the last step's ids.
std::size_t reached(const Result<sql::Value>& r) {
  const auto* rows = r ? std::get_if<sql::Array>(&r->variant()) : nullptr;
  if (rows == nullptr || rows->values.size() != 1) return 0;
  const sql::Value* at = &rows->values.front();
  while (const auto* step = std::get_if<sql::Object>(&at->variant())) {
    if (step->entries.size() != 1) return 0;
    at = &step->entries.begin()->second;
  }
  const auto* ids = std::get_if<sql::Array>(&at->variant());
  return ids == nullptr ? 0 : ids->values.size();
}

void query(benchmark::State& state, const std::string& text, std::int64_t paths, std::int64_t edges) {
  BenchQueryStore& f = store();
  for (auto _ : state) {
    auto r = f.run(text);
    if (reached(r) != static_cast<std::size_t>(paths)) {
      const std::string why = r ? "the query reached other records: " + sql::display(*r).substr(0, 200) : r.error().to_string();
      state.SkipWithError(why.c_str());
    }
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * edges);
}

void sqlite_rows(benchmark::State& state, const std::string& text, std::int64_t rows, std::int64_t edges) {
  sqlite3* db = lite();
  sqlite3_stmt* stm = nullptr;
  must(sqlite3_prepare_v2(db, text.c_str(), -1, &stm, nullptr) == SQLITE_OK, "a sqlite prepare");
  for (auto _ : state) {
    std::int64_t n = 0;
    while (sqlite3_step(stm) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_value(stm, 0));
      ++n;
    }
    sqlite3_reset(stm);
    if (n != rows) state.SkipWithError("sqlite answered other rows");
  }
  sqlite3_finalize(stm);
  state.SetItemsProcessed(state.iterations() * edges);
}

void Step_Query(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  query(state, fmt::format("SELECT ->e->b FROM a:{}", n), n, n);
}
void Step_Sqlite(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  sqlite_rows(state, fmt::format("SELECT b FROM e WHERE a = {}", n), n, n);
}
void Chain_Query(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  query(state, fmt::format("SELECT ->e->b->e->c->e->h->e->f->e->g FROM p:{}", n), n, 5 * n);
}
void Chain_Sqlite(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  sqlite_rows(state,
              fmt::format("SELECT e5.b FROM e e1 JOIN e e2 ON e2.a = e1.b JOIN e e3 ON e3.a = e2.b "
                          "JOIN e e4 ON e4.a = e3.b JOIN e e5 ON e5.a = e4.b WHERE e1.a = {}",
                          n + 1),
              n, 5 * n);
}

void step_sizes(benchmark::internal::Benchmark* b) {
  for (const std::int64_t n : kSteps) b->Arg(n);
}
void chain_sizes(benchmark::internal::Benchmark* b) {
  for (const std::int64_t n : kChains) b->Arg(n);
}

BENCHMARK(Step_Query)->Apply(step_sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(Step_Sqlite)->Apply(step_sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(Chain_Query)->Apply(chain_sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(Chain_Sqlite)->Apply(chain_sizes)->Unit(benchmark::kMillisecond);

// Each size's time over the size before it and over the smallest.
template <std::size_t N>
void print_growth(const RatioReporter& reporter, const char* row, const std::int64_t (&sizes)[N]) {
  std::printf("\n%s, each size over the one before and over the smallest:\n", row);
  for (std::size_t i = 1; i < N; ++i) {
    reporter.print_ratio(fmt::format("{}/{}", row, sizes[i]), fmt::format("{}/{}", row, sizes[i - 1]));
    if (i > 1) reporter.print_ratio(fmt::format("{}/{}", row, sizes[i]), fmt::format("{}/{}", row, sizes[0]));
  }
}

}  // namespace
}  // namespace tolvane::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The stores are filled at the first row that reads them, before its timing begins.
  RatioReporter reporter("Query / SQLite", "_Query", {"_Sqlite"});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  tolvane::bench::print_growth(reporter, "Step_Query", tolvane::bench::kSteps);
  tolvane::bench::print_growth(reporter, "Step_Sqlite", tolvane::bench::kSteps);
  tolvane::bench::print_growth(reporter, "Chain_Query", tolvane::bench::kChains);
  tolvane::bench::print_growth(reporter, "Chain_Sqlite", tolvane::bench::kChains);
  benchmark::Shutdown();
  return 0;
}
