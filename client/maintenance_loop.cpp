/*
 * Picks between a due tick and a stop message, and runs one step per tick on the calling thread.
 * The loop asks Signals for the next signal, passes the due time through the trace and then runs
 * the step. Signals carries the ticker, the receiver and the turn from call to call, so one object
 * serves the whole loop.
 */
#include "client/maintenance_loop.h"

#include <expected>
#include <utility>

#include "engine/rt/cancel.h"
#include "engine/util/log.h"

namespace tolvane::client {

namespace {

enum class Signal { Run, Stop };

// The ticks and the shutdown channel, merged.
class Signals {
 public:
  Signals(std::chrono::nanoseconds period, ShutdownReceiver shutdown, const rt::IntervalClock& clock)
      : clock_(&clock),
        ticks_(rt::interval_ticker(period, clock, rt::MissedTicks::Delay)),
        shutdown_(std::move(shutdown)) {}

  // The next signal; `tick_at` is set for a Run.
  Signal next(rt::TimePoint& tick_at) {
    // The turn flips on every call, tie or not: a tie goes to the tick on calls 1 and 3, to the
    // stop on call 2.
    const bool ticks_first = ticks_first_;
    ticks_first_ = !ticks_first_;
    const rt::TimePoint due = ticks_.arm();
    for (;;) {
      const bool tick_ready = clock_->now() >= due;
      if (tick_ready && ticks_first) return take_tick(tick_at);
      if (watching_ && stop_received(shutdown_.try_recv())) return Signal::Stop;
      if (tick_ready) return take_tick(tick_at);
      // Once the channel is closed, waiting on it could no longer last until the deadline, so the
      // loop sleeps instead.
      if (watching_ && clock_ == &rt::steady_interval_clock()) {
        // On the monotonic clock one wait on the channel ends at the deadline itself.
        auto wait = rt::Cancellation::create();
        wait.set_deadline(due);
        if (stop_received(shutdown_.recv(wait))) return Signal::Stop;
      } else {
        (void)clock_->sleep_until(due, rt::Cancellation());
      }
    }
  }

 private:
  Signal take_tick(rt::TimePoint& tick_at) {
    tick_at = ticks_.take();
    return Signal::Run;
  }

  bool stop_received(const std::expected<Shutdown, rt::Status>& message) {
    if (message) return true;
    // Other errors, such as a wait that timed out, leave the channel watched.
    if (message.error() == rt::Status::Closed) watching_ = false;  // released without a message
    return false;
  }

  const rt::IntervalClock* clock_;
  rt::Interval ticks_;
  ShutdownReceiver shutdown_;
  bool watching_ = true;
  bool ticks_first_ = true;
};

}  // namespace

void run_maintenance_loop(std::chrono::nanoseconds period, ShutdownReceiver shutdown, TickTrace trace,
                          const MaintenanceStep& step, AfterFailedStep after_failure,
                          const rt::IntervalClock& clock) {
  Signals signals(period, std::move(shutdown), clock);
  rt::TimePoint tick_at;
  while (signals.next(tick_at) == Signal::Run) {
    tick_at = trace(tick_at);
    if (auto done = step(); !done) {
      // Logged before the policy is checked, so the failure that ends a loop is reported too.
      log::error(kTasksLogTarget, "Error running node agent tick: {}", done.error().to_string());
      if (after_failure == AfterFailedStep::End) return;
    }
  }
}

}  // namespace tolvane::client
