// Transaction against the bare store: put+commit, point get and a 100-pair scan, each through
// kvs::Transaction and through the RocksDB C API directly, on one store opened with the engine's
// tuning. After the run it prints, per operation, the ratio of our time to the library's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <rocksdb/c.h>
#include <unistd.h>

#include "bench/ratio_reporter.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/kvs/transaction.h"
#include "testing/temp_dir.h"

namespace {

using tolvane::kvs::Key;
using tolvane::kvs::Transaction;

// Keys run from k/00000000 to k/00009999, so k/00010000 serves the scans as an end just past the
// last one.
constexpr int kPreloaded = 10000;
constexpr std::uint32_t kScanPairs = 100;

// Zero-padding to eight digits makes byte order agree with numeric order, which the scans rely on:
// ("k/", 42) gives the ten bytes k/00000042, without the terminating NUL. The prefix must be short
// enough for the whole text to fit in buf.
Key numbered(const char* prefix, long i) {
  char buf[32];
  const int n = std::snprintf(buf, sizeof buf, "%s%08ld", prefix, i);
  return Key(buf, buf + n);
}

// dir is declared before db, so it is destroyed after it and the directory object outlives the
// open database.
struct Store {
  tolvane::test::TempDir dir;
  std::shared_ptr<tolvane::kvs::rocksdb::Db> db;
  Store() {
    db = tolvane::kvs::rocksdb::Db::open(dir.sub("db")).value();
    Transaction tx = Transaction::begin(db, true).value();
    for (int i = 0; i < kPreloaded; ++i) (void)tx.set(numbered("k/", i), Key(100, 'v'));
    (void)tx.commit();
  }
};

// Built on the first call and shared by every benchmark. The put rows leave their keys behind, but
// under t/ and r/, which sort after k/ and so stay outside the scanned range.
Store& store() {
  static Store s;
  return s;
}

// The raw transaction, begun as the adapter begins its own.
struct RawTxn {
  rocksdb_transaction_t* txn;
  rocksdb_readoptions_t* ro;
  RawTxn() {
    rocksdb_optimistictransaction_options_t* to = rocksdb_optimistictransaction_options_create();
    // Takes the snapshot at begin; without it the get_snapshot call below would have none to hand
    // to the read options.
    rocksdb_optimistictransaction_options_set_set_snapshot(to, 1);
    rocksdb_writeoptions_t* wo = rocksdb_writeoptions_create();
    rocksdb_writeoptions_set_sync(wo, 0);
    txn = rocksdb_optimistictransaction_begin(store().db->raw(), wo, to, nullptr);
    ro = rocksdb_readoptions_create();
    const rocksdb_snapshot_t* snap = rocksdb_transaction_get_snapshot(txn);
    rocksdb_readoptions_set_snapshot(ro, snap);
    // Frees only the wrapper the C API allocated; the snapshot itself stays with the transaction.
    rocksdb_free(const_cast<rocksdb_snapshot_t*>(snap));
    rocksdb_writeoptions_destroy(wo);
    rocksdb_optimistictransaction_options_destroy(to);
  }
  // Destroying a transaction that was never committed drops its writes, so the read rows need no
  // explicit rollback.
  ~RawTxn() {
    rocksdb_transaction_destroy(txn);
    rocksdb_readoptions_destroy(ro);
  }
};

const char* chars(const Key& k) { return reinterpret_cast<const char*>(k.data()); }

void PutCommit_Transaction(benchmark::State& state) {
  // Static because the library may call the function several times while it settles the iteration
  // count; every put then inserts a new key instead of overwriting one.
  static long n = 0;
  const Key val(100, 'w');
  for (auto _ : state) {
    Transaction tx = Transaction::begin(store().db, true).value();
    if (!tx.set(numbered("t/", n++), val) || !tx.commit()) state.SkipWithError("write failed");
  }
}

void PutCommit_Raw(benchmark::State& state) {
  static long n = 0;
  const Key val(100, 'w');
  for (auto _ : state) {
    // Begun and destroyed inside the loop, so both costs are timed, as in the Transaction row.
    RawTxn t;
    const Key key = numbered("r/", n++);
    char* err = nullptr;
    rocksdb_transaction_put(t.txn, chars(key), key.size(), chars(val), val.size(), &err);
    if (err == nullptr) rocksdb_transaction_commit(t.txn, &err);
    if (err != nullptr) {
      state.SkipWithError(err);
      rocksdb_free(err);
    }
  }
}

void Get_Transaction(benchmark::State& state) {
  // One transaction serves all iterations, so its begin stays out of the timing.
  Transaction tx = Transaction::begin(store().db, false).value();
  long i = 0;
  for (auto _ : state) {
    auto v = tx.get(numbered("k/", i++ % kPreloaded));
    benchmark::DoNotOptimize(v);
  }
  (void)tx.cancel();
}

void Get_Raw(benchmark::State& state) {
  RawTxn t;
  long i = 0;
  for (auto _ : state) {
    const Key key = numbered("k/", i++ % kPreloaded);
    char* err = nullptr;
    rocksdb_pinnableslice_t* p = rocksdb_transaction_get_pinned(t.txn, t.ro, chars(key), key.size(), &err);
    // The pinned slice is copied into an owned buffer before its release; p is null when the key
    // is absent or the read failed.
    std::vector<std::uint8_t> copy;
    if (p != nullptr) {
      std::size_t len = 0;
      const char* data = rocksdb_pinnableslice_value(p, &len);
      copy.assign(data, data + len);
      rocksdb_pinnableslice_destroy(p);
    }
    benchmark::DoNotOptimize(copy);
    rocksdb_free(err);
  }
}

void Scan_Transaction(benchmark::State& state) {
  Transaction tx = Transaction::begin(store().db, false).value();
  long i = 0;
  for (auto _ : state) {
    // Stepping by 97 modulo 9900 scatters the starts and leaves room for a full scan: i = 102
    // starts at 9894, i = 103 wraps to 91, and the highest start, 9899, still has 100 pairs after
    // it.
    auto batch = tx.scan({numbered("k/", (i++ * 97) % (kPreloaded - kScanPairs)), numbered("k/", kPreloaded)},
                         kScanPairs);
    benchmark::DoNotOptimize(batch);
  }
  (void)tx.cancel();
}

void Scan_Raw(benchmark::State& state) {
  RawTxn t;
  long i = 0;
  for (auto _ : state) {
    const Key begin = numbered("k/", (i++ * 97) % (kPreloaded - kScanPairs));
    const Key end = numbered("k/", kPreloaded);
    // Options, snapshot wrapper and iterator are made anew for each scan, so their setup is part
    // of the measured time.
    rocksdb_readoptions_t* ro = rocksdb_readoptions_create();
    const rocksdb_snapshot_t* snap = rocksdb_transaction_get_snapshot(t.txn);
    rocksdb_readoptions_set_snapshot(ro, snap);
    rocksdb_free(const_cast<rocksdb_snapshot_t*>(snap));
    rocksdb_iterator_t* it = rocksdb_transaction_create_iterator(t.txn, ro);
    std::vector<std::pair<Key, Key>> pairs;
    for (rocksdb_iter_seek(it, chars(begin), begin.size()); rocksdb_iter_valid(it) && pairs.size() < kScanPairs;
         rocksdb_iter_next(it)) {
      std::size_t kl = 0, vl = 0;
      const char* k = rocksdb_iter_key(it, &kl);
      const char* v = rocksdb_iter_value(it, &vl);
      // The end key is exclusive.
      if (!std::lexicographical_compare(k, k + kl, chars(end), chars(end) + end.size())) break;
      // Copied because k and v point into the iterator's memory, which the next step may
      // invalidate.
      pairs.emplace_back(Key(k, k + kl), Key(v, v + vl));
    }
    char* err = nullptr;
    rocksdb_iter_get_error(it, &err);
    rocksdb_free(err);
    rocksdb_iter_destroy(it);
    rocksdb_readoptions_destroy(ro);
    benchmark::DoNotOptimize(pairs);
  }
}

BENCHMARK(PutCommit_Transaction);
BENCHMARK(PutCommit_Raw);
BENCHMARK(Get_Transaction);
BENCHMARK(Get_Raw);
BENCHMARK(Scan_Transaction);
BENCHMARK(Scan_Raw);


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  store();  // opened and filled before the first timing
  // The suffixes must match the benchmark names above, as in Get_Transaction and Get_Raw.
  RatioReporter reporter("Transaction / raw C API", "_Transaction", {"_Raw"});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();
  return 0;
}
