// A lookup planned on an index against the raw reads it stands on, in one run over one store of
// 10 000 records `item:i` with k = i % 1000 (plain index), p = i (plain index) and n = i (unique
// index); every lookup finds its records and reads them:
//
//   Equal_Query        SELECT VALUE id FROM item WHERE k = <v>            (10 records)
//   Equal_Raw          one scan of the entries of k = v, one get_many of the records they name
//   Range_Query        SELECT VALUE id FROM item WHERE p >= <v> AND p < <v + 10>   (10 records)
//   Range_Raw          one scan of the entries from v up to v + 10, one get_many of their records
//   UniqueEqual_Query  SELECT VALUE id FROM item WHERE n = <v>            (1 record)
//   UniqueEqual_Raw    a get of the unique entry of v, a get of its record
//
// Each query runs through the executor in a read transaction of its own, each raw read in one
// read transaction. It ends with "Query / raw index", the real time of each query over its floor's.
//
//   ./build/bench/index_lookup_bench
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_query_store.h"
#include "bench/ratio_reporter.h"
#include "engine/idx/index_entry.h"
#include "engine/key/index.h"
#include "engine/key/thing.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/kvs/transaction.h"

namespace tolvane::bench_index_lookup {
namespace {

using kvs::Key;
using kvs::Transaction;

constexpr std::int64_t kRecords = 10'000;
constexpr const char* kNs = bench::kBenchNs;
constexpr const char* kDb = bench::kBenchDb;

using Fixture = bench::BenchQueryStore;

Fixture& fixture() {
  static Fixture* f = [] {
    auto* made = new Fixture;
    (void)made->run("DEFINE INDEX item_k ON item FIELDS k; DEFINE INDEX item_p ON item FIELDS p;"
                    "DEFINE INDEX item_n ON item FIELDS n UNIQUE;");
    for (std::int64_t from = 0; from < kRecords; from += 1000) {
      std::string rows;
      for (std::int64_t i = from; i < from + 1000; ++i) {
        rows += fmt::format("{}{{ id: {}, k: {}, p: {}, n: {} }}", rows.empty() ? "" : ", ", i, i % 1000, i, i);
      }
      if (!made->run("INSERT INTO item [" + rows + "] RETURN NONE")) std::abort();
    }
    return made;
  }();
  return *f;
}

std::size_t answer_size(const Result<sql::Value>& r) {
  if (!r) return 0;
  const auto* rows = std::get_if<sql::Array>(&r->variant());
  return rows == nullptr ? 0 : rows->values.size();
}

void query_bench(benchmark::State& state, const char* shape, std::size_t expect) {
  Fixture& f = fixture();
  std::int64_t i = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    const std::int64_t v = (i++ * 37) % 990;
    auto r = f.run(fmt::format(fmt::runtime(shape), v, v + 10));
    const std::size_t n = answer_size(r);
    if (n != expect) state.SkipWithError("the query found other records");
    found += n;
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(found));
}

void Equal_Query(benchmark::State& state) { query_bench(state, "SELECT VALUE id FROM item WHERE k = {}", 10); }
void Range_Query(benchmark::State& state) {
  query_bench(state, "SELECT VALUE id FROM item WHERE p >= {} AND p < {}", 10);
}
void UniqueEqual_Query(benchmark::State& state) { query_bench(state, "SELECT VALUE id FROM item WHERE n = {}", 1); }

// The entries of [begin, end) scanned once, then their records in one get_many.
std::size_t read_entries(Transaction& tx, const Key& begin, const Key& end) {
  std::vector<Key> keys;
  auto entry = [&](kvs::KeyRef, kvs::ValRef val) -> Result<void> {
    sql::Thing t = TRY(idx::index_entry_thing(val));
    keys.push_back(TRY(key::thing_key_new(kNs, kDb, t.tb, t.id).encode()));
    return {};
  };
  if (!tx.scan_in_place(kvs::RangeCursor{begin, end}, Transaction::kNoLimit, entry)) return 0;
  std::size_t n = 0;
  auto record = [&](std::size_t, std::optional<kvs::ValRef> val) -> Result<void> {
    if (val) ++n;
    return {};
  };
  if (!tx.get_many(keys, record)) return 0;
  return n;
}

Key value_key(const char* index, std::int64_t v, bool end) {
  const sql::Value fd[] = {sql::Value(sql::Number(v))};
  return (end ? key::key_index_values_suffix(kNs, kDb, "item", index, fd)
              : key::key_index_values_prefix(kNs, kDb, "item", index, fd))
      .value();
}

void Equal_Raw(benchmark::State& state) {
  Fixture& f = fixture();
  std::int64_t i = 0;
  for (auto _ : state) {
    const std::int64_t v = (i++ * 37) % 990;
    Transaction tx = Transaction::begin(f.db, false).value();
    if (read_entries(tx, value_key("item_k", v, false), value_key("item_k", v, true)) != 10) {
      state.SkipWithError("raw equal");
    }
    (void)tx.cancel();
  }
}

void Range_Raw(benchmark::State& state) {
  Fixture& f = fixture();
  std::int64_t i = 0;
  for (auto _ : state) {
    const std::int64_t v = (i++ * 37) % 990;
    Transaction tx = Transaction::begin(f.db, false).value();
    if (read_entries(tx, value_key("item_p", v, false), value_key("item_p", v + 10, false)) != 10) {
      state.SkipWithError("raw range");
    }
    (void)tx.cancel();
  }
}

void UniqueEqual_Raw(benchmark::State& state) {
  Fixture& f = fixture();
  std::int64_t i = 0;
  for (auto _ : state) {
    const std::int64_t v = (i++ * 37) % 990;
    Transaction tx = Transaction::begin(f.db, false).value();
    const sql::Value fd[] = {sql::Value(sql::Number(v))};
    const Key entry = key::IndexEntryKey{.ns = kNs, .db = kDb, .tb = "item", .ix = "item_n", .fd = fd, .id = nullptr}
                          .encode()
                          .value();
    bool found = false;
    if (auto held = tx.get(entry); held && *held) {
      if (auto t = idx::index_entry_thing(**held)) {
        auto record = tx.get(key::thing_key_new(kNs, kDb, t->tb, t->id).encode().value());
        found = record && record->has_value();
      }
    }
    if (!found) state.SkipWithError("raw unique equal");
    (void)tx.cancel();
  }
}

BENCHMARK(Equal_Query)->Unit(benchmark::kMicrosecond);
BENCHMARK(Equal_Raw)->Unit(benchmark::kMicrosecond);
BENCHMARK(Range_Query)->Unit(benchmark::kMicrosecond);
BENCHMARK(Range_Raw)->Unit(benchmark::kMicrosecond);
BENCHMARK(UniqueEqual_Query)->Unit(benchmark::kMicrosecond);
BENCHMARK(UniqueEqual_Raw)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tolvane::bench_index_lookup

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  tolvane::bench_index_lookup::fixture();  // filled before the first timing
  RatioReporter reporter("Query / raw index", "_Query", {"_Raw"});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();
  return 0;
}
