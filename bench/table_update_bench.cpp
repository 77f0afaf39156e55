// A whole-table UPDATE against the floors it stands on, in one run over 2 000 records of a few
// fields each:
//
//   Update_Query    UPDATE plain SET n += 1 RETURN NONE through the executor, in a write
//                   transaction of its own, committed
//   Update_Raw      the same records through kvs::Transaction: the table's range read in pages of
//                   50 and every pair written back as it was read, committed
//   Update_Sqlite   UPDATE plain SET n = n + 1 in SQLite over a table of the same rows (id, k, t, n),
//                   in one transaction
//
// It ends with "Update / floor", the query's real time over each floor's. A write statement reads
// each record when its turn comes (its page holds keys), so this is where that read would show.
//
//   ./build/bench/table_update_bench --benchmark_min_time=1
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fmt/format.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_query_store.h"
#include "bench/ratio_reporter.h"
#include "engine/key/thing.h"

namespace tolvane::bench {
namespace {

constexpr std::int64_t kRecords = 2'000;

BenchQueryStore& store() {
  static BenchQueryStore* f = [] {
    auto* made = new BenchQueryStore;
    if (!made->run(fmt::format("CREATE |plain:1..{}| SET k = rand::int(0, 99), t = 'a few words of text', n = 0 "
                               "RETURN NONE",
                               kRecords))) {
      std::abort();
    }
    return made;
  }();
  return *f;
}

void Update_Query(benchmark::State& state) {
  BenchQueryStore& f = store();
  for (auto _ : state) {
    if (!f.run("UPDATE plain SET n += 1 RETURN NONE")) state.SkipWithError("the update failed");
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void Update_Raw(benchmark::State& state) {
  BenchQueryStore& f = store();
  const kvs::Key begin = key::key_thing_prefix(kBenchNs, kBenchDb, "plain").value();
  const kvs::Key end = key::key_thing_suffix(kBenchNs, kBenchDb, "plain").value();
  for (auto _ : state) {
    auto tx = kvs::Transaction::begin(f.db, true).value();
    std::optional<kvs::RangeCursor> page = kvs::RangeCursor{begin, end};
    while (page) {
      kvs::ScanBatch batch = tx.scan(*page, 50).value();
      for (const auto& [k, v] : batch.pairs) {
        if (!tx.set(k, v)) state.SkipWithError("a write failed");
      }
      page = std::move(batch.next);
    }
    if (!tx.commit()) state.SkipWithError("the commit failed");
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void Update_Sqlite(benchmark::State& state) {
  sqlite3* lite = nullptr;
  if (sqlite3_open(":memory:", &lite) != SQLITE_OK) std::abort();
  std::string fill = "CREATE TABLE plain (id INTEGER PRIMARY KEY, k INTEGER, t TEXT, n INTEGER); BEGIN;";
  for (std::int64_t i = 1; i <= kRecords; ++i) {
    fill += fmt::format("INSERT INTO plain VALUES ({}, {}, 'a few words of text', 0);", i, i % 100);
  }
  fill += "COMMIT;";
  if (sqlite3_exec(lite, fill.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  for (auto _ : state) {
    if (sqlite3_exec(lite, "BEGIN; UPDATE plain SET n = n + 1; COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK) {
      state.SkipWithError("the update failed");
    }
  }
  sqlite3_close(lite);
  state.SetItemsProcessed(state.iterations() * kRecords);
}

BENCHMARK(Update_Query)->Unit(benchmark::kMillisecond);
BENCHMARK(Update_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(Update_Sqlite)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolvane::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter("Update / floor", "_Query", {"_Raw", "_Sqlite"});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();
  return 0;
}
