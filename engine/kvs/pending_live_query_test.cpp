/*
 * Checks the queue of live queries a transaction carries, against a real store in a temporary
 * directory: entries come out in the order they went in, taking empties the queue, and finishing
 * the transaction closes it to additions but not to taking.
 */
#include "engine/kvs/pending_live_query.h"

#include <gtest/gtest.h>

#include "engine/kvs/rocksdb/db.h"
#include "engine/kvs/transaction.h"
#include "testing/temp_dir.h"

namespace tolvane::kvs {
namespace engine_kvs_pending_live_query_test {

// Equal n gives equal values, so a test can compare a taken entry with a freshly built one.
PendingLiveQuery registration(std::uint8_t n) {
  sql::LiveStatement live;
  live.id = sql::Uuid{{n}};
  return PendingLiveQuery{"app", "main", live, live.id};
}

TEST(PendingLiveQueries, QueuedInOrderAndTakenWithoutWaiting) {
  test::TempDir dir;
  auto db = rocksdb::Db::open(dir.sub("db")).value();
  Transaction tx = Transaction::begin(db, true).value();
  EXPECT_TRUE(tx.take_pending_live_queries().empty());
  ASSERT_TRUE(tx.add_pending_live_query(registration(1)).has_value());
  ASSERT_TRUE(tx.add_pending_live_query(registration(2)).has_value());
  const auto taken = tx.take_pending_live_queries();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0], registration(1));
  EXPECT_EQ(taken[1], registration(2));
  EXPECT_TRUE(tx.take_pending_live_queries().empty()) << "taken once";
  ASSERT_TRUE(tx.add_pending_live_query(registration(3)).has_value()) << "the queue stays usable";
  ASSERT_TRUE(tx.cancel().has_value());
  // The cancel leaves registration 3 queued, so it can still be taken from the finished
  // transaction.
  EXPECT_EQ(tx.take_pending_live_queries().size(), 1u);
  const auto refused = tx.add_pending_live_query(registration(4));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), EngineErrorKind::TxFinished);
}

}  // namespace engine_kvs_pending_live_query_test
}  // namespace tolvane::kvs
