/*
 * Turns a period into a run of deadlines, all held in next_. arm settles which deadline the coming
 * wait is for, the clock sleeps until it, and take hands it out and moves next_ on; tick runs
 * these in that order. The time returned is the scheduled one, even when the caller came late.
 */
#include "engine/rt/interval.h"

#include <algorithm>

#include "engine/rt/sleep.h"

namespace tolvane::rt {

namespace {

class SteadyIntervalClock final : public IntervalClock {
 public:
  TimePoint now() const override { return SteadyClock::now(); }
  Status sleep_until(TimePoint at, const Cancellation& cancel) const override {
    return rt::sleep_until(at, cancel);
  }
};

}  // namespace

const IntervalClock& steady_interval_clock() {
  static const SteadyIntervalClock clock;
  return clock;
}

Interval::Interval(std::chrono::nanoseconds period, const IntervalClock& clock, MissedTicks missed)
    : clock_(&clock),
      period_(std::max<std::chrono::nanoseconds>(period, std::chrono::milliseconds(1))),
      missed_(missed),
      next_(clock.now()) {}

TimePoint Interval::arm() {
  if (missed_ == MissedTicks::Skip) {
    const TimePoint now = clock_->now();
    if (now > next_ + kLateTolerance) {
      // The first boundary of the schedule that is not yet behind us.
      const auto behind = now - next_;
      // Rounds the lateness up to whole periods: 1.5 s behind at a 1 s period moves next_ by 2 s,
      // exactly 1 s behind by 1 s, to a boundary due now.
      next_ += ((behind + period_ - std::chrono::nanoseconds(1)) / period_) * period_;
    }
  }
  return next_;
}

TimePoint Interval::take() {
  const TimePoint due = next_;
  if (missed_ == MissedTicks::Skip) {
    next_ = due + period_;
  } else {
    const TimePoint taken = clock_->now();
    // At a 1 s period, taken 3 ms late gives due + 1 s; 6 ms late gives due + 1.006 s.
    next_ = taken > due + kLateTolerance ? taken + period_ : due + period_;
  }
  return due;
}

std::expected<TimePoint, Status> Interval::tick(const Cancellation& cancel) {
  const TimePoint due = arm();
  if (clock_->now() < due) {
    // Returning before take means a withdrawn wait uses up no tick.
    if (Status st = clock_->sleep_until(due, cancel); st != Status::Ok) return std::unexpected(st);
  }
  return take();
}

Interval interval_ticker(std::chrono::nanoseconds period, const IntervalClock& clock, MissedTicks missed) {
  Interval interval(period, clock, missed);
  (void)interval.tick();  // due at creation: completes at once and is not passed on
  return interval;
}

}  // namespace tolvane::rt
