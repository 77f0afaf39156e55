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
// Definitions: every transaction keeps a private cache of the definitions it has read and decoded
// (kvs/cache.h). The listings and cached lookups below read through it and hand out shared,
// immutable records; the plain lookups and the ensure operations read the store every time and
// hand out owned values. The members are defined beside their subject (listings.cpp, lookups.cpp,
// cached_lookups.cpp, ensures.cpp).
//
// Threads: one caller at a time. The operations block the calling thread for their storage calls.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/err/result.h"
#include "engine/key/category.h"
#include "engine/key/kv.h"
#include "engine/kvs/definition_handles.h"
#include "engine/kvs/fwd.h"

namespace tolvane::kvs {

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

  Transaction(Transaction&&) noexcept;
  Transaction& operator=(Transaction&&) noexcept;
  ~Transaction();

  bool is_done() const;
  bool is_writable() const;

  // Single keys. A present key with an empty value is present.
  Result<std::optional<Val>> get(KeyRef key);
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
  // Every pair of the range (at most `limit`), read in batches of 1000.
  Result<std::vector<KeyVal>> get_range(KeyRef begin, KeyRef end, std::uint32_t limit = kNoLimit);
  // Deletes every key of the range, `batch` keys per scan (bounded inside however large `batch`
  // is). Batch 0 deletes nothing. The first failure ends it; keys deleted before it stay deleted.
  Result<void> delete_range(KeyRef begin, KeyRef end, std::uint32_t batch);
  // Deletes the encoded root key and every key that continues it with a byte below 0xFF.
  Result<void> delete_prefix(KeyRef root, std::uint32_t batch);

  // The versionstamp recorded for the database at the latest timestamp (seconds) at or before
  // `ts`, or nothing. A recorded value of another length than 10 is Internal "versionstamp is not
  // 10 bytes".
  Result<std::optional<Versionstamp>> versionstamp_for_timestamp(std::uint64_t ts, std::string_view ns,
                                                                 std::string_view db);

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

  // ---- The definition cache (kvs/cache.h) ----
  // A moved-from transaction has none: it answers an empty cache that keeps nothing.
  DefinitionCache& cache();
  // Drops the entry under `key`, if any. Also on an ended transaction; never fails.
  Result<void> clear_cache_entry(Key key);

  // ---- Listings (kvs/listings.cpp) ----
  // Every definition of one kind under one owner, in key order (the byte order of the names; of
  // the ids for live queries). All but the root users are cached under the begin key of their
  // range: a second call in the same transaction returns the same shared list without reading the
  // store, whatever the transaction wrote since, until the cache entry is cleared. A value in the
  // range that does not decode fails the listing (Revision); nothing is cached then.
  Result<SharedDefs<sql::DefineUserStatement>> list_root_users();  // never cached
  Result<SharedDefs<sql::DefineNamespaceStatement>> list_namespaces();
  Result<SharedDefs<sql::DefineUserStatement>> list_namespace_users(std::string_view ns);
  Result<SharedDefs<sql::DefineTokenStatement>> list_namespace_tokens(std::string_view ns);
  Result<SharedDefs<sql::DefineDatabaseStatement>> list_databases(std::string_view ns);
  Result<SharedDefs<sql::DefineUserStatement>> list_database_users(std::string_view ns, std::string_view db);
  Result<SharedDefs<sql::DefineTokenStatement>> list_database_tokens(std::string_view ns, std::string_view db);
  Result<SharedDefs<sql::DefineAnalyzerStatement>> list_analyzers(std::string_view ns, std::string_view db);
  Result<SharedDefs<sql::DefineFunctionStatement>> list_functions(std::string_view ns, std::string_view db);
  Result<SharedDefs<sql::DefineParamStatement>> list_params(std::string_view ns, std::string_view db);
  Result<SharedDefs<sql::DefineModelStatement>> list_models(std::string_view ns, std::string_view db);
  Result<SharedDefs<sql::DefineScopeStatement>> list_scopes(std::string_view ns, std::string_view db);
  Result<SharedDefs<sql::DefineTokenStatement>> list_scope_tokens(std::string_view ns, std::string_view db,
                                                                  std::string_view sc);
  Result<SharedDefs<sql::DefineTableStatement>> list_tables(std::string_view ns, std::string_view db);
  Result<SharedDefs<sql::DefineEventStatement>> list_table_events(std::string_view ns, std::string_view db,
                                                                  std::string_view tb);
  Result<SharedDefs<sql::DefineFieldStatement>> list_table_fields(std::string_view ns, std::string_view db,
                                                                  std::string_view tb);
  Result<SharedDefs<sql::DefineIndexStatement>> list_table_indexes(std::string_view ns, std::string_view db,
                                                                   std::string_view tb);
  // The table views fed by tb.
  Result<SharedDefs<sql::DefineTableStatement>> list_foreign_tables(std::string_view ns, std::string_view db,
                                                                    std::string_view tb);
  Result<SharedDefs<sql::LiveStatement>> list_table_live_queries(std::string_view ns, std::string_view db,
                                                                 std::string_view tb);

  // ---- Plain lookups (kvs/lookups.cpp) ----
  // One point read, a fresh value the caller owns, the cache neither read nor filled. Absent: the
  // kind's not-found error naming what is missing. Bytes that do not decode: Revision.
  Result<sql::DefineUserStatement> get_root_user_def(std::string_view user);
  Result<sql::DefineUserStatement> get_namespace_user_def(std::string_view ns, std::string_view user);
  Result<sql::DefineUserStatement> get_database_user_def(std::string_view ns, std::string_view db,
                                                         std::string_view user);
  Result<sql::DefineScopeStatement> get_scope_def(std::string_view ns, std::string_view db, std::string_view sc);
  Result<sql::DefineTableStatement> get_table_def(std::string_view ns, std::string_view db, std::string_view tb);
  Result<sql::DefineNamespaceStatement> get_namespace_def(std::string_view ns);
  Result<sql::DefineDatabaseStatement> get_database_def(std::string_view ns, std::string_view db);
  Result<sql::DefineAnalyzerStatement> get_analyzer_def(std::string_view ns, std::string_view db,
                                                        std::string_view az);

  // ---- Created on demand (kvs/ensures.cpp) ----
  // The stored definition; when it is missing and `strict` is off, a fresh one carrying only its
  // name (a table also NONE for all four permissions; no id) is written with put_new and returned.
  // Strict and missing: the not-found error, nothing written. Each level creates only itself.
  // The cache is left alone.
  Result<sql::DefineNamespaceStatement> ensure_namespace(std::string_view ns, bool strict);
  Result<sql::DefineDatabaseStatement> ensure_database(std::string_view ns, std::string_view db, bool strict);
  Result<sql::DefineTableStatement> ensure_table(std::string_view ns, std::string_view db, std::string_view tb,
                                                 bool strict);

  // ---- Cached lookups (kvs/cached_lookups.cpp) ----
  // Through the definition cache, under the definition's own key: a hit answers the shared record
  // without reading the store (also once the transaction has ended); a miss reads, decodes and
  // caches it. Absent definitions are not cached.
  Result<SharedDef<sql::DefineNamespaceStatement>> get_cached_namespace_def(std::string_view ns);
  Result<SharedDef<sql::DefineDatabaseStatement>> get_cached_database_def(std::string_view ns, std::string_view db);
  Result<SharedDef<sql::DefineTableStatement>> get_cached_table_def(std::string_view ns, std::string_view db,
                                                                    std::string_view tb);
  Result<SharedDef<sql::DefineIndexStatement>> get_cached_index_def(std::string_view ns, std::string_view db,
                                                                    std::string_view tb, std::string_view ix);
  // A stored parameter; absent: PaNotFound.
  Result<SharedDef<sql::DefineParamStatement>> get_param_cached(std::string_view ns, std::string_view db,
                                                                std::string_view name);
  // As the ensure operations above, looking up through the cache; a created definition is
  // returned in a new handle and not cached (the next cached lookup reads it back).
  Result<SharedDef<sql::DefineNamespaceStatement>> ensure_cached_namespace(std::string_view ns, bool strict);
  Result<SharedDef<sql::DefineDatabaseStatement>> ensure_cached_database(std::string_view ns, std::string_view db,
                                                                         bool strict);
  Result<SharedDef<sql::DefineTableStatement>> ensure_cached_table(std::string_view ns, std::string_view db,
                                                                   std::string_view tb, bool strict);
  // In strict mode, that the namespace, the database and the table are defined (the first
  // not-found error, namespace first); otherwise success at once, nothing read.
  Result<void> check_target_defined(std::string_view ns, std::string_view db, std::string_view tb, bool strict);

 private:
  struct Impl;
  explicit Transaction(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;  // null only in a moved-from transaction, which counts as ended
};

}  // namespace tolvane::kvs
