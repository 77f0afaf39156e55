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

Interval::Interval(std::chrono::nanoseconds period, const IntervalClock& clock)
    : clock_(&clock),
      period_(std::max<std::chrono::nanoseconds>(period, std::chrono::milliseconds(1))),
      next_(clock.now()) {}

std::expected<TimePoint, Status> Interval::tick(const Cancellation& cancel) {
  const TimePoint due = next_;
  if (clock_->now() < due) {
    if (Status st = clock_->sleep_until(due, cancel); st != Status::Ok) return std::unexpected(st);
  }
  const TimePoint taken = clock_->now();
  next_ = taken > due + kLateTolerance ? taken + period_ : due + period_;
  return due;
}

Interval interval_ticker(std::chrono::nanoseconds period, const IntervalClock& clock) {
  Interval interval(period, clock);
  (void)interval.tick();  // due at creation: completes at once and is not passed on
  return interval;
}

}  // namespace tolvane::rt
