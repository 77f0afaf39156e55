#include "engine/rt/fifo_mutex.h"

#include <gtest/gtest.h>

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

}  // namespace engine_rt_fifo_mutex_test
}  // namespace tolvane::rt
