// A record named by its id in a WHERE, beside its floors in one run:
//
//   IdSubquery_Query/N   SELECT (SELECT * FROM uN WHERE id = $parent.link) FROM sN
//                        (sN of N records, each linking one of uN's N)
//   IdSubquery_Sqlite/N  SELECT (SELECT name FROM uN WHERE id = sN.link) FROM sN  (uN's primary key)
//   IdWhere_Query        SELECT * FROM t WHERE id = t:500                   (t of 250 000 records)
//   IdWhere_Point        SELECT * FROM t:500                                (the same record by its id)
//
// It ends with each row over its floor and the subquery's cost per outer record at each doubling
// (flat where a record is read by its key, about 2x where each outer record scans the table).
//
//   taskset -c 13,14 ./build/bench/id_read_bench
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_query_store.h"
#include "bench/ratio_reporter.h"
#include "engine/sql/text/display.h"

namespace tolvane::bench {
namespace {

constexpr std::int64_t kTable = 250'000;
constexpr std::int64_t kSizes[] = {1'000, 2'000, 4'000};

BenchQueryStore& store() {
  static BenchQueryStore* f = [] {
    auto* made = new BenchQueryStore;
    fill(*made, "CREATE type::thing('t', $i) SET n = $i, name = 'a short name' RETURN NONE", 1, kTable);
    for (const std::int64_t n : kSizes) {
      // Each outer record links an inner one spread over the whole inner table.
      fill(*made, fmt::format("CREATE type::thing('u{0}', $i) SET name = 'name ' + <string> $i RETURN NONE", n), 1, n);
      fill(*made,
           fmt::format("CREATE type::thing('s{0}', $i) SET link = type::thing('u{0}', $i * 7 - {0} * math::floor(($i * 7 - 1) / {0}))"
                       " RETURN NONE",
                       n),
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
    std::string fill = "BEGIN;";
    for (const std::int64_t n : kSizes) {
      fill += fmt::format("CREATE TABLE u{0} (id INTEGER PRIMARY KEY, name TEXT); CREATE TABLE s{0} (id INTEGER PRIMARY KEY, link INTEGER);", n);
      for (std::int64_t i = 1; i <= n; ++i) {
        fill += fmt::format("INSERT INTO u{0} VALUES ({1}, 'name {1}'); INSERT INTO s{0} VALUES ({1}, {2});", n, i, (i * 7 - 1) % n + 1);
      }
    }
    fill += "COMMIT;";
    must(sqlite3_exec(made, fill.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK, "the sqlite fill");
    return made;
  }();
  return db;
}

std::size_t answer_size(const Result<sql::Value>& r) {
  if (!r) return 0;
  const auto* rows = std::get_if<sql::Array>(&r->variant());
  return rows == nullptr ? 0 : rows->values.size();
}

// Each outer record's subquery answers its one record: a row of one field holding one record.
bool subquery_found(const Result<sql::Value>& r) {
  const auto* rows = r ? std::get_if<sql::Array>(&r->variant()) : nullptr;
  if (rows == nullptr || rows->values.empty()) return false;
  const auto* row = std::get_if<sql::Object>(&rows->values.back().variant());
  if (row == nullptr || row->entries.size() != 1) return false;
  const auto* found = std::get_if<sql::Array>(&row->entries.begin()->second.variant());
  return found != nullptr && found->values.size() == 1;
}

void query(benchmark::State& state, const std::string& text, std::size_t rows, std::int64_t items, bool subquery) {
  BenchQueryStore& f = store();
  for (auto _ : state) {
    auto r = f.run(text);
    if (answer_size(r) != rows || (subquery && !subquery_found(r))) {
      const std::string why = r ? "the query answered other rows: " + sql::display(*r).substr(0, 200) : r.error().to_string();
      state.SkipWithError(why.c_str());
    }
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * items);
}

void IdSubquery_Query(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  query(state, fmt::format("SELECT (SELECT * FROM u{0} WHERE id = $parent.link) FROM s{0}", n), static_cast<std::size_t>(n), n, true);
}
void IdSubquery_Sqlite(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  sqlite3* db = lite();
  const std::string text = fmt::format("SELECT (SELECT name FROM u{0} WHERE id = s{0}.link) FROM s{0}", n);
  sqlite3_stmt* stm = nullptr;
  must(sqlite3_prepare_v2(db, text.c_str(), -1, &stm, nullptr) == SQLITE_OK, "a sqlite prepare");
  for (auto _ : state) {
    std::int64_t rows = 0;
    while (sqlite3_step(stm) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_text(stm, 0));
      ++rows;
    }
    sqlite3_reset(stm);
    if (rows != n) state.SkipWithError("sqlite answered other rows");
  }
  sqlite3_finalize(stm);
  state.SetItemsProcessed(state.iterations() * n);
}
void IdWhere_Query(benchmark::State& state) { query(state, "SELECT * FROM t WHERE id = t:500", 1, 1, false); }
void IdWhere_Point(benchmark::State& state) { query(state, "SELECT * FROM t:500", 1, 1, false); }

BENCHMARK(IdSubquery_Query)->Arg(1'000)->Arg(2'000)->Arg(4'000)->Unit(benchmark::kMillisecond);
BENCHMARK(IdSubquery_Sqlite)->Arg(1'000)->Arg(2'000)->Arg(4'000)->Unit(benchmark::kMillisecond);
BENCHMARK(IdWhere_Query)->Unit(benchmark::kMicrosecond);
BENCHMARK(IdWhere_Point)->Unit(benchmark::kMicrosecond);

// The subquery's real time per outer record, kept beside the ratios.
class GrowthReporter : public RatioReporter {
 public:
  using RatioReporter::RatioReporter;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
        per_record_[r.benchmark_name()].push_back(r.real_accumulated_time / static_cast<double>(r.iterations));
      }
    }
    RatioReporter::ReportRuns(runs);
  }
  void print_growth() const {
    std::printf("\nThe subquery over SQLite's at each size:\n");
    for (const std::int64_t n : kSizes) {
      const auto ours = per_record_.find(fmt::format("IdSubquery_Query/{}", n));
      const auto theirs = per_record_.find(fmt::format("IdSubquery_Sqlite/{}", n));
      if (ours == per_record_.end() || theirs == per_record_.end()) continue;
      std::printf("  %5lld outer records  %8.2fx\n", static_cast<long long>(n), median(ours->second) / median(theirs->second));
    }
    std::printf("\nThe subquery per outer record, at each doubling (flat is 1.00x):\n");
    for (const char* method : {"IdSubquery_Query", "IdSubquery_Sqlite"}) {
      for (std::size_t i = 1; i < std::size(kSizes); ++i) {
        const auto small = per_record_.find(fmt::format("{}/{}", method, kSizes[i - 1]));
        const auto large = per_record_.find(fmt::format("{}/{}", method, kSizes[i]));
        if (small == per_record_.end() || large == per_record_.end()) continue;
        const double a = median(small->second) / static_cast<double>(kSizes[i - 1]);
        const double b = median(large->second) / static_cast<double>(kSizes[i]);
        std::printf("  %-18s %5lld vs %5lld  %6.2f us vs %6.2f us  %6.2fx\n", method, static_cast<long long>(kSizes[i]),
                    static_cast<long long>(kSizes[i - 1]), b * 1e6, a * 1e6, b / a);
      }
    }
  }

 private:
  std::map<std::string, std::vector<double>> per_record_;
};

}  // namespace
}  // namespace tolvane::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The stores are filled at the first row that reads them, before its timing begins.
  tolvane::bench::GrowthReporter reporter("Query / floor", "_Query", {"_Sqlite", "_Point"});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  reporter.print_growth();
  benchmark::Shutdown();
  return 0;
}
