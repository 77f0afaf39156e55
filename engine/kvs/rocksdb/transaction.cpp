#include "engine/kvs/rocksdb/transaction.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <shared_mutex>

#include <rocksdb/db.h>
#include <rocksdb/utilities/transaction.h>
#include <rocksdb/utilities/write_batch_with_index.h>
#include <rocksdb/write_batch.h>

#include "engine/kvs/rocksdb/db.h"
#include "engine/err/conversions.h"
#include "engine/kvs/rocksdb/error.h"
#include "engine/kvs/rocksdb/handles.h"
#include "engine/kvs/rocksdb/thread_counters.h"
#include "engine/util/log.h"

// The C interface's transaction and plain database handles are each this one pointer (their own
// definitions, repeated): the commit speaks to the library transaction through its C++ interface,
// which alone tells a lack of history for the conflict check from any other failure.
struct rocksdb_transaction_t {
  rocksdb::Transaction* rep;
};
struct rocksdb_t {
  rocksdb::DB* rep;
};
// Likewise the iterator's: a scan steps it through its C++ interface, a call a step fewer for
// each pair than through the C functions.
struct rocksdb_iterator_t {
  rocksdb::Iterator* rep;
};
// And the snapshot's, whose library snapshot the reads of one key are given.
struct rocksdb_snapshot_t {
  const rocksdb::Snapshot* rep;
};

namespace tolvane::kvs::rocksdb {

namespace detail {
void TxnRelease::operator()(rocksdb_transaction_t* t) const noexcept { rocksdb_transaction_destroy(t); }
void ReadOptionsRelease::operator()(rocksdb_readoptions_t* r) const noexcept { rocksdb_readoptions_destroy(r); }
void BaseDbRelease::operator()(rocksdb_t* d) const noexcept { rocksdb_optimistictransactiondb_close_base_db(d); }
}  // namespace detail

namespace {

// The target of the events of transaction operations.
constexpr std::string_view kLogTarget = "rererare_core::kvs::tx";

bool key_less(KeyRef a, KeyRef b) { return std::ranges::lexicographical_compare(a, b); }

EngineError missing_storage_transaction() {
  return err::Unreachable{"an open transaction holds no storage transaction"};
}

::rocksdb::Slice slice(std::span<const std::uint8_t> bytes) { return {chars(bytes.data()), bytes.size()}; }

EngineError library_failure(const ::rocksdb::Status& status) { return store_error(status.ToString().c_str()); }

// The key in the store as of the read options' snapshot, pinned into `into`; false when absent.
Result<bool> read_pinned_snapshot(rocksdb_t* db, const ::rocksdb::ReadOptions& ro, KeyRef key,
                                  ::rocksdb::PinnableSlice& into) {
  ::rocksdb::DB& store = *db->rep;
  const ::rocksdb::Status status = store.Get(ro, store.DefaultColumnFamily(), slice(key), &into);
  if (status.IsNotFound()) return false;
  if (!status.ok()) return fail(library_failure(status));
  return true;
}

// The bytes a batch of `pending`'s writes takes at most: its header, and for each write its tag, two
// lengths and its bytes. Reserved up front, the batch is written into place instead of copied
// over again each time it outgrows its buffer (a write of a few 8 KiB term sets copied itself
// about as many bytes again as it held).
std::size_t batch_bytes(const PendingWrites& pending) {
  constexpr std::size_t kHeader = 12;  // sequence number and count
  constexpr std::size_t kPerWrite = 1 + 2 * 5;  // tag, two lengths of up to five bytes
  return kHeader + pending.payload_bytes() + kPerWrite * (pending.size() + pending.ranges().size());
}

// The library checks a commit's keys against its write buffers alone, and when they no longer
// reach back to the transaction's snapshot (after a recovery's flush, or more commits of others
// than the buffers keep) it cannot tell whether another transaction wrote them and answers
// TryAgain. Then each key is checked against the store itself while every other commit waits at
// the gate: a key whose latest version is not the snapshot's is a true conflict; else the writes
// go in as one batch, which no other commit can come between.
Result<void> commit_beyond_history(::rocksdb::DB& store, const ::rocksdb::Snapshot* snapshot,
                                   const PendingWrites& pending, std::shared_mutex& gate) {
  const std::unique_lock held(gate);
  ::rocksdb::ReadOptions at_snapshot;
  at_snapshot.snapshot = snapshot;
  const ::rocksdb::ReadOptions latest;
  ::rocksdb::ColumnFamilyHandle* family = store.DefaultColumnFamily();
  ::rocksdb::WriteBatch batch(batch_bytes(pending));
  // The ranges first, so that a key written after its range was deleted stands (as in commit).
  for (const auto& [begin, end] : pending.ranges()) {
    const ::rocksdb::Status added = batch.DeleteRange(slice(begin), slice(end));
    if (!added.ok()) return fail(library_failure(added));
  }
  for (const auto& [key, version] : pending) {
    ::rocksdb::PinnableSlice then, now;
    const ::rocksdb::Status was = store.Get(at_snapshot, family, slice(key), &then);
    if (!was.ok() && !was.IsNotFound()) return fail(library_failure(was));
    const ::rocksdb::Status is = store.Get(latest, family, slice(key), &now);
    if (!is.ok() && !is.IsNotFound()) return fail(library_failure(is));
    if (was.IsNotFound() != is.IsNotFound() || (was.ok() && then != now)) return fail(err::write_conflict());
    const ::rocksdb::Status added = version ? batch.Put(slice(key), slice(*version)) : batch.Delete(slice(key));
    if (!added.ok()) return fail(library_failure(added));
  }
  ::rocksdb::WriteOptions options;
  options.sync = false;  // as every commit: it does not wait for the disk
  const ::rocksdb::Status written = store.Write(options, &batch);
  if (!written.ok()) return fail(library_failure(written));
  return {};
}

// Where a scan's next page begins after a page that ended at `key`: the least key past it.
Key key_after(KeyRef key) {
  Key next;
  next.reserve(key.size() + 1);
  next.assign(key.begin(), key.end());
  next.push_back(0x00);
  return next;
}

// The writes of `pending` as one batch in key order, the deleted ranges first (so that a key
// written after its range was deleted stands).
Result<void> batch_of(const PendingWrites& pending, ::rocksdb::WriteBatch& batch) {
  for (const auto& [begin, end] : pending.ranges()) {
    const ::rocksdb::Status added = batch.DeleteRange(slice(begin), slice(end));
    if (!added.ok()) return fail(library_failure(added));
  }
  for (const auto& [key, version] : pending) {
    const ::rocksdb::Status added = version ? batch.Put(slice(key), slice(*version)) : batch.Delete(slice(key));
    if (!added.ok()) return fail(library_failure(added));
  }
  return {};
}

// A commit that nothing can have come between: when no other commit wrote since this
// transaction's snapshot (the store's last sequence is the snapshot's), no key of it can conflict,
// so the writes go in as one batch without the library's per-key tracking and check. The gate is
// held alone from the test to the write, so no other commit comes between them; every commit
// passes the gate. Nothing when another commit wrote since: the caller commits as usual.
std::optional<Result<void>> commit_unchallenged(::rocksdb::DB& store, const ::rocksdb::Snapshot* snapshot,
                                                const PendingWrites& pending, std::shared_mutex& gate) {
  if (snapshot == nullptr) return std::nullopt;
  const ::rocksdb::SequenceNumber at = snapshot->GetSequenceNumber();
  if (store.GetLatestSequenceNumber() != at) return std::nullopt;  // asked again below, under the gate
  const std::unique_lock held(gate);
  if (store.GetLatestSequenceNumber() != at) return std::nullopt;
  ::rocksdb::WriteBatch batch(batch_bytes(pending));
  if (auto made = batch_of(pending, batch); !made) return made;
  ::rocksdb::WriteOptions options;
  options.sync = false;  // as every commit: it does not wait for the disk
  const ::rocksdb::Status written = store.Write(options, &batch);
  if (!written.ok()) return Result<void>(fail(library_failure(written)));
  return Result<void>();
}

// A key's value as a transaction sees it: its own version when it wrote the key, else the
// snapshot's, pinned in the library's memory.
// A key read alone pins its value in `read`; the keys of a batched read come pinned in `pinned`.
struct Seen {
  const PendingWrites::Version* own = nullptr;
  PinnedPtr pinned;
  ::rocksdb::PinnableSlice read;
  bool read_found = false;

  std::optional<ValRef> value() const {
    if (own != nullptr) return *own ? std::optional<ValRef>(**own) : std::nullopt;
    if (read_found) return ValRef(reinterpret_cast<const std::uint8_t*>(read.data()), read.size());
    if (pinned == nullptr) return std::nullopt;
    std::size_t len = 0;
    const char* data = rocksdb_pinnableslice_value(pinned.get(), &len);
    return ValRef(reinterpret_cast<const std::uint8_t*>(data), len);
  }
};

// `out` becomes what the transaction sees of `key`; `out` is a fresh Seen.
Result<void> see(Seen& out, const PendingWrites& pending, const SnapshotRanges& hidden, rocksdb_t* base,
                 const ::rocksdb::ReadOptions& ro, KeyRef key) {
  out.own = pending.find(key);
  if (out.own != nullptr) return {};
  if (pending.erased_until(key) != nullptr) return {};  // deleted with its range
  if (!hidden.empty() && hidden.hides(key)) return {};  // the snapshot shows none there
  out.read_found = TRY(read_pinned_snapshot(base, ro, key, out.read));
  return {};
}

// The decision of the conditional operations: absent matches only "no expected value"; present
// matches only the same bytes.
bool condition_holds(const std::optional<ValRef>& current, const std::optional<ValRef>& expected) {
  if (!current) return !expected.has_value();
  if (!expected.has_value()) return false;
  return std::ranges::equal(*current, *expected);
}

}  // namespace

SpeedbTransaction::SpeedbTransaction(std::shared_ptr<Db> db, bool write) : db_(std::move(db)), write_(write) {
  stop_thread_counters();
  const rt::OutsideAccount outside;
  OptimisticTxnOptionsPtr txn_options(rocksdb_optimistictransaction_options_create());
  rocksdb_optimistictransaction_options_set_set_snapshot(txn_options.get(), 1);
  WriteOptionsPtr write_options(rocksdb_writeoptions_create());
  rocksdb_writeoptions_set_sync(write_options.get(), 0);  // commits do not wait for the disk
  txn_.reset(rocksdb_optimistictransaction_begin(db_->raw(), write_options.get(), txn_options.get(), nullptr));
  base_.reset(rocksdb_optimistictransactiondb_get_base_db(db_->raw()));
  read_options_.reset(rocksdb_readoptions_create());
  const SnapshotPtr snapshot(rocksdb_transaction_get_snapshot(txn_.get()));
  rocksdb_readoptions_set_snapshot(read_options_.get(), snapshot.get());
  rocksdb_readoptions_set_fill_cache(read_options_.get(), 1);
  key_read_options_ = std::make_unique<::rocksdb::ReadOptions>();
  key_read_options_->snapshot = snapshot ? snapshot->rep : nullptr;
  key_read_options_->fill_cache = true;
}

SpeedbTransaction::~SpeedbTransaction() {
  {
    const rt::OutsideAccount outside;  // the pending writes were made outside any account
    pending_.clear();
  }
  if (done_ || !write_ || std::uncaught_exceptions() > 0) return;
  switch (check_) {
    case CheckLevel::Trace:
      log::trace(kLogTarget, "A transaction was dropped without being committed or cancelled");
      break;
    case CheckLevel::Warn:
      log::warn(kLogTarget, "A transaction was dropped without being committed or cancelled");
      break;
  }
  // The members go next: the library transaction is destroyed uncommitted; it holds no writes.
}

Result<void> SpeedbTransaction::admit(Op op) const {
  stop_thread_counters();  // a transaction may be used on another thread than the one that began it
  if (done_) return fail(err::TxFinished{});
  if (op == Op::Write && !write_) return fail(err::TxReadonly{});
  return {};
}

Result<std::optional<Val>> SpeedbTransaction::get(KeyRef key) {
  TRY(admit(Op::Read));
  const rt::OutsideAccount outside;  // the library's own memory is not the statement's
  const auto guard = mutex_.lock();
  if (!txn_) return fail(missing_storage_transaction());
  Seen current;
  TRY(see(current, pending_, snapshot_ranges_, base_.get(), *key_read_options_, key));
  const std::optional<ValRef> value = current.value();
  if (!value) return std::optional<Val>();
  const rt::InsideAccount inside;  // the copy is the statement's
  return std::optional<Val>(std::in_place, value->begin(), value->end());
}

Result<void> SpeedbTransaction::get_many(std::span<const Key> keys, ValueVisitor each) {
  TRY(admit(Op::Read));
  const rt::OutsideAccount outside;
  const auto guard = mutex_.lock();
  if (!txn_) return fail(missing_storage_transaction());
  // A writable transaction reads its own writes first, key by key; one key is a plain get.
  if (write_ || keys.size() < 2) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      Seen current;
      TRY(see(current, pending_, snapshot_ranges_, base_.get(), *key_read_options_, keys[i]));
      const rt::InsideAccount inside;
      TRY(each(i, current.value()));
    }
    return {};
  }
  // Several keys of a snapshot in one call: the store looks up their blocks together.
  const std::size_t n = keys.size();
  std::vector<const char*> data(n);
  std::vector<std::size_t> sizes(n);
  for (std::size_t i = 0; i < n; ++i) {
    data[i] = chars(keys[i].data());
    sizes[i] = keys[i].size();
  }
  std::vector<rocksdb_pinnableslice_t*> values(n, nullptr);
  std::vector<char*> errors(n, nullptr);
  // Keys already in the store's order (the records behind one index value are) spare it a sort;
  // byte vectors compare as the store's bytewise order does.
  const bool sorted = std::is_sorted(keys.begin(), keys.end());
  rocksdb_batched_multi_get_cf(base_.get(), read_options_.get(), db_->default_family(), n, data.data(), sizes.data(),
                               values.data(), errors.data(), sorted);
  std::vector<Seen> pinned(n);
  std::vector<ErrorPtr> failed;
  failed.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    pinned[i].pinned.reset(values[i]);
    failed.emplace_back(errors[i]);
  }
  for (const ErrorPtr& e : failed) {
    if (e != nullptr) return fail(store_error(e.get()));
  }
  for (std::size_t i = 0; i < n; ++i) {
    const rt::InsideAccount inside;
    TRY(each(i, pinned[i].value()));
  }
  return {};
}

Result<void> SpeedbTransaction::set(KeyRef key, ValRef val) {
  TRY(admit(Op::Write));
  const rt::OutsideAccount outside;  // pending writes are the transaction's, not the statement's
  const auto guard = mutex_.lock();
  if (!txn_) return fail(missing_storage_transaction());
  pending_.set(key, val);
  return {};
}

Result<void> SpeedbTransaction::put_new(key::KeyCategory category, KeyRef key, ValRef val) {
  TRY(admit(Op::Write));
  const rt::OutsideAccount outside;
  const auto guard = mutex_.lock();
  if (!txn_) return fail(missing_storage_transaction());
  Seen current;
  TRY(see(current, pending_, snapshot_ranges_, base_.get(), *key_read_options_, key));
  if (current.value()) {
    return fail(err::TxKeyAlreadyExistsCategory{category});
  }
  pending_.set(key, val);
  return {};
}

Result<void> SpeedbTransaction::put_if(KeyRef key, ValRef val, std::optional<ValRef> expected) {
  TRY(admit(Op::Write));
  const rt::OutsideAccount outside;
  const auto guard = mutex_.lock();
  if (!txn_) return fail(missing_storage_transaction());
  Seen current;
  TRY(see(current, pending_, snapshot_ranges_, base_.get(), *key_read_options_, key));
  if (!condition_holds(current.value(), expected)) return fail(err::TxConditionNotMet{});
  pending_.set(key, val);
  return {};
}

Result<void> SpeedbTransaction::del(KeyRef key) {
  TRY(admit(Op::Write));
  const rt::OutsideAccount outside;
  const auto guard = mutex_.lock();
  if (!txn_) return fail(missing_storage_transaction());
  pending_.remove(key);
  return {};
}

Result<void> SpeedbTransaction::del_range(KeyRef begin, KeyRef end) {
  TRY(admit(Op::Write));
  const rt::OutsideAccount outside;
  const auto guard = mutex_.lock();
  if (!txn_) return fail(missing_storage_transaction());
  pending_.remove_range(begin, end);
  return {};
}

Result<void> SpeedbTransaction::delete_if(KeyRef key, std::optional<ValRef> expected) {
  TRY(admit(Op::Write));
  const rt::OutsideAccount outside;
  const auto guard = mutex_.lock();
  if (!txn_) return fail(missing_storage_transaction());
  Seen current;
  TRY(see(current, pending_, snapshot_ranges_, base_.get(), *key_read_options_, key));
  if (!condition_holds(current.value(), expected)) return fail(err::TxConditionNotMet{});
  pending_.remove(key);
  return {};
}

void SpeedbTransaction::guard_writes_under(KeyRef root, KeyRef guard) noexcept {
  const rt::OutsideAccount outside;
  const auto held = mutex_.lock();
  for (const GuardedRoot& g : guarded_) {
    if (std::ranges::equal(g.root, root) && std::ranges::equal(g.guard, guard)) return;
  }
  try {
    guarded_.push_back(GuardedRoot{Key(root.begin(), root.end()), Key(guard.begin(), guard.end())});
  } catch (const std::bad_alloc&) {
    // Not noted: the keys under the root keep their own check.
  }
}

struct SpeedbTransaction::OpenScan {
  Key end;  // the range's end, which the upper bound of the read options points into
  Key next_begin;  // where the iterator stands: the smallest key after the last one handed over
  ReadOptionsPtr read_options;
  IteratorPtr it;  // declared last, released first
};

void SpeedbTransaction::OpenScanRelease::operator()(OpenScan* s) const noexcept {
  const rt::OutsideAccount outside;  // made outside any account, by scan
  delete s;
}

SpeedbTransaction::OpenScanPtr SpeedbTransaction::scan_from(KeyRef begin, KeyRef end) {
  if (OpenScanPtr kept = std::move(open_scan_);
      kept && std::ranges::equal(kept->next_begin, begin) && std::ranges::equal(kept->end, end)) {
    return kept;
  }
  OpenScanPtr scan(new OpenScan{Key(end.begin(), end.end()), {}, ReadOptionsPtr(rocksdb_readoptions_create()), {}});
  // Fresh read options on the same snapshot. The range test of the scan ends it; the upper bound
  // also tells the store where to stop reading ahead.
  {
    const SnapshotPtr snapshot(rocksdb_transaction_get_snapshot(txn_.get()));
    rocksdb_readoptions_set_snapshot(scan->read_options.get(), snapshot.get());
  }
  // The store's iterator over the snapshot; a writable transaction's own writes are merged over
  // it as the scan goes (PendingWrites).
  rocksdb_readoptions_set_iterate_upper_bound(scan->read_options.get(), chars(scan->end.data()), scan->end.size());
  scan->it.reset(rocksdb_create_iterator(base_.get(), scan->read_options.get()));
  rocksdb_iter_seek(scan->it.get(), chars(begin.data()), begin.size());
  return scan;
}

Result<SpeedbTransaction::ScanStop> SpeedbTransaction::scan(KeyRef begin, KeyRef end, std::uint32_t limit,
                                                            PairVisitor each) {
  TRY(admit(Op::Read));
  const rt::OutsideAccount outside;
  const auto guard = mutex_.lock();
  if (!txn_) return fail(missing_storage_transaction());
  // A range the snapshot shows nothing of is read from this transaction's own writes alone.
  OpenScanPtr scan;
  if (snapshot_ranges_.empty() || !snapshot_ranges_.hides(begin, end)) scan = scan_from(begin, end);
  rocksdb_iterator_t* it = scan ? scan->it.get() : nullptr;
  ScanStop stop;
  // With no writes of its own there is nothing to merge: the pairs go over as the iterator reads
  // them, each in the range (the seek placed it at `begin`, the upper bound ends it before `end`).
  if (it != nullptr && pending_.empty()) {
    ::rocksdb::Iterator& store = *it->rep;
    for (; stop.visited < limit && store.Valid(); store.Next()) {
      const ::rocksdb::Slice k = store.key();
      const ::rocksdb::Slice v = store.value();
      const KeyRef key(reinterpret_cast<const std::uint8_t*>(k.data()), k.size());
      const rt::InsideAccount inside;  // what the visitor makes of the pair is the statement's
      TRY(each(key, ValRef(reinterpret_cast<const std::uint8_t*>(v.data()), v.size())));
      if (++stop.visited == limit) stop.next_begin = key_after(key);
    }
  }
  // The transaction's own writes in the range, merged in key order over the snapshot's pairs: a
  // key it wrote hides the snapshot's version, and a key it deleted is passed over.
  auto own = pending_.lower_bound(begin);
  const auto own_end = pending_.lower_bound(end);
  while (!pending_.empty() && stop.visited < limit) {
    std::optional<KeyRef> stored_key;
    ValRef stored_val;
    if (it != nullptr && rocksdb_iter_valid(it) != 0) {
      std::size_t klen = 0, vlen = 0;
      const char* k = rocksdb_iter_key(it, &klen);
      const char* v = rocksdb_iter_value(it, &vlen);
      if (k != nullptr && (v != nullptr || vlen == 0)) {
        const KeyRef key(reinterpret_cast<const std::uint8_t*>(k), klen);
        // A key of a range this transaction deleted is passed over with the rest of its range.
        if (const Key* erased = pending_.erased_until(key); erased != nullptr && key_less(key, end)) {
          rocksdb_iter_seek(it, chars(erased->data()), erased->size());
          continue;
        }
        if (!key_less(key, begin) && key_less(key, end)) {
          stored_key = key;
          stored_val = ValRef(reinterpret_cast<const std::uint8_t*>(v), vlen);
        }
      }
    }
    const bool own_next = own != own_end && (!stored_key || !key_less(*stored_key, own->first));
    if (!own_next && !stored_key) break;
    KeyRef key;
    ValRef val;
    if (own_next) {
      const bool hides_stored = stored_key && std::ranges::equal(*stored_key, own->first);
      const auto& [own_key, version] = *own;
      ++own;
      if (hides_stored) rocksdb_iter_next(it);
      if (!version) continue;  // deleted by this transaction
      key = own_key;
      val = *version;
    } else {
      key = *stored_key;
      val = stored_val;
    }
    {
      const rt::InsideAccount inside;  // what the visitor makes of the pair is the statement's
      TRY(each(key, val));
      if (++stop.visited == limit) stop.next_begin = key_after(key);
    }
    if (!own_next && it != nullptr) rocksdb_iter_next(it);
  }
  if (it == nullptr) return stop;
  // An iterator that stopped on a fault is not the end of the range.
  ErrorSlot error;
  rocksdb_iter_get_error(it, error.out());
  if (error.failed()) return fail(store_error(error.take().get()));
  // Only a snapshot without writes of its own stays the same between two batches.
  if (!write_ && stop.next_begin) {
    scan->next_begin = *stop.next_begin;
    open_scan_ = std::move(scan);
  }
  return stop;
}

Result<bool> SpeedbTransaction::snapshot_hides(KeyRef begin, KeyRef end) {
  TRY(admit(Op::Read));
  const rt::OutsideAccount outside;
  const auto guard = mutex_.lock();
  if (!txn_) return fail(missing_storage_transaction());
  if (const std::optional<bool> known = snapshot_ranges_.known(begin, end)) return *known;
  if (!key_less(begin, end)) return true;
  // One seek of the snapshot, bounded by the range's end.
  const ReadOptionsPtr bounded(rocksdb_readoptions_create());
  {
    const SnapshotPtr snapshot(rocksdb_transaction_get_snapshot(txn_.get()));
    rocksdb_readoptions_set_snapshot(bounded.get(), snapshot.get());
  }
  const Key upper(end.begin(), end.end());
  rocksdb_readoptions_set_iterate_upper_bound(bounded.get(), chars(upper.data()), upper.size());
  const IteratorPtr it(rocksdb_create_iterator(base_.get(), bounded.get()));
  rocksdb_iter_seek(it.get(), chars(begin.data()), begin.size());
  bool holds = false;
  if (rocksdb_iter_valid(it.get()) != 0) {
    std::size_t klen = 0;
    const char* k = rocksdb_iter_key(it.get(), &klen);
    holds = k == nullptr || key_less(KeyRef(reinterpret_cast<const std::uint8_t*>(k), klen), end);
  }
  ErrorSlot error;
  rocksdb_iter_get_error(it.get(), error.out());
  if (error.failed()) return fail(store_error(error.take().get()));
  snapshot_ranges_.note(begin, end, !holds);
  return !holds;
}

void SpeedbTransaction::note_range_deleted(KeyRef begin, KeyRef end) noexcept {
  const rt::OutsideAccount outside;
  const auto guard = mutex_.lock();
  snapshot_ranges_.note(begin, end, true);
}

Result<void> SpeedbTransaction::scan_ranges(std::span<const RangeCursor> ranges, RangePairVisitor each) {
  TRY(admit(Op::Read));
  if (write_) return fail(err::Unreachable{"a walk over several ranges was asked of a writable transaction"});
  if (ranges.empty()) return {};
  const rt::OutsideAccount outside;
  const auto guard = mutex_.lock();
  if (!txn_) return fail(missing_storage_transaction());
  // A next call costs a small share of a seek: a range that begins within a few keys of where the
  // iterator stands is stepped to. How many steps are tried follows what the last ranges met:
  // fewer after one that had to be sought all the same, more after one reached.
  constexpr int kMostSteps = 16;
  constexpr int kLeastSteps = 2;
  int steps = kMostSteps;
  const Key* bound = &ranges.front().end;
  for (const RangeCursor& range : ranges) {
    if (key_less(*bound, range.end)) bound = &range.end;
  }
  const ReadOptionsPtr options(rocksdb_readoptions_create());
  {
    const SnapshotPtr snapshot(rocksdb_transaction_get_snapshot(txn_.get()));
    rocksdb_readoptions_set_snapshot(options.get(), snapshot.get());
  }
  rocksdb_readoptions_set_iterate_upper_bound(options.get(), chars(bound->data()), bound->size());
  const IteratorPtr iterator(rocksdb_create_iterator(base_.get(), options.get()));
  rocksdb_iterator_t* it = iterator.get();
  const auto key_here = [&] {
    std::size_t klen = 0;
    const char* k = rocksdb_iter_key(it, &klen);
    return KeyRef(reinterpret_cast<const std::uint8_t*>(k), klen);
  };
  // Once a range is read, the iterator stands on the first key at or past its end.
  const Key* passed = nullptr;
  for (std::size_t r = 0; r < ranges.size(); ++r) {
    const RangeCursor& range = ranges[r];
    bool placed = false;
    if (passed != nullptr && !key_less(range.begin, *passed)) {
      for (int step = 0;; ++step) {
        // An iterator at its end has nothing left below the bound, which no range passes.
        if (rocksdb_iter_valid(it) == 0 || !key_less(key_here(), range.begin)) {
          placed = true;
          break;
        }
        if (step == steps) break;
        rocksdb_iter_next(it);
      }
      steps = placed ? std::min(kMostSteps, steps + 1) : std::max(kLeastSteps, steps / 2);
    }
    if (!placed) rocksdb_iter_seek(it, chars(range.begin.data()), range.begin.size());
    for (; rocksdb_iter_valid(it) != 0; rocksdb_iter_next(it)) {
      const KeyRef key = key_here();
      if (!key_less(key, range.end)) break;
      std::size_t vlen = 0;
      const char* v = rocksdb_iter_value(it, &vlen);
      const rt::InsideAccount inside;  // what the visitor makes of the pair is the statement's
      TRY(each(r, key, ValRef(reinterpret_cast<const std::uint8_t*>(v), vlen)));
    }
    ErrorSlot error;
    rocksdb_iter_get_error(it, error.out());
    if (error.failed()) return fail(store_error(error.take().get()));
    passed = &range.end;
  }
  return {};
}

Result<void> SpeedbTransaction::commit() {
  if (done_) return fail(err::TxFinished{});
  if (!write_) return fail(err::TxReadonly{});  // stays open; the caller ends it with cancel
  stop_thread_counters();
  done_ = true;
  const rt::OutsideAccount outside;
  const auto guard = mutex_.lock();
  open_scan_.reset();
  const TxnPtr txn = std::move(txn_);  // released below whatever the outcome
  const PendingWrites pending = std::move(pending_);
  pending_.clear();
  if (!txn) return fail(missing_storage_transaction());
  ::rocksdb::Transaction& library = *txn->rep;
  if (!pending.empty()) {
    if (auto written = commit_unchallenged(*base_->rep, library.GetSnapshot(), pending, db_->commit_gate())) {
      return *written;
    }
  }
  // The writes go to the library transaction only now, one version per key, so its conflict check
  // covers each key written since the snapshot.
  // Nothing reads through the library transaction (reads go to the snapshot and `pending`), and
  // each key comes once: its batch needs no index of the keys, which cost a search of every key
  // added, only the keys its conflict check tracks.
  library.DisableIndexing();
  // The deleted ranges go first, straight into the batch (the library transaction has no range
  // deletion of its own; with indexing off its writes go to the same batch): a key written after
  // its range was deleted comes later in the batch, and stands.
  ::rocksdb::WriteBatch& batch = *library.GetWriteBatch()->GetWriteBatch();
  for (const auto& [begin, end] : pending.ranges()) {
    const ::rocksdb::Status added = batch.DeleteRange(slice(begin), slice(end));
    if (!added.ok()) return fail(library_failure(added));
  }
  // A key under a guarded root goes unchecked only while this commit writes the root's guard,
  // which is checked in its place; the guard itself is checked as any key.
  for (GuardedRoot& g : guarded_) g.answered = pending.find(g.guard) != nullptr;
  const auto unchecked = [&](const Key& key) {
    return std::ranges::any_of(guarded_, [&](const GuardedRoot& g) {
      return g.answered && key.size() > g.root.size() && std::equal(g.root.begin(), g.root.end(), key.begin()) &&
             key != g.guard;
    });
  };
  for (const auto& [key, version] : pending) {
    const bool by_guard = unchecked(key);
    ::rocksdb::Status added;
    if (version) {
      added = by_guard ? library.PutUntracked(slice(key), slice(*version)) : library.Put(slice(key), slice(*version));
    } else {
      added = by_guard ? library.DeleteUntracked(slice(key)) : library.Delete(slice(key));
    }
    if (!added.ok()) return fail(library_failure(added));
  }
  ::rocksdb::Status committed;
  {
    const std::shared_lock gate(db_->commit_gate());
    committed = library.Commit();
  }
  if (committed.IsTryAgain()) {
    return commit_beyond_history(*base_->rep, library.GetSnapshot(), pending, db_->commit_gate());
  }
  if (!committed.ok()) return fail(library_failure(committed));
  return {};
}

Result<void> SpeedbTransaction::cancel() {
  if (done_) return fail(err::TxFinished{});
  stop_thread_counters();
  done_ = true;
  const rt::OutsideAccount outside;
  const auto guard = mutex_.lock();
  open_scan_.reset();
  const TxnPtr txn = std::move(txn_);  // destroyed uncommitted: the library holds no writes of it
  pending_.clear();
  if (!txn) return fail(missing_storage_transaction());
  return {};
}

}  // namespace tolvane::kvs::rocksdb
