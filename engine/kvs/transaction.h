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
#include "engine/kvs/kv.h"

namespace tolvane::kvs {

namespace speedb {
class Db;
}
class SharedTransaction;

class Transaction {
 public:
  static constexpr std::uint32_t kNoLimit = std::numeric_limits<std::uint32_t>::max();

  // Begins a transaction on the open store; `write` asks for a writable one. The store only
  // offers optimistic transactions, so `lock` is not passed on.
  static Result<Transaction> begin(std::shared_ptr<speedb::Db> store, bool write,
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

  // Ends the transaction, whether or not the store's call succeeds. Commit of a read-only
  // transaction is TxReadonly and leaves it open.
  Result<void> commit();
  Result<void> cancel();

 private:
  struct Impl;
  explicit Transaction(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;  // null only in a moved-from transaction, which counts as ended
};

}  // namespace tolvane::kvs
