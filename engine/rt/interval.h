// Interval: the periodic timer of the maintenance loops.
//
// The first deadline is the moment of creation; each later one is one period after the previous
// deadline. What happens when the loop's step overran a deadline (the tick is taken more than
// kLateTolerance after it) is the interval's MissedTicks policy:
//   - Delay: the late tick is delivered at once and the next deadline moves to one period after
//     the moment it was taken.
//   - Skip: the missed deadlines are dropped and the next tick is the next period boundary of the
//     original schedule, so ticks stay at least one period apart and on the same grid.
// Either way missed deadlines are never made up in a burst.
//
// `interval_ticker` builds the loops' ticker: it creates the interval and swallows its immediate
// first tick, so the first tick a loop sees comes one period after the ticker was made.
//
// A loop that waits for a tick and for something else at once (a stop message) calls `arm` when
// it begins to wait, waits until the deadline it answers by its own means, then calls `take`;
// `tick` is exactly that with a plain sleep.
//
// Ownership: an Interval is a plain value owned by its loop; the clock it reads must outlive it.
// Threads: one thread ticks an Interval at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>

#include "engine/rt/cancel.h"
#include "engine/rt/status.h"

namespace tolvane::rt {

// The time source of an Interval: the monotonic clock and cancellable sleeps on it; tests put a
// manual clock in its place.
class IntervalClock {
 public:
  virtual ~IntervalClock() = default;
  virtual TimePoint now() const = 0;
  // Blocks until `at` or until the wait is withdrawn (Cancelled, TimedOut); Ok when `at` came.
  virtual Status sleep_until(TimePoint at, const Cancellation& cancel) const = 0;
};

const IntervalClock& steady_interval_clock();

inline constexpr std::chrono::seconds kMaintenancePeriod{1};
inline constexpr std::chrono::milliseconds kLateTolerance{5};

enum class MissedTicks : std::uint8_t { Delay, Skip };

class Interval {
 public:
  // A period below one millisecond would spin the loop; it is raised to one millisecond.
  explicit Interval(std::chrono::nanoseconds period, const IntervalClock& clock = steady_interval_clock(),
                    MissedTicks missed = MissedTicks::Delay);

  // Waits for the next deadline and returns it (the tick's time point). A withdrawn wait returns
  // Cancelled or TimedOut and leaves the schedule unchanged.
  std::expected<TimePoint, Status> tick(const Cancellation& cancel = {});

  // The deadline of the next tick, for a loop that begins to wait now: under Skip the deadlines
  // already missed by more than the tolerance are dropped first. Called once per wait.
  TimePoint arm();
  // The tick of the armed deadline, once it has come: returns it and schedules the next one.
  TimePoint take();

  TimePoint next_deadline() const { return next_; }
  std::chrono::nanoseconds period() const { return period_; }

 private:
  const IntervalClock* clock_;
  std::chrono::nanoseconds period_;
  MissedTicks missed_;
  TimePoint next_;
};

Interval interval_ticker(std::chrono::nanoseconds period, const IntervalClock& clock = steady_interval_clock(),
                         MissedTicks missed = MissedTicks::Delay);

}  // namespace tolvane::rt
