// The maintenance loop with short periods on the real clock. Nothing here asserts how long
// anything took; waits only ever wait for something that must happen.
#include "client/maintenance_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "engine/rt/task.h"
#include "engine/util/log.h"
#include "testing/eventually.h"

namespace tolvane::client {
namespace {

using namespace std::chrono_literals;

struct Loop {
  explicit Loop(std::chrono::nanoseconds period, MaintenanceStep step = {}) {
    auto channel = rt::Channel<Shutdown>::bounded(1);
    shutdown = std::move(channel.sender);
    if (!step) step = [this]() -> Result<void> { return count_step(); };
    task = rt::spawn([period, rx = std::move(channel.receiver), step = std::move(step)]() mutable {
      run_maintenance_loop(period, std::move(rx), "Node agent tick: ", step);
    });
  }
  Result<void> count_step() {
    if (steps.load() == 0) first_step_at = rt::SteadyClock::now();  // before the count shows it
    steps.fetch_add(1);
    return {};
  }

  const rt::TimePoint started = rt::SteadyClock::now();
  std::atomic<int> steps{0};
  rt::TimePoint first_step_at;
  ShutdownSender shutdown;
  rt::Task task;
};

TEST(MaintenanceLoop, NothingRunsBeforeTheFirstPeriodHasPassed) {
  Loop loop(1h);
  ASSERT_TRUE(loop.shutdown.try_send(Shutdown{}).has_value());
  ASSERT_TRUE(loop.task.join().has_value());
  EXPECT_EQ(loop.steps.load(), 0) << "the ticker's immediate first tick is not a step";
}

TEST(MaintenanceLoop, TheFirstStepComesOnePeriodAfterTheStart) {
  Loop loop(50ms);
  test::eventually([&] { return loop.steps.load() >= 1; });
  EXPECT_GE(loop.first_step_at, loop.started + 50ms);
  ASSERT_TRUE(loop.shutdown.try_send(Shutdown{}).has_value());
  ASSERT_TRUE(loop.task.join().has_value());
}

TEST(MaintenanceLoop, AShutdownMessageEndsTheLoopAndTheJoinCompletes) {
  log::CapturingSink sink;
  Loop loop(5ms);
  test::eventually([&] { return loop.steps.load() >= 2; });
  ASSERT_TRUE(loop.shutdown.try_send(Shutdown{}).has_value());
  ASSERT_TRUE(loop.task.join().has_value());
  const int after = loop.steps.load();
  EXPECT_GE(after, 2);
  // Each step was announced at trace level with the task's label.
  int announced = 0;
  for (const auto& e : sink.events()) {
    if (e.level == log::Level::Trace && e.message.starts_with("Node agent tick: ")) ++announced;
  }
  EXPECT_EQ(announced, after);
  // The receiver went with the task: a second message has nowhere to go.
  auto again = loop.shutdown.try_send(Shutdown{});
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().status, rt::Status::Closed);
}

TEST(MaintenanceLoop, AReleasedSenderWithoutAMessageKeepsItTicking) {
  std::atomic<int> steps{0};
  // The loop can then only end by a failing step: the third one.
  Loop loop(5ms, [&]() -> Result<void> {
    if (steps.fetch_add(1) == 2) return fail(err::Internal{"enough"});
    return {};
  });
  loop.shutdown = ShutdownSender();
  ASSERT_TRUE(loop.task.join().has_value());
  EXPECT_EQ(steps.load(), 3);
}

TEST(MaintenanceLoop, AFailedStepIsLoggedAndEndsTheLoop) {
  log::CapturingSink sink;
  std::atomic<int> steps{0};
  Loop loop(5ms, [&]() -> Result<void> {
    ++steps;
    return fail(err::Internal{"broken"});
  });
  ASSERT_TRUE(loop.task.join().has_value()) << "the task itself ends normally";
  EXPECT_EQ(steps.load(), 1);
  EXPECT_TRUE(sink.contains(log::Level::Error, "Error running node agent tick: Internal database error: broken"));
}

TEST(MaintenanceLoop, AShutdownDuringAStepIsTakenAfterIt) {
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> steps{0};
  Loop loop(5ms, [&]() -> Result<void> {
    if (steps.fetch_add(1) == 0) {
      std::unique_lock lk(mu);
      cv.wait(lk, [&] { return release; });
    }
    return {};
  });
  test::eventually([&] { return steps.load() == 1; });
  ASSERT_TRUE(loop.shutdown.try_send(Shutdown{}).has_value());
  {
    std::lock_guard g(mu);
    release = true;
  }
  cv.notify_all();
  ASSERT_TRUE(loop.task.join().has_value());
  EXPECT_LE(steps.load(), 2) << "at most one more step before the stop is taken";
}

}  // namespace
}  // namespace tolvane::client
