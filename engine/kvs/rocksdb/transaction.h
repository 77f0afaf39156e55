// SpeedbTransaction: the storage adapter's transaction, the only code of the engine that calls the
// library's transaction functions. It owns one optimistic library transaction (taken with a
// snapshot at begin), the read options that pin that snapshot, and three flags; a read-only one
// also the store's plain handle, through which its gets and scans read that snapshot directly.
//
// Operation frame, for every data operation, in this order:
//   1. ended (done)                      -> TxFinished, before any lock or conversion
//   2. a write on a read-only transaction -> TxReadonly, likewise
//   3. take the adapter lock (FIFO) over the library transaction
//   4. the library call(s), all under one holding of the lock: a check-and-write is atomic with
//      respect to the other operations of the same transaction
//   5. give the lock back; a library failure becomes Tx with its text (see error.h)
// A failed data operation changes nothing and leaves the transaction open. Commit and cancel set
// done before they take the lock, and end the transaction whether or not the library call worked.
//
// Reads see the transaction's own writes over the snapshot taken at begin. The writes wait in
// the transaction, one version per key (pending_writes.h), and go to the store at commit, which
// refuses the transaction when another one committed a change to a key it wrote after that
// snapshot. Only such a true conflict refuses it: where the library's check cannot reach back to
// the snapshot, the keys are checked against the store itself, and where no other commit came
// since the snapshot (the store's last sequence is still the snapshot's, asked under the commit
// gate held alone) nothing can conflict, and the writes go in as one batch with no check.
//
// Release: an open writable transaction reports "A transaction was dropped without being
// committed or cancelled" once (at the level of `check`), then its library transaction is
// destroyed without commit, which discards its writes; read-only and ended ones are silent.
//
// Threads: one caller at a time drives the flags (the engine shares a transaction only behind a
// lock of its own, see kvs/transaction.h); the adapter lock serialises the library calls.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/err/result.h"
#include "engine/key/category.h"
#include "engine/key/kv.h"
#include "engine/kvs/rocksdb/pending_writes.h"
#include "engine/kvs/rocksdb/snapshot_ranges.h"
#include "engine/rt/fifo_mutex.h"

namespace rocksdb {
struct ReadOptions;
}

struct rocksdb_transaction_t;
struct rocksdb_readoptions_t;
struct rocksdb_t;

namespace tolvane::kvs::rocksdb {

class Db;

namespace detail {
struct TxnRelease {
  void operator()(rocksdb_transaction_t* t) const noexcept;
};
struct ReadOptionsRelease {
  void operator()(rocksdb_readoptions_t* r) const noexcept;
};
// The store's plain handle, as the optimistic database lends it: releasing it closes nothing.
struct BaseDbRelease {
  void operator()(rocksdb_t* d) const noexcept;
};
}  // namespace detail

class SpeedbTransaction {
 public:
  // Begins an optimistic transaction with a snapshot and unsynced writes. Never fails.
  SpeedbTransaction(std::shared_ptr<Db> db, bool write);
  ~SpeedbTransaction();
  SpeedbTransaction(const SpeedbTransaction&) = delete;
  SpeedbTransaction& operator=(const SpeedbTransaction&) = delete;

  bool done() const { return done_; }
  bool writable() const { return write_; }
  const std::shared_ptr<Db>& store() const { return db_; }
  CheckLevel check() const { return check_; }

  // The value, or nothing for an absent key (a present empty value is an empty Val).
  Result<std::optional<Val>> get(KeyRef key);
  // Hands `each` the value of every key in the order asked, in place (valid during the call only),
  // or nothing for an absent key. A read-only transaction reads several keys in one batched store
  // call. A storage fault on any key is Tx before any value is handed over; a failure of `each`
  // ends the read and is returned.
  Result<void> get_many(std::span<const Key> keys, ValueVisitor each);
  Result<void> set(KeyRef key, ValRef val);
  // Writes only when the key is absent; else TxKeyAlreadyExistsCategory with `category`.
  Result<void> put_new(key::KeyCategory category, KeyRef key, ValRef val);
  // Writes when the current bytes equal `expected`, or, with no expected value, when the key is
  // absent; else TxConditionNotMet.
  Result<void> put_if(KeyRef key, ValRef val, std::optional<ValRef> expected);
  Result<void> del(KeyRef key);
  // Deletes every key of [begin, end) as one range (pending_writes.h): what it covers is neither
  // read nor held key by key, and the commit's conflict check does not cover it.
  Result<void> del_range(KeyRef begin, KeyRef end);
  // Deletes under the condition of put_if.
  Result<void> delete_if(KeyRef key, std::optional<ValRef> expected);
  // The written keys continuing `root` leave their conflict check to `guard` when this transaction
  // writes `guard` too (kvs::Transaction::guard_writes_under). Never fails: without the memory to
  // note it, the keys are checked one by one as any other.
  void guard_writes_under(KeyRef root, KeyRef guard) noexcept;
  // Hands `each` at most `limit` pairs of [begin, end) from begin on, in key order, in place (the
  // bytes are the store's, valid during the call only). A storage fault met by the iterator is Tx,
  // never a short range; a failure of `each` ends the scan and is returned. The answer is the
  // number of pairs handed over and, when that is `limit` (above 0), the smallest key after the
  // last one.
  //
  // A read-only transaction keeps the iterator of a full batch: a scan that asks for the rest of
  // the same range goes on from where that one stopped instead of opening and seeking a new one.
  struct ScanStop {
    std::uint32_t visited = 0;
    std::optional<Key> next_begin;
  };
  Result<ScanStop> scan(KeyRef begin, KeyRef end, std::uint32_t limit, PairVisitor each);
  // Whether the snapshot shows this transaction no key of [begin, end) (snapshot_ranges.h): asked
  // of the store once per range, after which reads and scans inside a range it holds none of
  // answer from this transaction's own writes alone. Its own writes are not looked at.
  Result<bool> snapshot_hides(KeyRef begin, KeyRef end);
  // Notes that this transaction deleted every key of [begin, end) it saw: the snapshot shows it
  // none of them from now on. Never fails.
  void note_range_deleted(KeyRef begin, KeyRef end) noexcept;
  // Every pair of each of `ranges` in the order given, through one iterator over the snapshot: a
  // range that begins past where the last one ended is reached by a few steps when it lies near,
  // by a seek otherwise. Read-only transactions only (a writable one's own writes are not merged
  // in): Unreachable otherwise.
  Result<void> scan_ranges(std::span<const RangeCursor> ranges, RangePairVisitor each);
  Result<void> commit();
  Result<void> cancel();

 private:
  using TxnPtr = std::unique_ptr<rocksdb_transaction_t, detail::TxnRelease>;
  enum class Op : bool { Read, Write };
  // Steps 1 and 2 of the frame.
  Result<void> admit(Op op) const;

  // An iterator left where a full batch of a scan stopped, with what it was opened for.
  struct OpenScan;
  struct OpenScanRelease {
    void operator()(OpenScan* s) const noexcept;
  };
  using OpenScanPtr = std::unique_ptr<OpenScan, OpenScanRelease>;
  // The kept iterator when it stopped right before `begin` of the same range `end`, else a new one.
  OpenScanPtr scan_from(KeyRef begin, KeyRef end);

  // Declared in reverse release order: the library transaction goes first, then the read options
  // that point at its snapshot, then the database handle.
  std::shared_ptr<Db> db_;
  // Every read of the snapshot goes through the store's own handle.
  std::unique_ptr<rocksdb_t, detail::BaseDbRelease> base_;
  std::unique_ptr<rocksdb_readoptions_t, detail::ReadOptionsRelease> read_options_;
  // The same snapshot for a read of one key through the store's C++ interface, whose answer is
  // held where the reader keeps it instead of in a handle the C interface allocates each time.
  std::unique_ptr<::rocksdb::ReadOptions> key_read_options_;
  rt::FifoMutex mutex_;
  TxnPtr txn_;  // present from begin until commit or cancel, guarded by mutex_
  PendingWrites pending_;  // guarded by mutex_; made and released outside any memory account
  // Roots whose written keys `guard` answers for at commit; guarded by mutex_, as pending_.
  struct GuardedRoot {
    Key root;
    Key guard;
    bool answered = false;  // set at commit: the commit writes `guard`
  };
  std::vector<GuardedRoot> guarded_;
  SnapshotRanges snapshot_ranges_;  // guarded by mutex_, made outside any memory account
  bool done_ = false;
  bool write_;
  CheckLevel check_ = CheckLevel::Warn;
  // Last, so released first: it reads the snapshot through the store's handle. Guarded by mutex_;
  // only read-only transactions keep one, and it goes when the transaction ends.
  OpenScanPtr open_scan_;
};

}  // namespace tolvane::kvs::rocksdb
