// The client's record methods against the floors beneath them, in one run:
//   Create     create(db, "guest").content(..)  vs  a kvs::Transaction put + commit of a value of the
//              size a stored record has, under the key of a fresh random id
//   SelectAll  select of a 100 000-record table  vs  a kvs::Transaction range scan of the same
//              records' pairs, vs the same pairs visited in place (Iterate: no copy), and vs
//              SQLite reading the same records stored as JSON text
//   Get        select of one record by id  vs  a kvs::Transaction get of its record key
//   SelectWhere  a SELECT with WHERE on an indexed field (about 100 of the 100 000 records)  vs
//              the store's part of it: a kvs::Transaction scan of the index entries of the value and
//              one get_many of the records they name (the values are not decoded)
// Each method also runs against SQLite over the same records as JSON text (one table of (id, doc),
// an index on the JSON field for SelectWhere): a statement prepared per call, as the client's
// statement is made per call, in WAL mode with synchronous=NORMAL (no sync per commit, as the store).
// and the calling thread's share of a whole-table select alone: the reply value of the 100 000
// records turned into records (RecordsFromReply), beside the same through the value's JSON form
// (RecordsFromReplyByJson), and the stored form's reply read into records (RecordsFromStored).
// The client store is filled through the client before the first timing; the floor store is a copy
// of its directory, so both hold the same keys and values. After the run it prints, per method, the
// ratio of the client's time to each floor's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <unistd.h>

#include "bench/ratio_reporter.h"
#include "client/connection.h"
#include "client/methods.h"
#include "engine/sql/json/decode.h"
#include "engine/sql/json/value_json.h"
#include "client/query.h"
#include "client/decode/read_stored.h"
#include "engine/sql/stored/record_batch.h"
#include "engine/idx/index_entry.h"
#include "engine/key/index.h"
#include "engine/key/thing.h"
#include "engine/sql/value/id_gen.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/kvs/transaction.h"
#include "testing/temp_dir.h"

namespace tolvane::client::bench_records {

struct Person {
  sql::Thing id;
  std::string name;
  std::string email;
  std::string city;
};
TOLVANE_DESCRIBE_RECORD(Person, (id, name, email, city))

inline Result<sql::Value> into_value(const Person& p) {
  sql::Object o;
  o.entries.emplace("name", sql::Value(sql::Strand{p.name}));
  o.entries.emplace("email", sql::Value(sql::Strand{p.email}));
  o.entries.emplace("city", sql::Value(sql::Strand{p.city}));
  return sql::Value(std::move(o));
}

}  // namespace tolvane::client::bench_records

namespace {

namespace fs = std::filesystem;
using namespace tolvane;
using client::bench_records::Person;
using kvs::Key;
using kvs::Transaction;

constexpr std::size_t kRecords = 100000;
constexpr std::uint32_t kScanBatch = 1000;
constexpr const char* kNs = "bench_ns";
constexpr const char* kDb = "bench_db";

Person person(std::size_t i) {
  const std::string n = std::to_string(i);
  return Person{{}, "Person number " + n, "person" + n + "@example.org", "City " + std::to_string(i % 977)};
}

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "router_bench set-up failed: %s\n", what.c_str());
  std::exit(1);
}

client::DbClient connect(const std::string& path) {
  auto db = client::connect_with_version_check(client::storage_endpoint_from_path(path));
  if (!db) die("connect: " + db.error().to_string());
  if (auto used = client::use_ns_db(*db, kNs, kDb); !used) die("use: " + used.error().to_string());
  return std::move(*db);
}

// The store stays locked until the router thread has released it; wait for that.
void wait_released(const std::string& path) {
  for (int i = 0; i < 500; ++i) {
    if (kvs::rocksdb::Db::open(path)) return;  // opened and closed again at once
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  die("the client store was not released");
}

std::string id_text(const sql::Thing& t) {
  const auto* s = std::get_if<std::string>(&static_cast<const sql::Id::variant&>(t.id));
  if (s == nullptr) die("a record id that is not text");
  return *s;
}

struct Fixture {
  test::TempDir dir;
  client::DbClient db;
  std::shared_ptr<kvs::rocksdb::Db> raw;
  std::vector<std::string> ids;  // of the person records
  std::vector<Key> keys;         // their record keys
  Key thing_begin, thing_end;    // the person table's record range
  std::size_t record_size = 0;   // bytes of one stored record value
  sqlite3* lite = nullptr;

  Fixture() {
    const std::string store = dir.sub("client");
    db = connect(store);
    const auto t0 = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < kRecords; ++i) {
      auto made = client::create(db, "person").content(person(i)).get();
      if (!made || made->size() != 1) die("create: " + (made ? std::string("no record") : made.error().to_string()));
    }
    std::fprintf(stderr, "filled %zu records through the client in %.1f s\n", kRecords,
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    auto all = client::select<Person>(db, "person").get();
    if (!all || all->size() != kRecords) die("select all");
    {  // a query's answer holds a handle of the client: let it go before the store is closed
      auto indexed = client::query(db, "DEFINE INDEX person_city ON person FIELDS city");
      if (!indexed || !indexed->results.at(0).second) die("define the city index");
    }

    // The floor store: a copy of the client's directory, taken while nobody has it open.
    db = {};
    wait_released(store);
    fs::copy(store, dir.sub("raw"), fs::copy_options::recursive);
    db = connect(store);
    auto opened = kvs::rocksdb::Db::open(dir.sub("raw"));
    if (!opened) die("open the floor store");
    raw = std::move(*opened);

    for (const Person& p : *all) {
      ids.push_back(id_text(p.id));
      auto k = key::thing_key_new(kNs, kDb, "person", p.id.id).encode();
      if (!k) die("record key");
      keys.push_back(std::move(*k));
    }
    thing_begin = key::key_thing_prefix(kNs, kDb, "person").value();
    thing_end = key::key_thing_suffix(kNs, kDb, "person").value();
    Transaction tx = Transaction::begin(raw, false).value();
    auto v = tx.get(keys.front());
    if (!v || !v->has_value()) die("the first record is not in the floor store");
    record_size = (*v)->size();
    (void)tx.cancel();

    fill_sqlite(*all);
  }

  // One table of (id, doc) with the records' JSON text, written in one transaction.
  void fill_sqlite(const std::vector<Person>& all) {
    if (sqlite3_open(dir.sub("lite.db").c_str(), &lite) != SQLITE_OK) die("sqlite open");
    if (sqlite3_exec(lite,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                     "CREATE TABLE person (id TEXT PRIMARY KEY, doc TEXT NOT NULL);"
                     "CREATE TABLE guest (id TEXT PRIMARY KEY, doc TEXT NOT NULL);"
                     "CREATE INDEX person_city ON person (json_extract(doc, '$.city')); BEGIN",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
      die(sqlite3_errmsg(lite));
    sqlite3_stmt* ins = nullptr;
    if (sqlite3_prepare_v2(lite, "INSERT INTO person VALUES (?1, ?2)", -1, &ins, nullptr) != SQLITE_OK)
      die(sqlite3_errmsg(lite));
    for (std::size_t i = 0; i < all.size(); ++i) {
      const std::string id = "person:" + ids[i];
      const std::string doc = nlohmann::json{{"id", id}, {"name", all[i].name}, {"email", all[i].email},
                                             {"city", all[i].city}}.dump();
      sqlite3_bind_text(ins, 1, id.data(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 2, doc.data(), static_cast<int>(doc.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(ins) != SQLITE_DONE) die(sqlite3_errmsg(lite));
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    if (sqlite3_exec(lite, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) die(sqlite3_errmsg(lite));
  }

  // The router thread closes the client's store after the last handle goes; exiting the process
  // while it still does races the store library's own teardown, so wait for it.
  void close() {
    db = {};
    wait_released(dir.sub("client"));
    raw.reset();
    sqlite3_close(lite);
    lite = nullptr;
  }
  ~Fixture() { sqlite3_close(lite); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void Create_Client(benchmark::State& state) {
  Fixture& f = fixture();
  std::size_t i = 0;
  for (auto _ : state) {
    auto made = client::create(f.db, "guest").content(person(i++)).get();
    if (!made || made->size() != 1) state.SkipWithError("create failed");
  }
}

// The key of a fresh random id, as a create makes: the store inserts a key of a random place in
// its write buffer at a search from the top, while keys that follow one another take the
// library's sequential-insert shortcut, which no create of a random id gets.
void Create_Raw(benchmark::State& state) {
  Fixture& f = fixture();
  const Key val(f.record_size, 'v');
  for (auto _ : state) {
    auto key = key::thing_key_new(kNs, kDb, "guest", sql::id_rand()).encode();
    Transaction tx = Transaction::begin(f.raw, true).value();
    if (!key || !tx.set(*key, val) || !tx.commit()) state.SkipWithError("write failed");
  }
}

// One insert of the record's JSON text, committed on its own.
void Create_Sqlite(benchmark::State& state) {
  Fixture& f = fixture();
  static std::size_t i = 0;  // across the benchmark's runs, so that each id is new
  for (auto _ : state) {
    const Person p = person(i);
    const std::string id = "guest:" + std::to_string(i++);
    const std::string doc = nlohmann::json{{"id", id}, {"name", p.name}, {"email", p.email}, {"city", p.city}}.dump();
    sqlite3_stmt* ins = nullptr;
    if (sqlite3_prepare_v2(f.lite, "INSERT INTO guest VALUES (?1, ?2)", -1, &ins, nullptr) != SQLITE_OK) {
      state.SkipWithError(sqlite3_errmsg(f.lite));
      break;
    }
    sqlite3_bind_text(ins, 1, id.data(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 2, doc.data(), static_cast<int>(doc.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(ins) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(f.lite));
    sqlite3_finalize(ins);
  }
}

void SelectAll_Client(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    auto all = client::select<Person>(f.db, "person").get();
    if (!all || all->size() != kRecords) state.SkipWithError("select failed");
    benchmark::DoNotOptimize(all);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRecords));
}

void SelectAll_Raw(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    Transaction tx = Transaction::begin(f.raw, false).value();
    std::vector<kvs::KeyVal> pairs;
    pairs.reserve(kRecords);
    std::optional<kvs::RangeCursor> range = kvs::RangeCursor{f.thing_begin, f.thing_end};
    while (range) {
      auto batch = tx.scan(*range, kScanBatch);
      if (!batch) {
        state.SkipWithError("scan failed");
        break;
      }
      for (auto& kv : batch->pairs) pairs.push_back(std::move(kv));
      range = std::move(batch->next);
    }
    (void)tx.cancel();
    if (pairs.size() != kRecords) state.SkipWithError("scan found another count");
    benchmark::DoNotOptimize(pairs);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRecords));
}

// The least any whole-table read does over this store: every pair of the range visited in place,
// without a copy, a decode or a reply.
void SelectAll_Iterate(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    Transaction tx = Transaction::begin(f.raw, false).value();
    std::size_t pairs = 0, bytes = 0;
    auto visit = [&](kvs::KeyRef key, kvs::ValRef val) -> Result<void> {
      ++pairs;
      bytes += key.size() + val.size();
      return {};
    };
    std::optional<kvs::RangeCursor> range = kvs::RangeCursor{f.thing_begin, f.thing_end};
    while (range) {
      auto next = tx.scan_in_place(*range, kScanBatch, visit);
      if (!next) {
        state.SkipWithError("scan failed");
        break;
      }
      range = std::move(*next);
    }
    (void)tx.cancel();
    if (pairs != kRecords) state.SkipWithError("scan found another count");
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRecords));
}

void SelectAll_Sqlite(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    sqlite3_stmt* sel = nullptr;
    if (sqlite3_prepare_v2(f.lite, "SELECT doc FROM person", -1, &sel, nullptr) != SQLITE_OK) {
      state.SkipWithError(sqlite3_errmsg(f.lite));
      break;
    }
    std::vector<std::string> docs;
    docs.reserve(kRecords);
    while (sqlite3_step(sel) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(sel, 0));
      docs.emplace_back(text, static_cast<std::size_t>(sqlite3_column_bytes(sel, 0)));
    }
    sqlite3_finalize(sel);
    if (docs.size() != kRecords) state.SkipWithError("sqlite read another count");
    benchmark::DoNotOptimize(docs);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRecords));
}

void Get_Client(benchmark::State& state) {
  Fixture& f = fixture();
  std::size_t i = 0;
  for (auto _ : state) {
    auto one = client::select<Person>(f.db, "person", f.ids[(i++ * 7919) % kRecords]).get();
    if (!one || !one->has_value()) state.SkipWithError("select failed");
    benchmark::DoNotOptimize(one);
  }
}

// A read transaction per get, as each client request runs in its own.
void Get_Raw(benchmark::State& state) {
  Fixture& f = fixture();
  std::size_t i = 0;
  for (auto _ : state) {
    Transaction tx = Transaction::begin(f.raw, false).value();
    auto v = tx.get(f.keys[(i++ * 7919) % kRecords]);
    if (!v || !v->has_value()) state.SkipWithError("get failed");
    benchmark::DoNotOptimize(v);
    (void)tx.cancel();
  }
}

// The reply of a whole-table select as the router hands it to the calling thread, fetched once.
sql::Value whole_table_reply(Fixture& f) {
  auto router = client::client_router_get(f.db);
  if (!router) die("router");
  auto first = client::resource_param(client::resource_from_table("person"), std::nullopt);
  if (!first) die("resource");
  std::vector<sql::Value> values;
  values.push_back(std::move(*first));
  client::LocalEngineConnection conn{client::RequestMethod::Select};
  auto reply = client::router_execute_value(conn, **router, client::request_params_new(std::move(values)));
  if (!reply) die("select: " + reply.error().to_string());
  return client::detail::as_list(std::move(*reply));
}

// Each iteration's read of the whole table's records timed; their release is left out.
template <class Read>
void time_reads(benchmark::State& state, Read read) {
  for (auto _ : state) {
    auto all = read();
    if (!all || all->size() != kRecords) state.SkipWithError("records failed");
    benchmark::DoNotOptimize(all);
    state.PauseTiming();
    all = {};
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRecords));
}

// What select<Person>(...).get() does with that reply on the calling thread. The copy of the
// reply, which the real call does not make, is left out of the timing.
void RecordsFromReply(benchmark::State& state) {
  Fixture& f = fixture();
  const sql::Value reply = whole_table_reply(f);
  for (auto _ : state) {
    state.PauseTiming();
    sql::Value copy = reply;
    state.ResumeTiming();
    auto all = client::from_value<std::vector<Person>>(std::move(copy));
    if (!all || all->size() != kRecords) state.SkipWithError("records failed");
    benchmark::DoNotOptimize(all);
    state.PauseTiming();
    all = {};
    copy = sql::Value();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRecords));
}

// What select<Person>(...).get() does on the calling thread with the stored form's reply: the
// records' batch, made here from the same pairs the engine copies into it, read into records.
void RecordsFromStored(benchmark::State& state) {
  Fixture& f = fixture();
  sql::stored::RecordBatchWriter batch;
  {
    Transaction tx = Transaction::begin(f.raw, false).value();
    auto add = [&](kvs::KeyRef, kvs::ValRef val) -> Result<void> {
      batch.add(val);
      return {};
    };
    std::optional<kvs::RangeCursor> range = kvs::RangeCursor{f.thing_begin, f.thing_end};
    while (range) range = std::move(tx.scan_in_place(*range, kScanBatch, add).value());
    (void)tx.cancel();
  }
  const sql::Value reply(sql::Bytes{std::move(batch).finish()});
  time_reads(state, [&] { return client::read_stored_records<Person>(reply); });
}

// The same through the value's JSON form, the road every reply took before.
void RecordsFromReplyByJson(benchmark::State& state) {
  Fixture& f = fixture();
  const sql::Value reply = whole_table_reply(f);
  time_reads(state, [&]() -> std::optional<std::vector<Person>> {
    auto json = sql::value_into_json(reply, false);
    if (!json) return std::nullopt;
    auto all = sql::from_json<std::vector<Person>>(std::move(*json));
    if (!all) return std::nullopt;
    return std::move(*all);
  });
}

// The texts of every row a prepared statement gives, copied out; -1 when it cannot be prepared.
long sqlite_docs(sqlite3* lite, const char* sql, const std::string* bound, std::vector<std::string>& docs) {
  sqlite3_stmt* sel = nullptr;
  if (sqlite3_prepare_v2(lite, sql, -1, &sel, nullptr) != SQLITE_OK) return -1;
  if (bound != nullptr) sqlite3_bind_text(sel, 1, bound->data(), static_cast<int>(bound->size()), SQLITE_STATIC);
  long n = 0;
  while (sqlite3_step(sel) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(sel, 0));
    docs.emplace_back(text, static_cast<std::size_t>(sqlite3_column_bytes(sel, 0)));
    ++n;
  }
  sqlite3_finalize(sel);
  return n;
}

void Get_Sqlite(benchmark::State& state) {
  Fixture& f = fixture();
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string id = "person:" + f.ids[(i++ * 7919) % kRecords];
    std::vector<std::string> docs;
    if (sqlite_docs(f.lite, "SELECT doc FROM person WHERE id = ?1", &id, docs) != 1) state.SkipWithError("sqlite get");
    benchmark::DoNotOptimize(docs);
  }
}

// The city of every 977th record is the same, so each of these finds about 102 records.
std::string city_text(std::size_t i) { return "City " + std::to_string(i % 977); }

void SelectWhere_Client(benchmark::State& state) {
  Fixture& f = fixture();
  std::size_t i = 0, found = 0;
  for (auto _ : state) {
    auto r = client::query(f.db, "SELECT * FROM person WHERE city = '" + city_text(i++ * 31) + "'");
    const sql::Array* rows = nullptr;
    if (r && r->results.at(0).second) rows = std::get_if<sql::Array>(&r->results.at(0).second->variant());
    if (rows == nullptr || rows->values.empty()) state.SkipWithError("select where failed");
    else found += rows->values.size();
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(found));
}

// The store's share of SelectWhere_Client: the index entries of the city read in one scan, then
// the records they name in one get_many, in a read transaction of their own.
void SelectWhere_Raw(benchmark::State& state) {
  Fixture& f = fixture();
  std::size_t i = 0, found = 0;
  for (auto _ : state) {
    const sql::Value city[] = {sql::Value(sql::Strand{city_text(i++ * 31)})};
    auto begin = key::key_index_values_prefix(kNs, kDb, "person", "person_city", city);
    auto end = key::key_index_values_suffix(kNs, kDb, "person", "person_city", city);
    if (!begin || !end) {
      state.SkipWithError("index keys");
      break;
    }
    Transaction tx = Transaction::begin(f.raw, false).value();
    std::vector<Key> keys;
    auto entry = [&](kvs::KeyRef, kvs::ValRef val) -> Result<void> {
      sql::Thing t = TRY(idx::index_entry_thing(val));
      keys.push_back(TRY(key::thing_key_new(kNs, kDb, t.tb, t.id).encode()));
      return {};
    };
    auto entries = tx.scan_in_place(kvs::RangeCursor{*begin, *end}, Transaction::kNoLimit, entry);
    std::size_t bytes = 0, n = 0;
    auto record = [&](std::size_t, std::optional<kvs::ValRef> val) -> Result<void> {
      if (val) bytes += val->size(), ++n;
      return {};
    };
    auto read = tx.get_many(keys, record);
    (void)tx.cancel();
    if (!entries || !read || n == 0) state.SkipWithError("raw select where");
    found += n;
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(found));
}

void SelectWhere_Sqlite(benchmark::State& state) {
  Fixture& f = fixture();
  std::size_t i = 0, found = 0;
  for (auto _ : state) {
    const std::string city = city_text(i++ * 31);
    std::vector<std::string> docs;
    const long n = sqlite_docs(f.lite, "SELECT doc FROM person WHERE json_extract(doc, '$.city') = ?1", &city, docs);
    if (n <= 0) state.SkipWithError("sqlite select where");
    else found += static_cast<std::size_t>(n);
    benchmark::DoNotOptimize(docs);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(found));
}

BENCHMARK(Create_Client)->Unit(benchmark::kMicrosecond);
BENCHMARK(Create_Raw)->Unit(benchmark::kMicrosecond);
BENCHMARK(Create_Sqlite)->Unit(benchmark::kMicrosecond);
BENCHMARK(SelectAll_Client)->Unit(benchmark::kMillisecond);
BENCHMARK(SelectAll_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(SelectAll_Iterate)->Unit(benchmark::kMillisecond);
BENCHMARK(SelectAll_Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(Get_Client)->Unit(benchmark::kMicrosecond);
BENCHMARK(Get_Raw)->Unit(benchmark::kMicrosecond);
BENCHMARK(RecordsFromReply)->Unit(benchmark::kMillisecond);
BENCHMARK(RecordsFromStored)->Unit(benchmark::kMillisecond);
BENCHMARK(RecordsFromReplyByJson)->Unit(benchmark::kMillisecond);
BENCHMARK(Get_Sqlite)->Unit(benchmark::kMicrosecond);
BENCHMARK(SelectWhere_Client)->Unit(benchmark::kMicrosecond);
BENCHMARK(SelectWhere_Raw)->Unit(benchmark::kMicrosecond);
BENCHMARK(SelectWhere_Sqlite)->Unit(benchmark::kMicrosecond);


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  fixture();  // filled before the first timing
  RatioReporter reporter("Client / floor", "_Client", {"_Raw", "_Iterate", "_Sqlite"});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  fixture().close();
  benchmark::Shutdown();
  return 0;
}
