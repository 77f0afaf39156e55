#include "engine/rt/interval.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace tolvane::rt {
namespace engine_rt_interval_test {

using namespace std::chrono_literals;

// A clock that only moves when told to: sleeping jumps straight to the wake-up time.
class ManualClock final : public IntervalClock {
 public:
  TimePoint now() const override { return now_; }
  Status sleep_until(TimePoint at, const Cancellation& cancel) const override {
    if (Status st = cancel.check(); st != Status::Ok) return st;
    ++sleeps_;
    if (at > now_) now_ = at;
    return Status::Ok;
  }
  void advance(std::chrono::nanoseconds d) { now_ += d; }
  int sleeps() const { return sleeps_; }

  const TimePoint t0 = TimePoint(1000h);

 private:
  mutable TimePoint now_ = t0;
  mutable int sleeps_ = 0;
};

TEST(Interval, FirstTickIsImmediateAndTheTickerSwallowsIt) {
  ManualClock clock;
  Interval raw(1s, clock);
  EXPECT_EQ(raw.tick(), clock.t0);
  EXPECT_EQ(clock.sleeps(), 0);

  Interval ticker = interval_ticker(1s, clock);
  EXPECT_EQ(clock.sleeps(), 0);
  EXPECT_EQ(ticker.next_deadline(), clock.t0 + 1s);
  EXPECT_EQ(ticker.tick(), clock.t0 + 1s);  // the first tick a loop sees: one period later
  EXPECT_EQ(clock.now(), clock.t0 + 1s);
}

TEST(Interval, ShortStepsKeepTicksOnWholePeriods) {
  ManualClock clock;
  Interval ticker = interval_ticker(1s, clock);
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(ticker.tick(), clock.t0 + std::chrono::seconds(k));
    clock.advance(100ms);  // the step
  }
}

TEST(Interval, MissedTicksAreDelayedNotMadeUp) {
  struct Case {
    const char* name;
    std::chrono::nanoseconds step;  // length of the step after the tick at t0 + 1s
    std::chrono::nanoseconds late_tick;  // the tick delivered after the step (from t0)
    std::chrono::nanoseconds next_tick;  // and the one after it
  };
  const Case cases[] = {
      {"step of 2.5 periods: one tick at once, the next a period later", 2500ms, 2s, 4500ms},
      {"late within the tolerance keeps the schedule", 1003ms, 2s, 3s},
      {"late beyond the tolerance shifts the schedule", 1006ms, 2s, 3006ms},
      {"step of exactly one period keeps the schedule", 1s, 2s, 3s},
  };
  for (const Case& c : cases) {
    ManualClock clock;
    Interval ticker = interval_ticker(1s, clock);
    ASSERT_EQ(ticker.tick(), clock.t0 + 1s) << c.name;
    clock.advance(c.step);
    const int sleeps_before = clock.sleeps();
    EXPECT_EQ(ticker.tick(), clock.t0 + c.late_tick) << c.name;
    EXPECT_EQ(clock.sleeps(), sleeps_before) << c.name << ": the late tick must not wait";
    EXPECT_EQ(ticker.tick(), clock.t0 + c.next_tick) << c.name;
  }
}

TEST(Interval, SkippedTicksWaitForTheNextPeriodBoundary) {
  struct Case {
    const char* name;
    std::chrono::nanoseconds step;  // length of the step after the tick at t0 + 1s
    std::chrono::nanoseconds next_tick;  // the tick delivered after the step (from t0)
    bool waits;                          // whether that tick had to wait
  };
  const Case cases[] = {
      {"step of 2.5 periods: the ticks at 2s and 3s are dropped", 2500ms, 4s, true},
      {"late within the tolerance keeps the tick", 1003ms, 2s, false},
      {"late beyond the tolerance drops it", 1006ms, 3s, true},
      {"a step ending on a later boundary takes that one at once", 2s, 3s, false},
      {"short step", 100ms, 2s, true},
  };
  for (const Case& c : cases) {
    ManualClock clock;
    Interval ticker = interval_ticker(1s, clock, MissedTicks::Skip);
    ASSERT_EQ(ticker.tick(), clock.t0 + 1s) << c.name;
    clock.advance(c.step);
    const int sleeps_before = clock.sleeps();
    EXPECT_EQ(ticker.tick(), clock.t0 + c.next_tick) << c.name;
    EXPECT_EQ(clock.sleeps() > sleeps_before, c.waits) << c.name;
    EXPECT_EQ(ticker.tick(), clock.t0 + c.next_tick + 1s) << c.name << ": the schedule stays on the grid";
  }
}

TEST(Interval, ArmedDeadlineIsKeptUntilTaken) {
  // A loop that waits by its own means arms once; its own wake-up delay must not skip the tick.
  ManualClock clock;
  Interval ticker = interval_ticker(1s, clock, MissedTicks::Skip);
  EXPECT_EQ(ticker.arm(), clock.t0 + 1s);
  clock.advance(1s + 50ms);  // woke late
  EXPECT_EQ(ticker.take(), clock.t0 + 1s);
  EXPECT_EQ(ticker.next_deadline(), clock.t0 + 2s);
}

TEST(Interval, WithdrawnTickLeavesTheScheduleUnchanged) {
  ManualClock clock;
  Interval ticker = interval_ticker(1s, clock);
  Cancellation c = Cancellation::create();
  c.cancel();
  EXPECT_EQ(ticker.tick(c), std::unexpected(Status::Cancelled));
  EXPECT_EQ(ticker.next_deadline(), clock.t0 + 1s);
  EXPECT_EQ(ticker.tick(), clock.t0 + 1s);
}

TEST(Interval, ZeroPeriodIsRaisedToOneMillisecond) {
  ManualClock clock;
  Interval i(0ns, clock);
  EXPECT_EQ(i.period(), 1ms);
}

TEST(Interval, RealClockTickerWaitsAPeriodBeforeItsFirstTick) {
  const TimePoint start = SteadyClock::now();
  Interval ticker = interval_ticker(20ms);
  auto t = ticker.tick();
  ASSERT_TRUE(t.has_value());
  EXPECT_GE(*t, start + 20ms);
  EXPECT_GE(SteadyClock::now(), *t);
}

}  // namespace engine_rt_interval_test
}  // namespace tolvane::rt
