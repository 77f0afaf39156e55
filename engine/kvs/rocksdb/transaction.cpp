#include "engine/kvs/rocksdb/transaction.h"

#include <algorithm>
#include <exception>

#include "engine/kvs/rocksdb/db.h"
#include "engine/kvs/rocksdb/error.h"
#include "engine/kvs/rocksdb/handles.h"
#include "engine/kvs/rocksdb/thread_counters.h"
#include "engine/util/log.h"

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

bool same_bytes(const char* data, std::size_t len, ValRef expected) {
  return len == expected.size() && std::equal(expected.begin(), expected.end(),
                                              reinterpret_cast<const std::uint8_t*>(data));
}

EngineError missing_storage_transaction() {
  return err::Unreachable{"an open transaction holds no storage transaction"};
}

// The key as this transaction sees it (own writes over the snapshot), pinned in the library's
// memory, or null when absent.
Result<PinnedPtr> read_pinned(rocksdb_transaction_t* txn, const rocksdb_readoptions_t* ro, KeyRef key) {
  ErrorSlot error;
  PinnedPtr pinned(rocksdb_transaction_get_pinned(txn, ro, chars(key.data()), key.size(), error.out()));
  if (error.failed()) return fail(store_error(error.take().get()));
  return pinned;
}

// The key in the store as of the read options' snapshot, pinned, or null when absent.
Result<PinnedPtr> read_pinned_snapshot(rocksdb_t* db, const rocksdb_readoptions_t* ro, KeyRef key) {
  ErrorSlot error;
  PinnedPtr pinned(rocksdb_get_pinned(db, ro, chars(key.data()), key.size(), error.out()));
  if (error.failed()) return fail(store_error(error.take().get()));
  return pinned;
}

Result<void> put(rocksdb_transaction_t* txn, KeyRef key, ValRef val) {
  ErrorSlot error;
  rocksdb_transaction_put(txn, chars(key.data()), key.size(), chars(val.data()), val.size(), error.out());
  if (error.failed()) return fail(store_error(error.take().get()));
  return {};
}

Result<void> remove(rocksdb_transaction_t* txn, KeyRef key) {
  ErrorSlot error;
  rocksdb_transaction_delete(txn, chars(key.data()), key.size(), error.out());
  if (error.failed()) return fail(store_error(error.take().get()));
  return {};
}

// The decision of the conditional operations: absent matches only "no expected value"; present
// matches only the same bytes.
bool condition_holds(const PinnedPtr& current, const std::optional<ValRef>& expected) {
  if (current == nullptr) return !expected.has_value();
  if (!expected.has_value()) return false;
  std::size_t len = 0;
  const char* data = rocksdb_pinnableslice_value(current.get(), &len);
  return same_bytes(data, len, *expected);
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
  if (!write_) base_.reset(rocksdb_optimistictransactiondb_get_base_db(db_->raw()));
  read_options_.reset(rocksdb_readoptions_create());
  const SnapshotPtr snapshot(rocksdb_transaction_get_snapshot(txn_.get()));
  rocksdb_readoptions_set_snapshot(read_options_.get(), snapshot.get());
  rocksdb_readoptions_set_fill_cache(read_options_.get(), 1);
}

SpeedbTransaction::~SpeedbTransaction() {
  if (done_ || !write_ || std::uncaught_exceptions() > 0) return;
  switch (check_) {
    case CheckLevel::Trace:
      log::trace(kLogTarget, "A transaction was dropped without being committed or cancelled");
      break;
    case CheckLevel::Warn:
      log::warn(kLogTarget, "A transaction was dropped without being committed or cancelled");
      break;
  }
  // The members go next: the library transaction is destroyed uncommitted, discarding its writes.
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
  // A read-only transaction has no writes to look through first: the store answers from the
  // snapshot directly.
  const PinnedPtr pinned = write_ ? TRY(read_pinned(txn_.get(), read_options_.get(), key))
                                  : TRY(read_pinned_snapshot(base_.get(), read_options_.get(), key));
  if (pinned == nullptr) return std::optional<Val>();
  std::size_t len = 0;
  const char* data = rocksdb_pinnableslice_value(pinned.get(), &len);
  const rt::InsideAccount inside;  // the copy is the statement's
  return std::optional<Val>(std::in_place, data, data + len);
}

Result<void> SpeedbTransaction::get_many(std::span<const Key> keys, ValueVisitor each) {
  TRY(admit(Op::Read));
  const rt::OutsideAccount outside;
  const auto guard = mutex_.lock();
  if (!txn_) return fail(missing_storage_transaction());
  const auto value_of = [](const PinnedPtr& pinned) -> std::optional<ValRef> {
    if (pinned == nullptr) return std::nullopt;
    std::size_t len = 0;
    const char* data = rocksdb_pinnableslice_value(pinned.get(), &len);
    return ValRef(reinterpret_cast<const std::uint8_t*>(data), len);
  };
  // A writable transaction reads its own writes first, key by key; one key is a plain get.
  if (write_ || keys.size() < 2) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const PinnedPtr pinned = write_ ? TRY(read_pinned(txn_.get(), read_options_.get(), keys[i]))
                                      : TRY(read_pinned_snapshot(base_.get(), read_options_.get(), keys[i]));
      const rt::InsideAccount inside;
      TRY(each(i, value_of(pinned)));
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
  std::vector<PinnedPtr> pinned;
  std::vector<ErrorPtr> failed;
  pinned.reserve(n);
  failed.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    pinned.emplace_back(values[i]);
    failed.emplace_back(errors[i]);
  }
  for (const ErrorPtr& e : failed) {
    if (e != nullptr) return fail(store_error(e.get()));
  }
  for (std::size_t i = 0; i < n; ++i) {
    const rt::InsideAccount inside;
    TRY(each(i, value_of(pinned[i])));
  }
  return {};
}

Result<void> SpeedbTransaction::set(KeyRef key, ValRef val) {
  TRY(admit(Op::Write));
  const rt::OutsideAccount outside;
  const auto guard = mutex_.lock();
  if (!txn_) return fail(missing_storage_transaction());
  return put(txn_.get(), key, val);
}

Result<void> SpeedbTransaction::put_new(key::KeyCategory category, KeyRef key, ValRef val) {
  TRY(admit(Op::Write));
  const rt::OutsideAccount outside;
  const auto guard = mutex_.lock();
  if (!txn_) return fail(missing_storage_transaction());
  const PinnedPtr current = TRY(read_pinned(txn_.get(), read_options_.get(), key));
  if (current != nullptr) return fail(err::TxKeyAlreadyExistsCategory{category});
  return put(txn_.get(), key, val);
}

Result<void> SpeedbTransaction::put_if(KeyRef key, ValRef val, std::optional<ValRef> expected) {
  TRY(admit(Op::Write));
  const rt::OutsideAccount outside;
  const auto guard = mutex_.lock();
  if (!txn_) return fail(missing_storage_transaction());
  const PinnedPtr current = TRY(read_pinned(txn_.get(), read_options_.get(), key));
  if (!condition_holds(current, expected)) return fail(err::TxConditionNotMet{});
  return put(txn_.get(), key, val);
}

Result<void> SpeedbTransaction::del(KeyRef key) {
  TRY(admit(Op::Write));
  const rt::OutsideAccount outside;
  const auto guard = mutex_.lock();
  if (!txn_) return fail(missing_storage_transaction());
  return remove(txn_.get(), key);
}

Result<void> SpeedbTransaction::delete_if(KeyRef key, std::optional<ValRef> expected) {
  TRY(admit(Op::Write));
  const rt::OutsideAccount outside;
  const auto guard = mutex_.lock();
  if (!txn_) return fail(missing_storage_transaction());
  const PinnedPtr current = TRY(read_pinned(txn_.get(), read_options_.get(), key));
  if (!condition_holds(current, expected)) return fail(err::TxConditionNotMet{});
  return remove(txn_.get(), key);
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
  // A read-only transaction has no writes of its own: the store's iterator over the snapshot sees
  // the same pairs without the merge over the transaction's (empty) write batch. A writable one
  // iterates its own writes and deletes over the snapshot.
  if (write_) {
    scan->it.reset(rocksdb_transaction_create_iterator(txn_.get(), scan->read_options.get()));
  } else {
    rocksdb_readoptions_set_iterate_upper_bound(scan->read_options.get(), chars(scan->end.data()), scan->end.size());
    scan->it.reset(rocksdb_create_iterator(base_.get(), scan->read_options.get()));
  }
  rocksdb_iter_seek(scan->it.get(), chars(begin.data()), begin.size());
  return scan;
}

Result<SpeedbTransaction::ScanStop> SpeedbTransaction::scan(KeyRef begin, KeyRef end, std::uint32_t limit,
                                                            PairVisitor each) {
  TRY(admit(Op::Read));
  const rt::OutsideAccount outside;
  const auto guard = mutex_.lock();
  if (!txn_) return fail(missing_storage_transaction());
  OpenScanPtr scan = scan_from(begin, end);
  rocksdb_iterator_t* it = scan->it.get();
  ScanStop stop;
  while (stop.visited < limit && rocksdb_iter_valid(it) != 0) {
    std::size_t klen = 0, vlen = 0;
    const char* k = rocksdb_iter_key(it, &klen);
    const char* v = rocksdb_iter_value(it, &vlen);
    if (k == nullptr || (v == nullptr && vlen != 0)) break;
    const KeyRef key(reinterpret_cast<const std::uint8_t*>(k), klen);
    if (key_less(key, begin) || !key_less(key, end)) break;
    {
      const rt::InsideAccount inside;  // what the visitor makes of the pair is the statement's
      TRY(each(key, ValRef(reinterpret_cast<const std::uint8_t*>(v), vlen)));
      if (++stop.visited == limit) {
        Key next;
        next.reserve(key.size() + 1);
        next.assign(key.begin(), key.end());
        next.push_back(0x00);
        stop.next_begin = std::move(next);
      }
    }
    rocksdb_iter_next(it);
  }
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

Result<void> SpeedbTransaction::finish(void (*end)(rocksdb_transaction_t*, char**)) {
  stop_thread_counters();
  done_ = true;
  const rt::OutsideAccount outside;
  const auto guard = mutex_.lock();
  open_scan_.reset();
  const TxnPtr txn = std::move(txn_);  // released below whatever the outcome
  if (!txn) return fail(missing_storage_transaction());
  ErrorSlot error;
  end(txn.get(), error.out());
  if (error.failed()) return fail(store_error(error.take().get()));
  return {};
}

Result<void> SpeedbTransaction::commit() {
  if (done_) return fail(err::TxFinished{});
  if (!write_) return fail(err::TxReadonly{});  // stays open; the caller ends it with cancel
  return finish(rocksdb_transaction_commit);
}

Result<void> SpeedbTransaction::cancel() {
  if (done_) return fail(err::TxFinished{});
  return finish(rocksdb_transaction_rollback);
}

}  // namespace tolvane::kvs::rocksdb
