// The maintenance loop with short periods on the real clock. Nothing here asserts how long
// anything took; waits only ever wait for something that must happen.
#include "client/maintenance_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "client/tick_trace.h"
#include "engine/rt/task.h"
#include "engine/util/log.h"
#include "testing/eventually.h"
#include "testing/manual_interval_clock.h"

namespace tolvane::client {
namespace client_maintenance_loop_test {

using namespace std::chrono_literals;
// The engine's fail(), not the client's (client/error.h), which a neighbour in a batch may bring in.
using tolvane::fail;

struct Loop {
  explicit Loop(std::chrono::nanoseconds period, MaintenanceStep step = {}) {
    auto channel = rt::Channel<Shutdown>::bounded(1);
    shutdown = std::move(channel.sender);
    if (!step) step = [this]() -> Result<void> { return count_step(); };
    task = rt::spawn([period, rx = std::move(channel.receiver), step = std::move(step)]() mutable {
      run_maintenance_loop(period, std::move(rx), trace_node_agent_tick, step);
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

// The loop on a manual clock, on the test's own thread: when each step starts, by the clock.
struct ManualLoop {
  struct Step {
    std::chrono::nanoseconds takes{0};  // how far the clock moves during the step
    bool fails = false;
    bool sends_shutdown = false;
  };

  // Runs the loop; step i (from 0) does steps[i]; a step past the table sends the shutdown.
  void run(std::vector<Step> steps, AfterFailedStep after_failure = AfterFailedStep::End) {
    auto channel = rt::Channel<Shutdown>::bounded(1);
    ShutdownSender sender = std::move(channel.sender);
    run_maintenance_loop(
        1s, std::move(channel.receiver), trace_node_agent_tick,
        [&]() -> Result<void> {
          const std::size_t i = starts.size();
          starts.push_back(clock.elapsed());
          if (i >= steps.size()) {
            (void)sender.try_send(Shutdown{});
            return {};
          }
          clock.advance(steps[i].takes);
          if (steps[i].sends_shutdown) (void)sender.try_send(Shutdown{});
          if (steps[i].fails) return fail(err::Internal{"broken"});
          return {};
        },
        after_failure, clock);
  }

  test::ManualIntervalClock clock;
  std::vector<std::chrono::nanoseconds> starts;  // since the loop began
};

TEST(MaintenanceLoopTiming, StepsStartAtTheTimesTheirTicksAllow) {
  using Step = ManualLoop::Step;
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::chrono::nanoseconds> starts;
  };
  const Case cases[] = {
      {"short steps: one period after the start, then on every whole period",
       {{10ms}, {10ms}, {10ms}},
       {1s, 2s, 3s, 4s}},
      {"a step of 2.5 periods: the next at once, the one after it a period later",
       {{2500ms}, {}, {}},
       {1s, 3500ms, 4500ms, 5500ms}},
      {"a step just inside the tolerance keeps the schedule", {{1004ms}, {}}, {1s, 2004ms, 3s}},
      {"a stop sent during a step that ends with a tick ready is taken first",
       {{1500ms, false, true}},
       {1s}},
      {"a stop sent during the next such step lets one more step run first",
       {{}, {1500ms, false, true}},
       {1s, 2s, 3500ms}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManualLoop loop;
    loop.run(c.steps);
    EXPECT_EQ(loop.starts, c.starts);
  }
}

TEST(MaintenanceLoopTiming, EachStepIsTracedWithTheInstantItsTickWasDue) {
  log::CapturingSink sink;
  ManualLoop loop;
  loop.run({{2500ms}});
  std::vector<std::string> traced;
  for (const auto& e : sink.events()) {
    if (e.level == log::Level::Trace && e.target == "rererare::api::engine::tasks") traced.push_back(e.message);
  }
  // t0 is 1000 h = 3600000 s; the late second tick was due at +2 s though it ran at +3.5 s.
  const std::vector<std::string> want = {"Node agent tick: Instant(3600001.000000000s)",
                                         "Node agent tick: Instant(3600002.000000000s)"};
  EXPECT_EQ(traced, want) << "the stop produced no tick event";
}

TEST(MaintenanceLoopTiming, AFailedStepEndsTheLoopOrIsFollowedByTheNextTick) {
  using Step = ManualLoop::Step;
  for (auto after : {AfterFailedStep::End, AfterFailedStep::GoOn}) {
    SCOPED_TRACE(after == AfterFailedStep::End ? "End" : "GoOn");
    log::CapturingSink sink;
    ManualLoop loop;
    loop.run({{}, {0ms, true}, {0ms, true}}, after);
    const std::vector<std::chrono::nanoseconds> want =
        after == AfterFailedStep::End ? std::vector<std::chrono::nanoseconds>{1s, 2s}
                                      : std::vector<std::chrono::nanoseconds>{1s, 2s, 3s, 4s};
    EXPECT_EQ(loop.starts, want);
    int errors = 0;
    for (const auto& e : sink.events()) {
      if (e.level == log::Level::Error) {
        ++errors;
        EXPECT_EQ(e.message, "Error running node agent tick: Internal database error: broken");
      }
    }
    EXPECT_EQ(errors, after == AfterFailedStep::End ? 1 : 2);
  }
}

}  // namespace client_maintenance_loop_test
}  // namespace tolvane::client
