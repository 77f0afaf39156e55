// Transactions straight on an open store, for tests and benchmarks that run an executor without a
// datastore: nothing watches live queries. Header only, so the benchmarks take it without the test
// fixtures' library.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "engine/dbs/executor.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/kvs/transaction.h"

namespace tolvane::test {

class StoreSource final : public dbs::TransactionSource {
 public:
  explicit StoreSource(std::shared_ptr<kvs::rocksdb::Db> db) : db_(std::move(db)) {}
  Result<kvs::Transaction> transaction(bool write) override { return kvs::Transaction::begin(db_, write); }
  void track_live_queries(std::vector<kvs::PendingLiveQuery>) override {}

 private:
  std::shared_ptr<kvs::rocksdb::Db> db_;
};

}  // namespace tolvane::test
