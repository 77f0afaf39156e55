// Forward declarations of the store's types, for headers of the layers above that only hold or
// pass them (a transaction by reference, a registration in a list).
#pragma once

namespace tolvane::kvs {

namespace rocksdb {
// The open store (engine/kvs/rocksdb/db.h).
class Db;
}  // namespace rocksdb

// One store transaction (engine/kvs/transaction.h).
class Transaction;
// A transaction shared by the computes of one statement, used under its lock
// (engine/kvs/shared_transaction.h).
class SharedTransaction;
// The per-transaction cache of definitions (engine/kvs/cache.h).
class DefinitionCache;
class SharedDefinitionCache;
// A live query registered by a statement, waiting for its transaction to commit.
struct PendingLiveQuery;
class ChangeFeedBuffer;
class WriteWatch;
class HeldWrites;

}  // namespace tolvane::kvs
