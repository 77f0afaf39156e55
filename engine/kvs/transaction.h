// Transaction: one transaction of the engine on the key-value store.
//
// Every read and write of the engine happens inside one. It runs on one optimistic transaction of
// the store, begun with a snapshot: reads see the transaction's own writes over the store as it
// was at begin, and commit fails (Tx, the store's conflict text) when another transaction
// committed a change to a key this one wrote after that begin. It ends in commit or cancel; once
// ended, every operation fails with TxFinished ("Couldn't update a finished transaction"), and on
// a read-only transaction every write and commit fails with TxReadonly ("Couldn't write to a read
// only transaction"); both are checked in that order before anything else is done. A failure of
// the store is Tx with its text. A failed operation leaves the transaction open and usable; the
// multi-step ones (range deletes) keep the steps done before the failure.
//
// Ownership: one value with one owner (move-only). Released while open and writable, it logs the
// warning "A transaction was dropped without being committed or cancelled" once and its writes are
// lost; read-only, committed and cancelled ones are released silently. Code that shares one
// between tasks encloses it (kvs/shared_transaction.h). It keeps its store open while it lives.
//
// It speaks bytes only: keys and values, ranges, versionstamps, commit and cancel. Definitions are
// read and created by the catalogue above it (kvs/catalogue.h), which decodes them and keeps them
// in the transaction's private definition cache (kvs/cache.h).
//
// Threads: one caller at a time. The operations block the calling thread for their storage calls.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/err/result.h"
#include "engine/key/category.h"
#include "engine/key/kv.h"
#include "engine/kvs/fwd.h"
#include "engine/kvs/live_query_counts.h"
#include "engine/kvs/timestamp_entry.h"

namespace tolvane::kvs {

struct LinkProofKey;

class Transaction {
 public:
  static constexpr std::uint32_t kNoLimit = std::numeric_limits<std::uint32_t>::max();

  // Begins a transaction on the open store; `write` asks for a writable one. The store only
  // offers optimistic transactions, so `lock` is not passed on.
  static Result<Transaction> begin(std::shared_ptr<rocksdb::Db> store, bool write,
                                   LockMode lock = LockMode::Optimistic);

  // Moves the transaction into the shared form that several tasks lock in turn
  // (kvs/shared_transaction.h); unlocked, no waiters.
  static std::shared_ptr<SharedTransaction> enclose(Transaction tx);
  // A read-only view of this transaction: it reads what this one reads, its uncommitted writes
  // included, and shares its definition cache; every write, commit, live-query registration and
  // change-feed record through it is TxReadonly, and its cancel ends the view alone. It uses this
  // one's store handle, so it is used under this one's lock (SharedTransaction::read_only_view)
  // and must not outlive it. A view of an ended transaction answers TxFinished.
  Result<Transaction> read_only_view();

  Transaction(Transaction&&) noexcept;
  Transaction& operator=(Transaction&&) noexcept;
  ~Transaction();

  bool is_done() const;
  bool is_writable() const;

  // Single keys. A present key with an empty value is present.
  Result<std::optional<Val>> get(KeyRef key);
  // The values of several keys handed to `each` in the order asked, in place, without a copy: the
  // bytes are valid during the call only, and an absent key is handed nothing. A read-only
  // transaction reads them in one batched store call. A storage fault is Tx before any value is
  // handed over; the first failure of `each` ends the read and is the answer.
  Result<void> get_many(std::span<const Key> keys, ValueVisitor each);
  Result<void> set(KeyRef key, ValRef val);
  // Writes only an absent key; a present one is TxKeyAlreadyExistsCategory with `category`.
  Result<void> put_new(key::KeyCategory category, KeyRef key, ValRef val);
  // Writes when the key holds exactly `expected`, or, given no expected value, when it is absent;
  // otherwise TxConditionNotMet ("Value being checked was not correct") and nothing is written.
  Result<void> put_if(KeyRef key, ValRef val, std::optional<ValRef> expected);
  // Deletes a key, present or not. (Named del: delete is taken by the language.)
  Result<void> del(KeyRef key);
  // Deletes under the condition of put_if.
  Result<void> delete_if(KeyRef key, std::optional<ValRef> expected);

  // Ranges [begin, end).
  // One batch of at most `batch` pairs from the cursor's begin on, with the rest of the range
  // when the batch is full. A batch of 0 returns no pairs and the same range as next.
  Result<ScanBatch> scan(const RangeCursor& range, std::uint32_t batch);
  // The same batch handed to `each` pair by pair in place, without a copy: the bytes are valid
  // during the call only. Answers the rest of the range when the batch is full (as `next` of
  // scan). The first failure of `each` ends the batch and is the answer. A read-only transaction
  // reads the rest of a range whose batch came back full on from where it stopped.
  Result<std::optional<RangeCursor>> scan_in_place(const RangeCursor& range, std::uint32_t batch, PairVisitor each);
  // Every pair of each of `ranges`, range by range in the order given, handed to `each` with the
  // range's place in `ranges`, in place. A read-only transaction walks them all with one iterator
  // of the store, stepping over the few keys that lie between one range and the next instead of
  // seeking anew where the next begins past the last one's end (the graph keys of records taken in
  // key order); a writable one scans each range on its own. The first failure of `each` ends the
  // walk and is the answer.
  Result<void> scan_ranges(std::span<const RangeCursor> ranges, RangePairVisitor each);
  // Every pair of the range (at most `limit`), read in batches of 1000.
  Result<std::vector<KeyVal>> get_range(KeyRef begin, KeyRef end, std::uint32_t limit = kNoLimit);
  // Deletes every key of the range, at most `batch` keys per scan (bounded inside however large
  // `batch` is, and by the bytes of the keys a scan copies out); only the keys are copied out,
  // never the values. Batch 0 deletes nothing. The first failure ends it; keys deleted before it stay deleted.
  Result<void> delete_range(KeyRef begin, KeyRef end, std::uint32_t batch);
  // Deletes the encoded root key and every key that continues it with a byte below 0xFF.
  Result<void> delete_prefix(KeyRef root, std::uint32_t batch);
  // Whether the transaction's snapshot holds no key of [begin, end), its own writes aside (a key
  // this transaction deleted with delete_range counts as not held). The store is asked once per
  // range; from then on, while it holds none, reads and scans inside the range look only at this
  // transaction's own writes. For a check repeated over parts of one range: ask of the whole.
  Result<bool> snapshot_hides(KeyRef begin, KeyRef end);
  // Deletes `guard`, then what delete_prefix deletes of `root`, the latter as one range that is
  // never read: its cost is that of two keys, whatever it holds. The commit's conflict check
  // covers `guard` and not the range, so the caller proves that every writer of a key continuing
  // `root` writes `guard` in the same transaction: then any other transaction that wrote into the
  // range since this one began conflicts on `guard`. A root of definitions, records or a range a
  // scan of this transaction watches (where each deleted key must be noted) is deleted key by key.
  Result<void> delete_prefix_guarded_by(KeyRef guard, KeyRef root);
  // The keys continuing `root` that this transaction writes leave their conflict check to `guard`:
  // when the commit writes `guard` (sets or deletes it), they go to the store unchecked and
  // `guard` is checked in their place; otherwise they are checked as any key. The caller proves
  // that every transaction writing a key continuing `root` writes `guard` in it too, so that any
  // other one that committed since this one began conflicts on `guard`. Needs no memory it cannot
  // do without: where none is left, the keys keep their own checks.
  Result<void> guard_writes_under(KeyRef root, KeyRef guard);

  // The versionstamp recorded for the database at the latest timestamp (seconds) at or before
  // `ts`, or nothing. A recorded value of another length than 10 is Internal "versionstamp is not
  // 10 bytes".
  Result<std::optional<Versionstamp>> versionstamp_for_timestamp(std::uint64_t ts, std::string_view ns,
                                                                 std::string_view db);
  // The same lookup answering the whole entry: the second it was recorded for and its versionstamp.
  Result<std::optional<TimestampEntry>> timestamp_entry_for(std::uint64_t ts, std::string_view ns,
                                                            std::string_view db);

  // ---- Writes watched (kvs/write_watch.h) ----
  // Every write of this transaction from now on is noted in `watch` until it is unwatched; the
  // caller keeps the watch alive until then. Never fails; a moved-from transaction notes nothing.
  void watch_writes(WriteWatch& watch);
  void unwatch_writes(WriteWatch& watch);

  // ---- Writes held back (kvs/held_writes.h) ----
  // `held` is written out through this transaction, and let go, before the first read or write of
  // a key it covers (through this transaction or a read-only view of it), before a read-only view
  // is made and before commit; cancel lets it go unwritten. One is held at a time: holding
  // another writes out the one held first. The caller keeps it alive until it is let go.
  Result<void> hold_writes(HeldWrites& held);
  // Lets `held` go without writing it, when it is the one held.
  void release_writes(HeldWrites& held);

  // ---- Versionstamp counters (kvs/versionstamps.cpp) ----
  // Advances the counter under `key` and returns the new versionstamp: 1 when the key is absent,
  // else the stored 8-byte big-endian count plus one; written back as the count and two zero bytes.
  // A stored value of another length than 10 is Ds "could not convert slice to array", one whose
  // last two bytes are not zero CorruptedVersionstampInKey.
  Result<Versionstamp> next_versionstamp(KeyRef key);
  // Advances the database's counter and records the new versionstamp under the timestamp entry of
  // `ts` (seconds). An entry for ts or a later second already present fails with Internal "ts is
  // less than or equal to the latest ts"; the counter advance stays in this transaction, which the
  // caller then cancels.
  Result<Versionstamp> set_timestamp_for_versionstamp(std::uint64_t ts, std::string_view ns, std::string_view db);

  // Ends the transaction, whether or not the store's call succeeds. Commit of a read-only
  // transaction is TxReadonly and leaves it open.
  Result<void> commit();
  Result<void> cancel();

  // ---- Live queries registered in this transaction (kvs/pending_live_query.h) ----
  // LIVE queues its registration here, in order; an ended transaction refuses it (TxFinished).
  Result<void> add_pending_live_query(PendingLiveQuery lq);
  // Everything queued at this moment, in order; the queue stays usable. Never waits or fails.
  std::vector<PendingLiveQuery> take_pending_live_queries();

  // ---- The live queries of the store's nodes, counted (kvs/live_query_counts.h) ----
  // Counts live query `lq` of `owner` at once unless one of `bounds` refuses it (the answer says
  // which); the count is given back when this transaction is cancelled, released or fails to
  // commit. Only a writable transaction counts (else TxReadonly). `counted`, when given, says
  // whether this call took a count (an id counted already takes none).
  Result<LiveQueryRefusal> count_live_query(const sql::Uuid& lq, const LiveQueryOwner& owner,
                                            const LiveQueryBounds& bounds, bool* counted = nullptr);
  // Gives back at once the count this transaction took for `lq`, if it took one.
  void uncount_live_query(const sql::Uuid& lq);
  // Gives back the count of live query `lq` once this transaction commits.
  Result<void> uncount_live_query_at_commit(const sql::Uuid& lq);

  // ---- Change-feed mutations recorded in this transaction (kvs/change_feed_buffer.h) ----
  // An ended transaction refuses them (TxFinished).
  Result<void> record_change_feed_mutation(std::string_view ns, std::string_view db, std::string_view tb, Val mutation);
  // What was recorded so far; a moved-from transaction has an empty buffer.
  const ChangeFeedBuffer& change_feeds() const;

  // ---- Proofs of the links a table's stored records hold (kvs/stored_link_proofs.h) ----
  // The table is named by the head of its record keys (key::key_thing_head). What an earlier
  // transaction proved and this one may read as its own (none where this one wrote the table's
  // records), and keeping what this one proved for later ones. A view reads and keeps its
  // transaction's.
  std::optional<bool> kept_link_proof(KeyRef table, const LinkProofKey& key);
  void keep_link_proof(KeyRef table, const LinkProofKey& key, bool holds);

  // ---- The definition cache (kvs/cache.h) ----
  // A moved-from transaction has none: it answers an empty cache that keeps nothing.
  DefinitionCache& cache();
  // Drops the entry under `key`, if any. Also on an ended transaction; never fails.
  Result<void> clear_cache_entry(Key key);

 private:
  struct Impl;
  explicit Transaction(std::unique_ptr<Impl> impl);
  // Writes out the held writes of this transaction (a view's: of its transaction) when they cover
  // `key` / a key of [begin, end) / anything at all.
  Result<void> meet_held(KeyRef key);
  Result<void> meet_held(KeyRef begin, KeyRef end);
  Result<void> write_out_held();
  std::unique_ptr<Impl> impl_;  // null only in a moved-from transaction, which counts as ended
};

}  // namespace tolvane::kvs
