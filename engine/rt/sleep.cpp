/*
 * Turns a duration into a fixed point on the monotonic clock, then blocks until that point, a
 * cancellation or an earlier deadline. As the end is computed once, waking early and waiting again
 * does not lengthen the sleep. The mutex and condition variable belong to the single call, and
 * CancelWait connects them to its cancellation.
 */
#include "engine/rt/sleep.h"

#include <condition_variable>
#include <limits>
#include <mutex>

namespace tolvane::rt {

namespace {

// now + secs + nanos without leaving the clock's range.
TimePoint add_saturating(TimePoint now, std::uint64_t secs, std::uint32_t nanos) {
  using Dur = TimePoint::duration;  // nanoseconds on every platform we build for
  constexpr auto kMax = std::numeric_limits<Dur::rep>::max();
  const Dur::rep per_sec = std::chrono::duration_cast<Dur>(std::chrono::seconds(1)).count();
  const Dur::rep base = now.time_since_epoch().count();
  const Dur::rep room = kMax - base;  // base >= 0 on a monotonic clock; guarded below anyway
  const Dur::rep sub = std::chrono::duration_cast<Dur>(std::chrono::nanoseconds(nanos)).count();
  // Dividing the room, rather than multiplying secs first, keeps the test itself from overflowing.
  if (base < 0 || secs > static_cast<std::uint64_t>(room / per_sec)) return now + kFarDeadline;
  const Dur::rep whole = static_cast<Dur::rep>(secs) * per_sec;
  if (room - whole < sub) return now + kFarDeadline;
  return TimePoint(Dur(base + whole + sub));
}

}  // namespace

TimePoint deadline_after(std::chrono::nanoseconds d) {
  const TimePoint now = SteadyClock::now();
  if (d <= std::chrono::nanoseconds::zero()) return now;
  // d is positive here, so the remainder fits 32 bits: 1.5 s becomes 1 and 500'000'000.
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(d);
  return add_saturating(now, static_cast<std::uint64_t>(secs.count()),
                        static_cast<std::uint32_t>((d - secs).count()));
}

TimePoint deadline_after(std::uint64_t secs, std::uint32_t nanos) {
  return add_saturating(SteadyClock::now(), secs, nanos);
}

Status sleep_until(TimePoint at, const Cancellation& cancel) {
  std::mutex m;
  std::condition_variable cv;
  CancelWait wake(cancel, m, cv);
  std::unique_lock lk(m);
  for (;;) {
    // Comes before the clock tests, so even a sleep of zero length reports Cancelled.
    if (cancel.is_cancelled()) return Status::Cancelled;
    const TimePoint now = SteadyClock::now();
    const auto dl = cancel.deadline();
    // A deadline counts only when strictly before the end; on a tie the sleep completes with Ok.
    // With a deadline at 20 ms, an end at 30 ms and a wakeup at 40 ms, the answer is TimedOut.
    if (dl && *dl < at && *dl <= now) return Status::TimedOut;
    if (at <= now) return Status::Ok;
    if (dl && *dl < at) {
      cv.wait_until(lk, *dl);
    } else {
      cv.wait_until(lk, at);
    }
  }
}

Status sleep_for(std::chrono::nanoseconds d, const Cancellation& cancel) {
  return sleep_until(deadline_after(d), cancel);
}

}  // namespace tolvane::rt
