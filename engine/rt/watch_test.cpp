/*
 * Exercises the watch channel through its public ends: what counts as seen, how a waiting receiver
 * wakes, and what each side learns when the other goes or the wait is cancelled. Two tests block a
 * second thread in changed() and join it before reading its results.
 */
#include "engine/rt/watch.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "testing/eventually.h"

namespace tolvane::rt {
namespace engine_rt_watch_test {

TEST(Watch, InitialValueCountsAsSeen) {
  auto [tx, rx] = Watch<std::string>::make("connected");
  EXPECT_EQ(rx.borrow(), "connected");
  EXPECT_EQ(rx.has_changed(), false);
  EXPECT_EQ(tx.borrow(), "connected");
}

TEST(Watch, SendWakesAWaitingReceiverWithTheNewValue) {
  auto [tx, rx] = Watch<std::string>::make("connected");
  // Starts as a value the test does not expect, so Ok can only come from changed().
  Status st = Status::Closed;
  std::string got;
  std::thread t([&] {
    st = rx.changed();
    got = rx.borrow();
  });
  // The result is the same if the send comes before the wait: version 1 stays unseen until
  // changed() takes it.
  test::settle();
  ASSERT_TRUE(tx.send("database selected"));
  t.join();
  EXPECT_EQ(st, Status::Ok);
  EXPECT_EQ(got, "database selected");
  EXPECT_EQ(rx.has_changed(), false);
}

TEST(Watch, CopiedReceiverKeepsWhatItsOriginalHasSeen) {
  auto [tx, rx] = Watch<int>::make(0);
  ASSERT_TRUE(tx.send(1));
  // The copy takes seen version 0 while the channel is at 1, so each receiver has the change to
  // see for itself.
  WatchReceiver<int> copy = rx;
  EXPECT_EQ(copy.has_changed(), true);
  EXPECT_EQ(copy.borrow_and_update(), 1);
  EXPECT_EQ(copy.has_changed(), false);
  EXPECT_EQ(rx.has_changed(), true);
}

TEST(Watch, SendWithoutReceiversHandsTheValueBack) {
  auto [tx, rx] = Watch<int>::make(0);
  // Assigning an empty receiver releases the only one, taking the receiver count from 1 to 0.
  rx = WatchReceiver<int>();
  EXPECT_TRUE(tx.is_closed());
  EXPECT_EQ(tx.send(5), std::unexpected(5));
  EXPECT_EQ(tx.borrow(), 0);
}

TEST(Watch, SenderGoneReceiverSeesTheLastChangeThenClosed) {
  auto [tx, rx] = Watch<int>::make(0);
  ASSERT_TRUE(tx.send(5));
  tx = WatchSender<int>();
  // changed() compares versions before it looks at the sender, so the unseen 5 is reported ahead
  // of Closed.
  EXPECT_EQ(rx.changed(), Status::Ok);
  EXPECT_EQ(rx.borrow(), 5);
  EXPECT_EQ(rx.changed(), Status::Closed);
  EXPECT_EQ(rx.has_changed(), std::unexpected(Status::Closed));
}

TEST(Watch, WithdrawnWaitForAChangeReturnsCancelled) {
  auto [tx, rx] = Watch<int>::make(0);
  Cancellation c = Cancellation::create();
  Status st = Status::Ok;
  std::thread t([&] { st = rx.changed(c); });
  test::settle();
  c.cancel();
  t.join();
  EXPECT_EQ(st, Status::Cancelled);
  ASSERT_TRUE(tx.send(1));  // the change is still there for the next wait
  // The flag is still set, but an unseen version is checked before cancellation, so the wait
  // answers Ok.
  EXPECT_EQ(rx.changed(c), Status::Ok);
}

}  // namespace engine_rt_watch_test
}  // namespace tolvane::rt
