/*
 * Exercises the shared lock against a real store in a temporary directory: waits that are
 * withdrawn, views that queue on their transaction's lock, and the release by the last holder.
 * Most refused waits run on the test's own thread with a token already cancelled or past its
 * deadline, so they return instead of blocking; one test queues further threads.
 */
#include "engine/kvs/shared_transaction.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/kvs/rocksdb/db.h"
#include "engine/util/log.h"
#include "testing/eventually.h"
#include "testing/temp_dir.h"

namespace tolvane::kvs {
namespace engine_kvs_shared_transaction_test {

Key b(std::string_view s) { return Key(s.begin(), s.end()); }

class SharedTxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = rocksdb::Db::open(dir_.sub("db")).value();
    shared_ = Transaction::enclose(Transaction::begin(db_, true).value());
  }
  void TearDown() override {
    // The condition's temporary guard is gone before the body locks again; one guard kept across
    // both would make this thread wait for itself. Cancelling here spares tests that leave the
    // transaction open the warning for a dropped one.
    if (!shared_->lock()->is_done()) {
      ASSERT_TRUE(shared_->lock()->cancel().has_value());
    }
  }
  // Members are destroyed in reverse: the transaction, then the store, then the directory its
  // files are in.
  test::TempDir dir_;
  std::shared_ptr<rocksdb::Db> db_;
  std::shared_ptr<SharedTransaction> shared_;
};

TEST_F(SharedTxTest, AWithdrawnWaitLeavesTheQueueAndTheLockUsable) {
  auto held = shared_->lock();
  const rt::Cancellation cancelled = rt::Cancellation::create();
  cancelled.cancel();
  const auto refused = shared_->lock(cancelled);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), EngineErrorKind::QueryCancelled);
  EXPECT_EQ(shared_->waiters(), 0u);

  const rt::Cancellation late = rt::Cancellation::create();
  // A deadline of now has passed by the time the wait starts, so this is a timeout, not a
  // cancellation.
  late.set_deadline(rt::SteadyClock::now());
  EXPECT_EQ(shared_->lock(late).error().kind(), EngineErrorKind::QueryTimedout);

  held.unlock();
  auto again = shared_->lock();
  EXPECT_TRUE(again->set(b("k"), b("v")).has_value());
}

// A read-only view takes its transaction's lock, so it never reads while another user of the
// transaction is inside an operation; it reads that user's writes and writes nothing.
TEST_F(SharedTxTest, AReadOnlyViewTakesItsTransactionsLock) {
  ASSERT_TRUE(shared_->lock()->set(b("k"), b("v")).has_value());
  const std::shared_ptr<SharedTransaction> view = shared_->read_only_view().value();
  const rt::Cancellation cancelled = rt::Cancellation::create();
  cancelled.cancel();
  {
    auto held = shared_->lock();
    const auto refused = view->lock(cancelled);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), EngineErrorKind::QueryCancelled);
  }
  // The same cancelled token gets a free lock: cancellation only ends a wait.
  auto seen = view->lock(cancelled);
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ((*seen)->get(b("k")).value(), std::optional<Val>(b("v")));
  EXPECT_EQ((*seen)->set(b("k"), b("w")).error().kind(), EngineErrorKind::TxReadonly);
  EXPECT_FALSE((*seen)->is_writable());
  // While the view holds the lock, the transaction's other users wait for it.
  EXPECT_EQ(shared_->lock(cancelled).error().kind(), EngineErrorKind::QueryCancelled);
}

TEST_F(SharedTxTest, AWaiterCancelledWhileQueuedGetsQueryCancelledAndOthersGoOn) {
  auto held = shared_->lock();
  const rt::Cancellation stop = rt::Cancellation::create();
  // A Guard cannot be default-constructed, so an error stands here until the waiter assigns its
  // result.
  Result<SharedTransaction::Guard> withdrawn = fail(err::Ignore{});
  bool second_ran = false;
  std::thread waiter([&] { withdrawn = shared_->lock(stop); });
  std::thread second([&] {
    auto g = shared_->lock();
    second_ran = g->set(b("second"), b("v")).has_value();
  });
  // Both threads must be queued before the cancel, or the count of 1 below would prove nothing
  // about the one left behind.
  test::eventually([&] { return shared_->waiters() == 2; });
  stop.cancel();
  waiter.join();
  ASSERT_FALSE(withdrawn.has_value());
  EXPECT_EQ(withdrawn.error().kind(), EngineErrorKind::QueryCancelled);
  EXPECT_EQ(shared_->waiters(), 1u);
  ASSERT_TRUE(held->set(b("first"), b("v")).has_value());
  held.unlock();  // hands over to the remaining waiter
  second.join();
  EXPECT_TRUE(second_ran);
  auto g = shared_->lock();
  EXPECT_TRUE(g->get(b("first")).value().has_value());
  EXPECT_TRUE(g->get(b("second")).value().has_value());
}

TEST(SharedTx, TheLastHolderReleasesTheTransactionWithItsDropCheck) {
  test::TempDir dir;
  auto db = rocksdb::Db::open(dir.sub("db")).value();
  log::CapturingSink sink;
  auto shared = Transaction::enclose(Transaction::begin(db, true).value());
  auto other = shared;
  ASSERT_TRUE(shared->lock()->set(b("k"), b("v")).has_value());
  shared.reset();
  EXPECT_TRUE(sink.events().empty());  // still held
  other.reset();
  ASSERT_EQ(sink.events().size(), 1u);
  EXPECT_EQ(sink.events()[0].message, "A transaction was dropped without being committed or cancelled");
  // The write was never committed, so a new transaction does not find it.
  EXPECT_FALSE(Transaction::begin(db, false).value().get(b("k")).value().has_value());
}

}  // namespace engine_kvs_shared_transaction_test
}  // namespace tolvane::kvs
