#include "engine/kvs/transaction.h"

#include <algorithm>
#include <iterator>
#include <tuple>
#include <utility>

#include "engine/key/decode.h"
#include "engine/key/ts.h"
#include "engine/kvs/cache.h"
#include "engine/kvs/change_feed_buffer.h"
#include "engine/kvs/held_writes.h"
#include "engine/kvs/pending_live_query.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/kvs/rocksdb/transaction.h"
#include "engine/kvs/shared_definition_cache.h"
#include "engine/kvs/stored_link_proofs.h"
#include "engine/kvs/write_watch.h"
#include "engine/rt/memory_account.h"

namespace tolvane::kvs {

namespace {

// The largest batch a range delete or a listing reads at once, whatever size its caller passes:
// the result is the same, and memory stays bounded by one batch.
constexpr std::uint32_t kInternalBatch = 1000;
// The batch size of get_range.
constexpr std::uint32_t kRangeBatch = 1000;
// Pairs reserved up front for a scan's batch: the engine's pages are of at most 1000 pairs, and
// growing the list pair by pair copied it ten times over.
constexpr std::uint32_t kScanReserve = 1000;
// The key bytes one batch of a range deletion copies out, about.
constexpr std::size_t kDeleteBatchBytes = std::size_t{64} << 10;
constexpr std::uint8_t kPrefixEnd = 0xFF;  // root + 0xFF: past every key continuing the root

}  // namespace

struct Transaction::Impl {
  SharedDefinitionCache* shared = nullptr;            // the store's, which outlives the adapter
  std::optional<rocksdb::SpeedbTransaction> adapter;  // set at begin, never empty afterwards; a view has none
  Impl* viewed = nullptr;                             // a read-only view's transaction
  DefinitionCache cache;  // released with the transaction; commit and cancel leave it alone
  bool wrote_definitions = false;  // its commit starts a new generation of the shared definitions

  // Every write passes here first: one of a definition key ends the shared view of definitions,
  // the first of a table's records stops the proofs of that table being kept or read.
  void note_write(KeyRef key) {
    if (!wrote_definitions && key_holds_definitions(key)) {
      wrote_definitions = true;
      cache.stop_sharing();
    }
    note_record_write(key);
    for (WriteWatch* watch : watches) watch->note(key);
  }

  // The proofs kept of the links stored records hold, the stamp this transaction began with, and
  // the tables whose records it wrote (each told to the proofs once, and again at the end).
  StoredLinkProofs* link_proofs = nullptr;  // the store's, which outlives the adapter
  std::uint64_t began = 0;
  std::vector<Key> record_tables;
  void note_record_write(KeyRef key) {
    if (link_proofs == nullptr) return;
    const std::optional<std::size_t> head = record_key_head_length(key);
    if (!head) return;
    const KeyRef table = key.first(*head);
    const auto same = [&](const Key& k) { return std::ranges::equal(k, table); };
    if (!record_tables.empty() && same(record_tables.back())) return;
    if (std::ranges::any_of(record_tables, same)) return;
    // Outside the statement's account, and in an order that leaves nothing half done: the room is
    // made before the proofs are told.
    const rt::OutsideAccount outside;
    record_tables.reserve(record_tables.size() + 1);
    Key named(table.begin(), table.end());
    link_proofs->writing(table);
    record_tables.push_back(std::move(named));
  }
  bool wrote_records_of(KeyRef table) const {
    return std::ranges::any_of(record_tables, [&](const Key& k) { return std::ranges::equal(k, table); });
  }
  void settle_record_tables() {
    if (link_proofs == nullptr) return;
    const rt::OutsideAccount outside;
    for (const Key& table : record_tables) link_proofs->written(table);
    record_tables.clear();
  }
  std::vector<WriteWatch*> watches;  // open while their scans run
  // The writes held back, and the transaction that writes them out (a view's reads meet them
  // through its transaction's Impl).
  HeldWrites* held = nullptr;
  Transaction* held_by = nullptr;
  std::vector<PendingLiveQuery> pending_live_queries;
  ChangeFeedBuffer change_feeds;

  // The live queries this transaction counted, and those it gives back at commit.
  LiveQueryCounts* live_query_counts = nullptr;  // the store's, which outlives the adapter
  std::vector<sql::Uuid> counted;
  std::vector<sql::Uuid> uncounted_at_commit;
  // At the end: a commit keeps what was counted and gives back what was killed, any other end
  // gives back what was counted.
  void settle_live_query_counts(bool committed) {
    if (live_query_counts != nullptr) {
      for (const sql::Uuid& lq : committed ? uncounted_at_commit : counted) live_query_counts->remove(lq);
    }
    counted.clear();
    uncounted_at_commit.clear();
  }

  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() {
    settle_live_query_counts(false);
    settle_record_tables();
  }
};

Transaction::Transaction(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Transaction::Transaction(Transaction&&) noexcept = default;
Transaction& Transaction::operator=(Transaction&&) noexcept = default;
Transaction::~Transaction() = default;

Result<Transaction> Transaction::begin(std::shared_ptr<rocksdb::Db> store, bool write, LockMode) {
  if (store == nullptr) return fail(err::Unreachable{"a transaction was begun without a store"});
  auto impl = std::make_unique<Impl>();
  impl->shared = &store->definitions();
  impl->live_query_counts = &store->live_query_counts();
  impl->link_proofs = &store->link_proofs();
  impl->began = impl->link_proofs->begin();  // before the snapshot
  const std::uint64_t generation = impl->shared->begin([&] { impl->adapter.emplace(std::move(store), write); });
  impl->cache.share(impl->shared, generation);
  return Transaction(std::move(impl));
}

Result<Transaction> Transaction::read_only_view() {
  if (is_done()) return fail(err::TxFinished{});
  TRY(write_out_held());
  auto view = std::make_unique<Impl>();
  view->shared = impl_->shared;
  view->viewed = impl_->viewed != nullptr ? impl_->viewed : impl_.get();
  return Transaction(std::move(view));
}

bool Transaction::is_done() const {
  if (impl_ == nullptr) return true;
  return impl_->viewed != nullptr ? impl_->viewed->adapter->done() : impl_->adapter->done();
}
bool Transaction::is_writable() const {
  return impl_ != nullptr && impl_->viewed == nullptr && impl_->adapter->writable();
}

// The adapter that reads for this transaction: its own, or a view's transaction's.
#define TOLVANE_TX_ADAPTER()                                                         \
  ({                                                                                 \
    if (impl_ == nullptr) return fail(err::TxFinished{});                            \
    impl_->viewed != nullptr ? &*impl_->viewed->adapter : &*impl_->adapter;          \
  })
// The adapter that writes for this transaction; a view writes nothing.
#define TOLVANE_TX_WRITER()                                                          \
  ({                                                                                 \
    if (impl_ == nullptr) return fail(err::TxFinished{});                            \
    if (impl_->viewed != nullptr) {                                                  \
      if (impl_->viewed->adapter->done()) return fail(err::TxFinished{});            \
      return fail(err::TxReadonly{});                                                \
    }                                                                                \
    &*impl_->adapter;                                                                \
  })

Result<void> Transaction::add_pending_live_query(PendingLiveQuery lq) {
  (void)TOLVANE_TX_WRITER();
  if (is_done()) return fail(err::TxFinished{});
  impl_->pending_live_queries.push_back(std::move(lq));
  return {};
}

Result<void> Transaction::record_change_feed_mutation(std::string_view ns, std::string_view db, std::string_view tb,
                                                      Val mutation) {
  (void)TOLVANE_TX_WRITER();
  if (is_done()) return fail(err::TxFinished{});
  // The buffer is the transaction's pending writes, as the store's own are: it is copied outside
  // the statement's account, so a write is charged the same whether its table keeps a feed or not.
  const rt::OutsideAccount outside;
  impl_->change_feeds.record(ns, db, tb, Val(mutation.begin(), mutation.end()));
  return {};
}

const ChangeFeedBuffer& Transaction::change_feeds() const {
  static const ChangeFeedBuffer kNone;
  return impl_ == nullptr ? kNone : impl_->change_feeds;
}

Result<LiveQueryRefusal> Transaction::count_live_query(const sql::Uuid& lq, const LiveQueryOwner& owner,
                                                        const LiveQueryBounds& bounds, bool* counted) {
  auto* adapter = TOLVANE_TX_WRITER();
  if (adapter->done()) return fail(err::TxFinished{});
  if (!adapter->writable()) return fail(err::TxReadonly{});
  const LiveQueryCounts::Added added = impl_->live_query_counts->add(lq, owner, bounds);
  if (added.counted) impl_->counted.push_back(lq);
  if (counted != nullptr) *counted = added.counted;
  return added.refused;
}

void Transaction::uncount_live_query(const sql::Uuid& lq) {
  if (impl_ == nullptr) return;
  const auto at = std::ranges::find(impl_->counted, lq);
  if (at == impl_->counted.end()) return;
  impl_->counted.erase(at);
  impl_->live_query_counts->remove(lq);
}

Result<void> Transaction::uncount_live_query_at_commit(const sql::Uuid& lq) {
  auto* adapter = TOLVANE_TX_WRITER();
  if (adapter->done()) return fail(err::TxFinished{});
  if (!adapter->writable()) return fail(err::TxReadonly{});
  impl_->uncounted_at_commit.push_back(lq);
  return {};
}

std::vector<PendingLiveQuery> Transaction::take_pending_live_queries() {
  if (impl_ == nullptr) return {};
  return std::exchange(impl_->pending_live_queries, {});
}

void Transaction::watch_writes(WriteWatch& watch) {
  if (impl_) impl_->watches.push_back(&watch);
}

void Transaction::unwatch_writes(WriteWatch& watch) {
  if (impl_) std::erase(impl_->watches, &watch);
}

Result<void> Transaction::hold_writes(HeldWrites& held) {
  (void)TOLVANE_TX_WRITER();
  if (impl_->held == &held) return {};
  TRY(write_out_held());
  impl_->held = &held;
  impl_->held_by = this;
  return {};
}

void Transaction::release_writes(HeldWrites& held) {
  if (impl_ != nullptr && impl_->held == &held) {
    impl_->held = nullptr;
    impl_->held_by = nullptr;
  }
}

Result<void> Transaction::write_out_held() {
  if (impl_ == nullptr) return {};
  Impl& own = impl_->viewed != nullptr ? *impl_->viewed : *impl_;
  if (own.held == nullptr) return {};
  // Let go first: the writes it makes pass through here again.
  HeldWrites* held = std::exchange(own.held, nullptr);
  Transaction* by = std::exchange(own.held_by, nullptr);
  return held->write_out(*by);
}

Result<void> Transaction::meet_held(KeyRef key) {
  if (impl_ == nullptr) return {};
  const Impl& own = impl_->viewed != nullptr ? *impl_->viewed : *impl_;
  if (own.held == nullptr || !own.held->covers(key)) return {};
  return write_out_held();
}

Result<void> Transaction::meet_held(KeyRef begin, KeyRef end) {
  if (impl_ == nullptr) return {};
  const Impl& own = impl_->viewed != nullptr ? *impl_->viewed : *impl_;
  if (own.held == nullptr || !own.held->covers(begin, end)) return {};
  return write_out_held();
}

Result<std::optional<Val>> Transaction::get(KeyRef key) {
  auto* adapter = TOLVANE_TX_ADAPTER();
  TRY(meet_held(key));
  return adapter->get(key);
}

Result<void> Transaction::get_many(std::span<const Key> keys, ValueVisitor each) {
  auto* adapter = TOLVANE_TX_ADAPTER();
  for (const Key& key : keys) TRY(meet_held(key));
  return adapter->get_many(keys, each);
}

Result<void> Transaction::set(KeyRef key, ValRef val) {
  auto* adapter = TOLVANE_TX_WRITER();
  TRY(meet_held(key));
  impl_->note_write(key);
  return adapter->set(key, val);
}

Result<void> Transaction::put_new(key::KeyCategory category, KeyRef key, ValRef val) {
  auto* adapter = TOLVANE_TX_WRITER();
  TRY(meet_held(key));
  impl_->note_write(key);
  return adapter->put_new(category, key, val);
}

Result<void> Transaction::put_if(KeyRef key, ValRef val, std::optional<ValRef> expected) {
  auto* adapter = TOLVANE_TX_WRITER();
  TRY(meet_held(key));
  impl_->note_write(key);
  return adapter->put_if(key, val, expected);
}

Result<void> Transaction::del(KeyRef key) {
  auto* adapter = TOLVANE_TX_WRITER();
  TRY(meet_held(key));
  impl_->note_write(key);
  return adapter->del(key);
}

Result<void> Transaction::delete_if(KeyRef key, std::optional<ValRef> expected) {
  auto* adapter = TOLVANE_TX_WRITER();
  TRY(meet_held(key));
  impl_->note_write(key);
  return adapter->delete_if(key, expected);
}

Result<ScanBatch> Transaction::scan(const RangeCursor& range, std::uint32_t batch) {
  ScanBatch out;
  out.pairs.reserve(std::min(batch, kScanReserve));
  auto copy = [&](KeyRef key, ValRef val) -> Result<void> {
    out.pairs.emplace_back(Key(key.begin(), key.end()), Val(val.begin(), val.end()));
    return {};
  };
  out.next = TRY(scan_in_place(range, batch, copy));
  return out;
}

Result<std::optional<RangeCursor>> Transaction::scan_in_place(const RangeCursor& range, std::uint32_t batch,
                                                              PairVisitor each) {
  auto* adapter = TOLVANE_TX_ADAPTER();
  TRY(meet_held(range.begin, range.end));
  rocksdb::SpeedbTransaction::ScanStop stop = TRY(adapter->scan(range.begin, range.end, batch, each));
  if (stop.visited < batch) return std::optional<RangeCursor>();
  // A batch of 0 answers the whole range again.
  return std::optional<RangeCursor>(RangeCursor{stop.next_begin ? std::move(*stop.next_begin) : range.begin, range.end});
}

Result<void> Transaction::scan_ranges(std::span<const RangeCursor> ranges, RangePairVisitor each) {
  auto* adapter = TOLVANE_TX_ADAPTER();
  for (const RangeCursor& range : ranges) TRY(meet_held(range.begin, range.end));
  if (!adapter->writable()) return adapter->scan_ranges(ranges, each);
  // A transaction with writes of its own merges them into each range's scan.
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    auto one = [&](KeyRef key, ValRef val) { return each(i, key, val); };
    std::optional<RangeCursor> cursor = ranges[i];
    while (cursor) cursor = TRY(scan_in_place(*cursor, kRangeBatch, one));
  }
  return {};
}

Result<std::vector<KeyVal>> Transaction::get_range(KeyRef begin, KeyRef end, std::uint32_t limit) {
  std::vector<KeyVal> out;
  std::optional<RangeCursor> cursor = RangeCursor{Key(begin.begin(), begin.end()), Key(end.begin(), end.end())};
  // At least one scan, so that an ended transaction fails even when nothing is asked for.
  do {
    const auto left = static_cast<std::uint32_t>(limit - out.size());
    ScanBatch batch = TRY(scan(*cursor, std::min(kRangeBatch, left)));
    cursor = std::move(batch.next);
    if (batch.pairs.empty()) break;
    std::ranges::move(batch.pairs, std::back_inserter(out));
  } while (cursor && out.size() < limit);
  return out;
}

Result<void> Transaction::delete_range(KeyRef begin, KeyRef end, std::uint32_t batch) {
  const std::uint32_t most = std::min(batch, kInternalBatch);
  std::optional<RangeCursor> cursor = RangeCursor{Key(begin.begin(), begin.end()), Key(end.begin(), end.end())};
  // Only the keys are copied out: the values are never needed to delete them. A batch ends at
  // `most` keys or once its keys pass kDeleteBatchBytes, whichever comes first, so long keys
  // (record ids holding long texts) are deleted a few at a time wherever they stand in the range,
  // and short ones a thousand at a time.
  std::vector<Key> keys;
  std::size_t bytes = 0;
  std::optional<Key> batch_end;  // the key after the batch, once its keys are full
  auto take_key = [&](KeyRef key, ValRef) -> Result<void> {
    if (!keys.empty() && bytes >= kDeleteBatchBytes) {
      batch_end.emplace(key.begin(), key.end());
      return fail(err::Ignore{});  // ends the batch; the next one starts at this key
    }
    keys.emplace_back(key.begin(), key.end());
    bytes += key.size();
    return {};
  };
  while (cursor) {
    keys.clear();
    bytes = 0;
    batch_end.reset();
    Result<std::optional<RangeCursor>> next = scan_in_place(*cursor, most, take_key);
    if (batch_end) {
      next = std::optional<RangeCursor>(RangeCursor{std::move(*batch_end), std::move(cursor->end)});
    }
    cursor = TRY(std::move(next));
    if (keys.empty()) break;  // also ends batch 0, whose next is the whole range again
    for (const Key& key : keys) TRY(del(key));
  }
  // Every key of the range this transaction saw is deleted: its snapshot shows none of them any
  // more, and later reads there need not ask the store.
  if (most > 0) TOLVANE_TX_ADAPTER()->note_range_deleted(begin, end);
  return {};
}

Result<bool> Transaction::snapshot_hides(KeyRef begin, KeyRef end) {
  auto* adapter = TOLVANE_TX_ADAPTER();
  return adapter->snapshot_hides(begin, end);
}

Result<void> Transaction::delete_prefix(KeyRef root, std::uint32_t batch) {
  Key end(root.begin(), root.end());
  end.push_back(kPrefixEnd);
  return delete_range(root, end, batch);
}

Result<void> Transaction::delete_prefix_guarded_by(KeyRef guard, KeyRef root) {
  auto* adapter = TOLVANE_TX_WRITER();
  // The guard first: its delete is in the conflict check before the range is.
  TRY(del(guard));
  // Each key continuing the root is decided by the root's own bytes: neither a definition nor a
  // record of any table when the root is neither (see key_holds_definitions).
  const bool per_key = !impl_->watches.empty() || key_holds_definitions(root) || record_key_head_length(root);
  if (per_key) return delete_prefix(root, kInternalBatch);
  Key end(root.begin(), root.end());
  end.push_back(kPrefixEnd);
  TRY(meet_held(root, end));
  return adapter->del_range(root, end);
}

Result<void> Transaction::guard_writes_under(KeyRef root, KeyRef guard) {
  auto* adapter = TOLVANE_TX_WRITER();
  adapter->guard_writes_under(root, guard);
  return {};
}

Result<std::optional<Versionstamp>> Transaction::versionstamp_for_timestamp(std::uint64_t ts, std::string_view ns,
                                                                            std::string_view db) {
  const std::optional<TimestampEntry> entry = TRY(timestamp_entry_for(ts, ns, db));
  if (!entry) return std::optional<Versionstamp>();
  return std::optional<Versionstamp>(entry->vs);
}

Result<std::optional<TimestampEntry>> Transaction::timestamp_entry_for(std::uint64_t ts, std::string_view ns,
                                                                       std::string_view db) {
  const Key begin = TRY(key::database_timestamp_key_prefix(ns, db));
  const Key end = TRY((key::Ts{ns, db, ts + 1}.encode()));  // wraps at 2^64: an empty range
  // Only the last pair counts, so the history is read batch by batch without being kept.
  std::optional<KeyVal> last;
  std::optional<RangeCursor> cursor = RangeCursor{begin, end};
  while (cursor) {
    ScanBatch batch = TRY(scan(*cursor, kRangeBatch));
    cursor = std::move(batch.next);
    if (batch.pairs.empty()) break;
    last = std::move(batch.pairs.back());
  }
  if (!last) return std::optional<TimestampEntry>();
  const Val& value = last->second;
  if (value.size() != std::tuple_size_v<Versionstamp>) return fail(err::Internal{"versionstamp is not 10 bytes"});
  const key::Ts read = TRY(key::ts_key_read(last->first));
  TimestampEntry entry{read.ts, {}};
  std::ranges::copy(value, entry.vs.begin());
  return std::optional<TimestampEntry>(entry);
}

Result<void> Transaction::commit() {
  auto* adapter = TOLVANE_TX_WRITER();
  TRY(write_out_held());
  impl_->cache.stop_sharing();  // an ended transaction reads nothing more, not even shared entries
  Result<void> done = !impl_->wrote_definitions || !adapter->writable() || adapter->done()
                          ? adapter->commit()
                          : impl_->shared->commit_definitions([&] { return adapter->commit(); });
  if (adapter->done()) {  // a refused one stays open
    impl_->settle_live_query_counts(done.has_value());
    impl_->settle_record_tables();
    if (impl_->wrote_definitions) impl_->link_proofs->definitions_changed();
  }
  return done;
}

Result<void> Transaction::cancel() {
  if (impl_ != nullptr && impl_->viewed != nullptr) {
    impl_.reset();  // the view ends; its transaction goes on
    return {};
  }
  auto* adapter = TOLVANE_TX_ADAPTER();
  impl_->held = nullptr;
  impl_->held_by = nullptr;
  impl_->cache.stop_sharing();
  impl_->settle_live_query_counts(false);
  Result<void> done = adapter->cancel();
  impl_->settle_record_tables();
  return done;
}

std::optional<bool> Transaction::kept_link_proof(KeyRef table, const LinkProofKey& key) {
  if (impl_ == nullptr) return std::nullopt;
  const Impl& own = impl_->viewed != nullptr ? *impl_->viewed : *impl_;
  if (own.link_proofs == nullptr || own.wrote_records_of(table)) return std::nullopt;
  const rt::OutsideAccount outside;
  return own.link_proofs->find(own.began, table, key);
}

void Transaction::keep_link_proof(KeyRef table, const LinkProofKey& key, bool holds) {
  if (impl_ == nullptr) return;
  const Impl& own = impl_->viewed != nullptr ? *impl_->viewed : *impl_;
  if (own.link_proofs == nullptr || own.wrote_records_of(table)) return;
  const rt::OutsideAccount outside;
  own.link_proofs->keep(own.began, table, key, holds);
}

DefinitionCache& Transaction::cache() {
  if (impl_ != nullptr) return impl_->viewed != nullptr ? impl_->viewed->cache : impl_->cache;
  // A moved-from transaction counts as ended and remembers nothing: an empty cache, so that every
  // lookup goes on to the store read, which answers TxFinished.
  thread_local DefinitionCache nothing;
  nothing.clear();
  return nothing;
}

Result<void> Transaction::clear_cache_entry(Key key) {
  if (impl_ != nullptr) cache().remove(key);
  return {};
}

#undef TOLVANE_TX_ADAPTER
#undef TOLVANE_TX_WRITER

}  // namespace tolvane::kvs
