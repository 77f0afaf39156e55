// What a record costs on the read roads of a SELECT, beside SQLite doing the same work over the
// same rows, in one run. Each row's statement runs through the executor in a read transaction of
// its own; the stores are filled once, outside the timing:
//
//   Count_Query      SELECT count() FROM t GROUP ALL                    (t of 100 000 records)
//   Count_Sqlite     SELECT count(n) FROM t (count(*) counts the table's pages, not its rows)
//   Start_Query      SELECT * FROM t LIMIT 10 START 50000               (the same t)
//   Start_Sqlite     SELECT * FROM t LIMIT 10 OFFSET 50000
//   Start_Store      the store's own scan of t's first 50 010 records, in a read transaction (the
//                    pairs START passes over, read where they lie: the floor the store sets)
//   Subquery_Query   SELECT (SELECT VALUE name FROM u WHERE id = $parent.link) FROM s
//                    (s of 2 000 records, each linking one of u's 100)
//   Subquery_Sqlite  SELECT u.name FROM s LEFT JOIN u ON u.id = s.link
//   GraphStep_Query  SELECT ->e->b FROM a:1                             (40 000 edges out of a:1)
//   GraphStep_Sqlite SELECT b FROM e WHERE a = 1                        (an index on e.a)
//   GraphChain_Query SELECT ->e->b->e->c->e->h->e->f->e->g FROM a:2     (five levels, 40 000 edges:
//                    a:2 to b:100001..108000 by 8 000 edges, each b:100000+i to c:i, c:i to h:i,
//                    h:i to f:i, f:i to g:i; every level's 8 000 records are stored, so the walk
//                    reaches all 8 000 g; h, not d, so the chain keeps out of the documents' table)
//   GraphChain_Sqlite the same five joins over one edge table with an index on its source
//   BulkUpdate_Query UPDATE wu SET n += 1 WHERE n >= 0 RETURN NONE      (wu of 50 000 records)
//   BulkUpdate_Sqlite UPDATE wu SET n = n + 1 WHERE n >= 0
//   BulkDelete_Query DELETE wd RETURN NONE        (wd of 50 000 records, a plain index on n; filled
//                    again before each run, outside the timing)
//   BulkDelete_Sqlite DELETE FROM wd WHERE n >= 0 (the WHERE keeps SQLite from truncating the table)
//   UniqueIndex_Query DEFINE INDEX wi_n ON wi FIELDS n UNIQUE            (wi of 50 000 records; the
//                    index removed again after each run, outside the timing)
//   UniqueIndex_Sqlite CREATE UNIQUE INDEX wi_n ON wi (n)
//   FullText_Query   SELECT id FROM d WHERE body @@ 'alpha'             (d of 100 000 records, a
//                    SEARCH index on body; 10 000 of them hold alpha)
//   FullText_Fts5    SELECT rowid FROM d_fts WHERE d_fts MATCH 'alpha'  (an FTS5 table of the same texts)
//   IndexRead_Query  SELECT id FROM d WHERE k = 3                       (a plain index on k: 5 000)
//   IndexRead_Sqlite SELECT id FROM d WHERE k = 3                       (an index on d.k)
//
// Each group's rows are filled before its first timing (`--benchmark_filter` fills only theirs).
//
// It ends with "Query / SQLite", the query's real time over SQLite's for each row (and over the
// store's own scan for START), then the store's scan over SQLite's OFFSET.
//
//   taskset -c 13,14 ./build/bench/record_pipeline_bench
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
#include "engine/key/thing.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/text/display.h"

namespace tolvane::bench {
namespace {

constexpr std::int64_t kTable = 100'000;
constexpr std::int64_t kStart = 50'000;
constexpr std::int64_t kOuter = 2'000;
constexpr std::int64_t kInner = 100;
constexpr std::int64_t kFanOut = 40'000;
constexpr std::int64_t kChainWidth = 8'000;
constexpr std::int64_t kBulk = 50'000;
constexpr std::int64_t kDocs = 100'000;
constexpr std::int64_t kMatched = kDocs / 10;  // every tenth text holds alpha
constexpr std::int64_t kKeyed = kDocs / 20;    // k = i % 20

// The text of document i: alpha in every tenth, each with words of its own beside it.
std::string doc_text(std::int64_t i) {
  return fmt::format("{} word{} and common text {}", i % 10 == 0 ? "alpha" : "beta", i % 97, i % 13);
}

constexpr const char* kChain = "SELECT ->e->b->e->c->e->h->e->f->e->g FROM a:2";

// The records the chain's last step reaches: its one row's field, an object of one entry a step
// down to the last step's ids.
std::size_t chain_reached(BenchQueryStore& f) {
  auto r = f.run(kChain);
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

BenchQueryStore& engine() {
  static BenchQueryStore* f = new BenchQueryStore;
  return *f;
}

BenchQueryStore& store() {
  static BenchQueryStore* f = [] {
    auto* made = &engine();
    fill(*made, "CREATE type::thing('t', $i) SET n = $i, name = 'a short name' RETURN NONE", 1,
         kTable);
    fill(*made, "CREATE type::thing('u', $i) SET name = 'name ' + <string> $i RETURN NONE", 1, kInner);
    fill(*made, "CREATE type::thing('s', $i) SET link = type::thing('u', $i - 100 * math::floor(($i - 1) / 100)) RETURN NONE", 1, kOuter);
    must(static_cast<bool>(made->run("CREATE a:1, a:2 RETURN NONE")), "the graph's sources");
    fill(*made, "LET $b = type::thing('b', $i); RELATE a:1->e->$b RETURN NONE", 1, kFanOut);
    fill(*made,
         "LET $b = type::thing('b', 100000 + $i); LET $c = type::thing('c', $i); LET $h = type::thing('h', $i); "
         "LET $f = type::thing('f', $i); LET $g = type::thing('g', $i); "
         "CREATE $b, $c, $h, $f, $g SET n = $i RETURN NONE; RELATE a:2->e->$b RETURN NONE; "
         "RELATE $b->e->$c RETURN NONE; RELATE $c->e->$h RETURN NONE; RELATE $h->e->$f RETURN NONE; "
         "RELATE $f->e->$g RETURN NONE",
         1, kChainWidth);
    if (const std::size_t reached = chain_reached(*made); reached != static_cast<std::size_t>(kChainWidth)) {
      std::fprintf(stderr, "record_pipeline_bench: the chain reached %zu records of its fifth level\n", reached);
      std::abort();
    }
    return made;
  }();
  return *f;
}

// The documents, their SEARCH index and their plain index, in the same store as the rows above.
BenchQueryStore& documents() {
  static BenchQueryStore* f = [] {
    auto* made = &engine();
    must(static_cast<bool>(made->run("DEFINE ANALYZER simple TOKENIZERS blank,class FILTERS lowercase;"
                                     "DEFINE TABLE d SCHEMALESS;"
                                     "DEFINE INDEX d_body ON d FIELDS body SEARCH ANALYZER simple BM25;"
                                     "DEFINE INDEX d_k ON d FIELDS k;")),
         "the documents' indexes");
    fill(*made,
         "LET $tenth = <int> ($i - 10 * math::floor($i / 10)); LET $w = <int> ($i - 97 * math::floor($i / 97)); "
         "LET $c = <int> ($i - 13 * math::floor($i / 13)); "
         "CREATE type::thing('d', $i) SET k = <int> ($i - 20 * math::floor($i / 20)), "
         "body = (IF $tenth = 0 { 'alpha' } ELSE { 'beta' }) + ' word' + <string> $w + ' and common text ' + <string> $c "
         "RETURN NONE",
         1, kDocs);
    return made;
  }();
  return *f;
}

// The write rows' tables, in a store of their own filled at the first write row, so a run of the
// write rows alone (or one under a profiler) fills only these.
BenchQueryStore& bulk_store() {
  static BenchQueryStore* f = [] {
    auto* made = new BenchQueryStore;
    fill(*made, "CREATE type::thing('wu', $i) SET n = $i, name = 'a short name' RETURN NONE", 1, kBulk);
    fill(*made, "CREATE type::thing('wi', $i) SET n = $i, name = 'a short name' RETURN NONE", 1, kBulk);
    must(static_cast<bool>(made->run("DEFINE INDEX wd_n ON wd FIELDS n")), "the delete table's index");
    return made;
  }();
  return *f;
}

void fill_deleted(BenchQueryStore& f) {
  fill(f, "CREATE type::thing('wd', $i) SET n = $i, name = 'a short name' RETURN NONE", 1, kBulk);
}

sqlite3* lite_db() {
  static sqlite3* db = [] {
    sqlite3* made = nullptr;
    must(sqlite3_open(":memory:", &made) == SQLITE_OK, "sqlite open");
    return made;
  }();
  return db;
}

sqlite3* lite_documents() {
  static sqlite3* db = [] {
    sqlite3* made = lite_db();
    std::string fill = "CREATE TABLE d (id INTEGER PRIMARY KEY, k INTEGER, body TEXT); CREATE INDEX d_k ON d (k);"
                       "CREATE VIRTUAL TABLE d_fts USING fts5(body, content='d', content_rowid='id'); BEGIN;";
    for (std::int64_t i = 1; i <= kDocs; ++i) fill += fmt::format("INSERT INTO d VALUES ({}, {}, '{}');", i, i % 20, doc_text(i));
    fill += "INSERT INTO d_fts(d_fts) VALUES('rebuild'); COMMIT;";
    must(sqlite3_exec(made, fill.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK, "the sqlite documents");
    return made;
  }();
  return db;
}

sqlite3* lite() {
  static sqlite3* db = [] {
    sqlite3* made = lite_db();
    std::string fill = "CREATE TABLE t (id INTEGER PRIMARY KEY, n INTEGER, name TEXT);"
                       "CREATE TABLE u (id INTEGER PRIMARY KEY, name TEXT);"
                       "CREATE TABLE s (id INTEGER PRIMARY KEY, link INTEGER);"
                       "CREATE TABLE e (a INTEGER, b INTEGER); CREATE INDEX e_a ON e (a); BEGIN;";
    for (std::int64_t i = 1; i <= kTable; ++i) fill += fmt::format("INSERT INTO t VALUES ({0}, {0}, 'a short name');", i);
    for (std::int64_t i = 1; i <= kInner; ++i) fill += fmt::format("INSERT INTO u VALUES ({0}, 'name {0}');", i);
    for (std::int64_t i = 1; i <= kOuter; ++i) fill += fmt::format("INSERT INTO s VALUES ({}, {});", i, (i - 1) % 100 + 1);
    // Node numbers: a:1 is 1, a:2 is 2, the others ten million apart per table.
    for (std::int64_t i = 1; i <= kFanOut; ++i) fill += fmt::format("INSERT INTO e VALUES (1, {});", 10'000'000 + i);
    for (std::int64_t i = 1; i <= kChainWidth; ++i) {
      fill += fmt::format("INSERT INTO e VALUES (2, {});", 10'100'000 + i);
      for (std::int64_t step = 1; step <= 4; ++step) {
        fill += fmt::format("INSERT INTO e VALUES ({}, {});", (step == 1 ? 10'100'000 : step * 10'000'000) + i,
                            (step + 1) * 10'000'000 + i);
      }
    }
    fill += "COMMIT;";
    must(sqlite3_exec(made, fill.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK, "the sqlite fill");
    return made;
  }();
  return db;
}

// SQLite's tables for the write rows, beside the others in one database.
sqlite3* lite_bulk() {
  static sqlite3* db = [] {
    sqlite3* made = lite_db();
    std::string fill = "CREATE TABLE wu (id INTEGER PRIMARY KEY, n INTEGER, name TEXT);"
                       "CREATE TABLE wi (id INTEGER PRIMARY KEY, n INTEGER, name TEXT);"
                       "CREATE TABLE wd (id INTEGER PRIMARY KEY, n INTEGER, name TEXT); CREATE INDEX wd_n ON wd (n); BEGIN;";
    for (std::int64_t i = 1; i <= kBulk; ++i) {
      fill += fmt::format("INSERT INTO wu VALUES ({0}, {0}, 'a short name');", i);
      fill += fmt::format("INSERT INTO wi VALUES ({0}, {0}, 'a short name');", i);
    }
    fill += "COMMIT;";
    must(sqlite3_exec(made, fill.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK, "the sqlite write tables");
    return made;
  }();
  return db;
}

std::size_t answer_size(const Result<sql::Value>& r) {
  if (!r) return 0;
  const auto* rows = std::get_if<sql::Array>(&r->variant());
  return rows == nullptr ? 0 : rows->values.size();
}

// The store comes filled: under callgrind, `--toggle-collect='*bench*::query(*'` counts the rows'
// statements alone.
void query(benchmark::State& state, const char* text, std::size_t rows, std::int64_t items, BenchQueryStore& f) {
  for (auto _ : state) {
    auto r = f.run(text);
    if (answer_size(r) != rows) {
      const std::string why = r ? "the query answered other rows: " + sql::display(*r).substr(0, 200) : r.error().to_string();
      state.SkipWithError(why.c_str());
    }
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * items);
}

// Every row of `text` stepped through, its first column read as SQLite hands it out.
void sqlite_rows(benchmark::State& state, const char* text, std::int64_t rows, std::int64_t items,
                 sqlite3* (*filled)() = lite) {
  sqlite3* db = filled();
  sqlite3_stmt* stm = nullptr;
  must(sqlite3_prepare_v2(db, text, -1, &stm, nullptr) == SQLITE_OK, "a sqlite prepare");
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
  state.SetItemsProcessed(state.iterations() * items);
}

void Count_Query(benchmark::State& state) { query(state, "SELECT count() FROM t GROUP ALL", 1, kTable, store()); }
void Count_Sqlite(benchmark::State& state) { sqlite_rows(state, "SELECT count(n) FROM t", 1, kTable); }
void Start_Query(benchmark::State& state) {
  query(state, "SELECT * FROM t LIMIT 10 START 50000", 10, kStart, store());
}
void Start_Sqlite(benchmark::State& state) {
  sqlite_rows(state, "SELECT * FROM t LIMIT 10 OFFSET 50000", 10, kStart);
}
// The pairs a START of kStart and a LIMIT of 10 reads, stepped through by the store alone: each
// key and value touched, nothing decoded.
void Start_Store(benchmark::State& state) {
  BenchQueryStore& f = store();
  const kvs::Key begin = key::key_thing_prefix(kBenchNs, kBenchDb, "t").value();
  const kvs::Key end = key::key_thing_suffix(kBenchNs, kBenchDb, "t").value();
  const auto pairs = static_cast<std::uint32_t>(kStart + 10);
  for (auto _ : state) {
    kvs::Transaction tx = kvs::Transaction::begin(f.db, false).value();
    std::size_t n = 0;
    std::size_t bytes = 0;
    auto each = [&](kvs::KeyRef k, kvs::ValRef v) -> Result<void> {
      ++n;
      bytes += k.size() + v.size();
      return {};
    };
    if (!tx.scan_in_place(kvs::RangeCursor{begin, end}, pairs, each) || n != pairs) {
      state.SkipWithError("the store's scan read other pairs");
    }
    benchmark::DoNotOptimize(bytes);
    (void)tx.cancel();
  }
  state.SetItemsProcessed(state.iterations() * kStart);
}
void Subquery_Query(benchmark::State& state) {
  query(state, "SELECT (SELECT VALUE name FROM u WHERE id = $parent.link) FROM s", kOuter, kOuter, store());
}
void Subquery_Sqlite(benchmark::State& state) {
  sqlite_rows(state, "SELECT u.name FROM s LEFT JOIN u ON u.id = s.link", kOuter, kOuter);
}
void GraphStep_Query(benchmark::State& state) { query(state, "SELECT ->e->b FROM a:1", 1, kFanOut, store()); }
void GraphStep_Sqlite(benchmark::State& state) { sqlite_rows(state, "SELECT b FROM e WHERE a = 1", kFanOut, kFanOut); }
void GraphChain_Query(benchmark::State& state) {
  query(state, kChain, 1, 5 * kChainWidth, store());
}
void GraphChain_Sqlite(benchmark::State& state) {
  sqlite_rows(state,
              "SELECT e5.b FROM e e1 JOIN e e2 ON e2.a = e1.b JOIN e e3 ON e3.a = e2.b JOIN e e4 ON e4.a = e3.b "
              "JOIN e e5 ON e5.a = e4.b WHERE e1.a = 2",
              kChainWidth, 5 * kChainWidth);
}

// The timed statement of a write row, apart so a profiler can count it alone
// (callgrind's --toggle-collect='*timed_statement*').
[[gnu::noinline]] Result<sql::Value> timed_statement(BenchQueryStore& f, const char* text) { return f.run(text); }

// The write rows: `setup` before and `reset` after each run, both outside the timing.
void bulk_query(benchmark::State& state, const char* text, void (*setup)(BenchQueryStore&),
                const char* reset) {
  BenchQueryStore& f = bulk_store();
  for (auto _ : state) {
    state.PauseTiming();
    if (setup != nullptr) setup(f);
    state.ResumeTiming();
    auto r = timed_statement(f, text);
    if (!r) state.SkipWithError(r.error().to_string().c_str());
    benchmark::DoNotOptimize(r);
    state.PauseTiming();
    if (reset != nullptr) must(static_cast<bool>(f.run(reset)), "a write row's reset");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kBulk);
}

void bulk_sqlite(benchmark::State& state, const char* text, const char* setup, const char* reset) {
  sqlite3* db = lite_bulk();
  for (auto _ : state) {
    state.PauseTiming();
    if (setup != nullptr) must(sqlite3_exec(db, setup, nullptr, nullptr, nullptr) == SQLITE_OK, "a sqlite setup");
    state.ResumeTiming();
    must(sqlite3_exec(db, text, nullptr, nullptr, nullptr) == SQLITE_OK, "a sqlite write");
    if (sqlite3_changes(db) != kBulk && reset == nullptr) state.SkipWithError("sqlite changed other rows");
    state.PauseTiming();
    if (reset != nullptr) must(sqlite3_exec(db, reset, nullptr, nullptr, nullptr) == SQLITE_OK, "a sqlite reset");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kBulk);
}

const std::string& sqlite_deleted_fill() {
  static const std::string text = [] {
    std::string t = "BEGIN;";
    for (std::int64_t i = 1; i <= kBulk; ++i) t += fmt::format("INSERT INTO wd VALUES ({0}, {0}, 'a short name');", i);
    return t + "COMMIT;";
  }();
  return text;
}

void BulkUpdate_Query(benchmark::State& state) {
  bulk_query(state, "UPDATE wu SET n += 1 WHERE n >= 0 RETURN NONE", nullptr, nullptr);
}
void BulkUpdate_Sqlite(benchmark::State& state) {
  bulk_sqlite(state, "UPDATE wu SET n = n + 1 WHERE n >= 0", nullptr, nullptr);
}
void BulkDelete_Query(benchmark::State& state) { bulk_query(state, "DELETE wd RETURN NONE", fill_deleted, nullptr); }
void BulkDelete_Sqlite(benchmark::State& state) {
  bulk_sqlite(state, "DELETE FROM wd WHERE n >= 0", sqlite_deleted_fill().c_str(), nullptr);
}
void UniqueIndex_Query(benchmark::State& state) {
  bulk_query(state, "DEFINE INDEX wi_n ON wi FIELDS n UNIQUE", nullptr, "REMOVE INDEX wi_n ON wi");
}
void UniqueIndex_Sqlite(benchmark::State& state) {
  bulk_sqlite(state, "CREATE UNIQUE INDEX wi_n ON wi (n)", nullptr, "DROP INDEX wi_n");
}

void FullText_Query(benchmark::State& state) {
  query(state, "SELECT id FROM d WHERE body @@ 'alpha'", kMatched, kMatched, documents());
}
void FullText_Fts5(benchmark::State& state) {
  sqlite_rows(state, "SELECT rowid FROM d_fts WHERE d_fts MATCH 'alpha'", kMatched, kMatched, lite_documents);
}
void IndexRead_Query(benchmark::State& state) {
  query(state, "SELECT id FROM d WHERE k = 3", kKeyed, kKeyed, documents());
}
void IndexRead_Sqlite(benchmark::State& state) {
  sqlite_rows(state, "SELECT id FROM d WHERE k = 3", kKeyed, kKeyed, lite_documents);
}

BENCHMARK(Count_Query)->Unit(benchmark::kMillisecond);
BENCHMARK(Count_Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(Start_Query)->Unit(benchmark::kMillisecond);
BENCHMARK(Start_Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(Start_Store)->Unit(benchmark::kMillisecond);
BENCHMARK(Subquery_Query)->Unit(benchmark::kMillisecond);
BENCHMARK(Subquery_Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(GraphStep_Query)->Unit(benchmark::kMillisecond);
BENCHMARK(GraphStep_Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(GraphChain_Query)->Unit(benchmark::kMillisecond);
BENCHMARK(GraphChain_Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BulkUpdate_Query)->Unit(benchmark::kMillisecond);
BENCHMARK(BulkUpdate_Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BulkDelete_Query)->Unit(benchmark::kMillisecond);
BENCHMARK(BulkDelete_Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(UniqueIndex_Query)->Unit(benchmark::kMillisecond);
BENCHMARK(UniqueIndex_Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(FullText_Query)->Unit(benchmark::kMillisecond);
BENCHMARK(FullText_Fts5)->Unit(benchmark::kMillisecond);
BENCHMARK(IndexRead_Query)->Unit(benchmark::kMillisecond);
BENCHMARK(IndexRead_Sqlite)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolvane::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The stores are filled at the first row that reads them, before its timing begins.
  RatioReporter reporter("Query / SQLite", "_Query", {"_Sqlite", "_Fts5", "_Store"});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  reporter.print_ratio("Start_Store", "Start_Sqlite");
  benchmark::Shutdown();
  return 0;
}
