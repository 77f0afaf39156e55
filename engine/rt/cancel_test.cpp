/*
 * Exercises the cancellation chain first through plain calls on handles, then with a second thread
 * blocked in a CancelWait. The plain tests use deadlines an hour ahead or a second in the past, so
 * their outcome does not hang on timing. The threaded tests wait until the other thread reports
 * that it is parked, act on the chain, join, and only then read the result.
 */
#include "engine/rt/cancel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "testing/eventually.h"

namespace tolvane::rt {
namespace engine_rt_cancel_test {

using namespace std::chrono_literals;

TEST(Cancellation, InertHandleIsNeverDoneAndIgnoresCancel) {
  Cancellation inert;
  inert.cancel();
  inert.set_deadline(SteadyClock::now() - 1s);
  EXPECT_TRUE(inert.is_inert());
  EXPECT_EQ(inert.check(), Status::Ok);
  EXPECT_FALSE(inert.deadline().has_value());
  // Its child is a fresh root that works normally.
  Cancellation c = inert.child();
  c.cancel();
  EXPECT_EQ(c.check(), Status::Cancelled);
}

TEST(Cancellation, ChildSeesItsParentButNeverTheOtherWay) {
  Cancellation root = Cancellation::create();
  Cancellation child = root.child();
  Cancellation grandchild = child.child();
  Cancellation sibling = root.child();

  child.cancel();
  EXPECT_EQ(grandchild.check(), Status::Cancelled);
  EXPECT_EQ(child.check(), Status::Cancelled);
  EXPECT_EQ(root.check(), Status::Ok);
  EXPECT_EQ(sibling.check(), Status::Ok);

  root.cancel();
  EXPECT_EQ(sibling.check(), Status::Cancelled);
  // The copy shares its level with sibling, so it reaches the root's flag through the same parent.
  EXPECT_TRUE(Cancellation(sibling).is_cancelled());  // copies name the same level
}

TEST(Cancellation, EarliestDeadlineOfTheChainCountsAndEarlierOneStays) {
  const TimePoint t0 = SteadyClock::now() + 1h;
  Cancellation root = Cancellation::create();
  root.set_deadline(t0 + 10s);
  Cancellation child = root.child();
  EXPECT_EQ(child.deadline(), t0 + 10s);
  child.set_deadline(t0 + 20s);
  // The child's own level now holds t0 + 20s, but deadline() takes the minimum over the chain, so
  // the root's t0 + 10s still counts.
  EXPECT_EQ(child.deadline(), t0 + 10s);
  child.set_deadline(t0);
  child.set_deadline(t0 + 5s);  // a later one does not replace it
  EXPECT_EQ(child.deadline(), t0);
  // The walk goes only upwards, so the child's earlier deadline does not show at the root.
  EXPECT_EQ(root.deadline(), t0 + 10s);
  EXPECT_EQ(child.check(), Status::Ok);
}

TEST(Cancellation, CheckWalksUpTestingDeadlineThenFlagAtEachLevel) {
  struct Case {
    const char* name;
    bool child_deadline_passed, child_flag, parent_deadline_passed, parent_flag;
    Status want;
  };
  // A level is finished before its parent is looked at. With the child's flag set and the parent's
  // deadline passed, the walk stops at the child and gives Cancelled; with both set on the child,
  // the deadline is tested first and gives TimedOut.
  const Case cases[] = {
      {"nothing set", false, false, false, false, Status::Ok},
      {"own flag", false, true, false, false, Status::Cancelled},
      {"own deadline", true, false, false, false, Status::TimedOut},
      {"own deadline before own flag", true, true, false, false, Status::TimedOut},
      {"own flag before parent deadline", false, true, true, false, Status::Cancelled},
      {"own deadline before parent flag", true, false, false, true, Status::TimedOut},
      {"parent flag", false, false, false, true, Status::Cancelled},
      {"parent deadline", false, false, true, false, Status::TimedOut},
  };
  const TimePoint past = SteadyClock::now() - 1s;
  for (const Case& c : cases) {
    Cancellation parent = Cancellation::create();
    Cancellation child = parent.child();
    if (c.child_deadline_passed) child.set_deadline(past);
    if (c.child_flag) child.cancel();
    if (c.parent_deadline_passed) parent.set_deadline(past);
    if (c.parent_flag) parent.cancel();
    EXPECT_EQ(child.check(), c.want) << c.name;
    EXPECT_EQ(child.is_done(), c.want != Status::Ok) << c.name;
    EXPECT_EQ(child.is_timed_out(), c.want == Status::TimedOut) << c.name;
  }
}

// A waiter parked on its own condition variable through a CancelWait.
struct Parked {
  std::mutex m;
  std::condition_variable cv;
  Status result = Status::Ok;
  bool parked = false;

  void park(const Cancellation& c) {
    // Must be declared before the lock so that it is destroyed after the unlock: a notifier holds
    // the level's list lock while it takes m, and the destructor needs that list lock, so
    // destroying it with m held could deadlock.
    CancelWait wake(c, m, cv);
    std::unique_lock lk(m);
    // Set under m, which is next released inside wait() or when park() ends, so whoever reads true
    // under m knows that the first check is over.
    parked = true;
    while ((result = c.check()) == Status::Ok) wake.wait(lk);
  }
  bool is_parked() {
    std::lock_guard g(m);
    return parked;
  }
};

TEST(Cancellation, CancellingAnAncestorWakesAWaitBelowIt) {
  Cancellation root = Cancellation::create();
  // The wait registers on all three levels, which is how a cancel at the root finds it.
  Cancellation leaf = root.child().child();
  Parked p;
  std::thread t([&] { p.park(leaf); });
  test::eventually([&] { return p.is_parked(); });
  root.cancel();
  t.join();
  EXPECT_EQ(p.result, Status::Cancelled);
}

TEST(Cancellation, DeadlineSetWhileWaitingIsObserved) {
  Cancellation c = Cancellation::create();
  Parked p;
  std::thread t([&] { p.park(c); });
  test::eventually([&] { return p.is_parked(); });
  const TimePoint at = SteadyClock::now() + 10ms;
  // The thread began waiting with no deadline and so without a time limit. The notification from
  // set_deadline makes it loop, and its next wait() reads the new deadline and ends by itself when
  // that passes.
  c.set_deadline(at);
  t.join();
  EXPECT_EQ(p.result, Status::TimedOut);
  // TimedOut needs a clock reading at or past the deadline, so the time after the join cannot be
  // earlier.
  EXPECT_GE(SteadyClock::now(), at);
}

}  // namespace engine_rt_cancel_test
}  // namespace tolvane::rt
