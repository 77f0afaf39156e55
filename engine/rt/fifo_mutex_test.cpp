#include "engine/rt/fifo_mutex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "testing/eventually.h"

namespace tolvane::rt {
namespace engine_rt_fifo_mutex_test {

using namespace std::chrono_literals;

TEST(FifoMutex, HandsTheLockOverInArrivalOrder) {
  FifoMutex m;
  auto held = m.lock();
  std::mutex order_mu;
  std::vector<int> order;
  std::vector<std::thread> threads;
  for (int i = 1; i <= 4; ++i) {
    threads.emplace_back([&, i] {
      auto g = m.lock();
      std::lock_guard og(order_mu);
      order.push_back(i);
    });
    test::eventually([&] { return m.waiters() == static_cast<std::size_t>(i); });
  }
  // A later arrival does not overtake the queue.
  EXPECT_FALSE(m.try_lock().has_value());
  held.unlock();
  for (auto& t : threads) t.join();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_FALSE(m.is_locked());
}

TEST(FifoMutex, CancelledWaiterDoesNotStrandTheNext) {
  FifoMutex m;
  auto held = m.lock();
  Cancellation c = Cancellation::create();
  Status b_result = Status::Ok;
  bool c_got_it = false;
  std::thread b([&] {
    auto g = m.lock(c);
    b_result = g ? Status::Ok : g.error();
  });
  test::eventually([&] { return m.waiters() == 1; });
  std::thread next([&] {
    auto g = m.lock();
    c_got_it = g.owns_lock();
  });
  test::eventually([&] { return m.waiters() == 2; });

  c.cancel();
  b.join();
  EXPECT_EQ(b_result, Status::Cancelled);
  EXPECT_EQ(m.waiters(), 1u);  // the withdrawn waiter left the queue as if it had never queued
  held.unlock();
  next.join();
  EXPECT_TRUE(c_got_it);
  EXPECT_FALSE(m.is_locked());
}

TEST(FifoMutex, WaiterHandedTheLockAsItIsCancelledPassesItOn) {
  // Release and cancel race; whichever wins, the waiter behind must get the lock.
  for (int round = 0; round < 200; ++round) {
    FifoMutex m;
    auto held = m.lock();
    Cancellation c = Cancellation::create();
    std::thread b([&] { auto g = m.lock(c); });  // holds briefly if it was handed the lock
    test::eventually([&] { return m.waiters() == 1; });
    bool next_got_it = false;
    std::thread next([&] { next_got_it = m.lock().owns_lock(); });
    test::eventually([&] { return m.waiters() == 2; });
    std::thread canceller([&] { c.cancel(); });
    held.unlock();
    canceller.join();
    b.join();
    next.join();
    ASSERT_TRUE(next_got_it) << "round " << round;
    ASSERT_FALSE(m.is_locked()) << "round " << round;
  }
}

TEST(FifoMutex, GuardIsGivenBackWhenAnExceptionUnwindsThroughIt) {
  FifoMutex m;
  auto held = m.lock();
  bool next_got_it = false;
  std::thread next([&] { next_got_it = m.lock().owns_lock(); });
  test::eventually([&] { return m.waiters() == 1; });
  try {
    auto moved = std::move(held);
    throw std::runtime_error("statement failed");
  } catch (const std::runtime_error&) {
  }
  next.join();
  EXPECT_TRUE(next_got_it);
  EXPECT_FALSE(m.is_locked());
}

TEST(FifoMutex, DoneCancellationWithdrawsOnlyAWait) {
  FifoMutex m;
  Cancellation expired = Cancellation::create();
  expired.set_deadline(SteadyClock::now() - 1s);
  {
    auto g = m.lock(expired);  // free: completes at once
    ASSERT_TRUE(g.has_value());
    auto w = m.lock(expired);  // held: would wait
    ASSERT_FALSE(w.has_value());
    EXPECT_EQ(w.error(), Status::TimedOut);
    EXPECT_EQ(m.waiters(), 0u);
  }
  EXPECT_FALSE(m.is_locked());
}

TEST(FifoMutex, ExcludesUnderContention) {
  FifoMutex m;
  int counter = 0;  // plain int: only ever touched under the lock
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        auto g = m.lock();
        ++counter;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 4000);
}

// Whatever way the last holder leaves it (alone, after handing it over, after its waiters
// withdrew), the lock ends free: the next taker gets it at once, and a release of that one leaves
// it free again. Each case queues waiters behind a holder, withdraws some, then releases.
TEST(FifoMutex, EndsFreeWhicheverWayItWasLastGivenBack) {
  struct Case {
    const char* name;
    int waiters;
    std::vector<int> withdrawn;  // the waiters (from 0, in arrival order) whose wait is withdrawn
  };
  const std::vector<Case> cases = {
      {"never wanted by another", 0, {}},
      {"handed to one waiter", 1, {}},
      {"handed along three waiters", 3, {}},
      {"its one waiter withdrew", 1, {0}},
      {"every waiter withdrew", 3, {0, 1, 2}},
      {"the first waiter withdrew", 3, {0}},
      {"the last waiter withdrew", 3, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FifoMutex m;
    auto held = m.lock();
    EXPECT_TRUE(m.is_locked());
    EXPECT_FALSE(m.try_lock().has_value());
    std::vector<Cancellation> stops;
    for (int i = 0; i < c.waiters; ++i) stops.push_back(Cancellation::create());
    std::mutex order_mu;
    std::vector<int> order;
    std::vector<std::thread> threads;
    for (int i = 0; i < c.waiters; ++i) {
      threads.emplace_back([&, i] {
        auto g = m.lock(stops[static_cast<std::size_t>(i)]);
        if (!g) return;
        std::lock_guard og(order_mu);
        order.push_back(i);
      });
      test::eventually([&] { return m.waiters() == static_cast<std::size_t>(i + 1); });
    }
    for (const int i : c.withdrawn) stops[static_cast<std::size_t>(i)].cancel();
    test::eventually([&] { return m.waiters() == static_cast<std::size_t>(c.waiters) - c.withdrawn.size(); });
    EXPECT_TRUE(m.is_locked());
    held.unlock();
    for (auto& t : threads) t.join();
    std::vector<int> expected;
    for (int i = 0; i < c.waiters; ++i) {
      if (std::find(c.withdrawn.begin(), c.withdrawn.end(), i) == c.withdrawn.end()) expected.push_back(i);
    }
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(m.is_locked());
    EXPECT_EQ(m.waiters(), 0u);
    auto again = m.try_lock();
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(m.is_locked());
    again->unlock();
    EXPECT_FALSE(m.is_locked());
  }
}

// Takers by try_lock and by lock side by side: each holds the lock alone, and it ends free.
TEST(FifoMutex, ExcludesTryLockAndLockTakersSideBySide) {
  FifoMutex m;
  int counter = 0;  // plain int: only ever touched under the lock
  std::atomic<int> tried{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        if (t % 2 == 0) {
          auto g = m.lock();
          ++counter;
        } else if (auto g = m.try_lock()) {
          ++counter;
          ++tried;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 4000 + tried.load());
  EXPECT_FALSE(m.is_locked());
  EXPECT_EQ(m.waiters(), 0u);
}

}  // namespace engine_rt_fifo_mutex_test
}  // namespace tolvane::rt
