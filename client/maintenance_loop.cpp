#include "client/maintenance_loop.h"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "engine/rt/cancel.h"
#include "engine/rt/interval.h"
#include "engine/rt/sleep.h"
#include "engine/util/log.h"

namespace tolvane::client {

namespace {

enum class Signal { Run, Stop };

// The tick's time point on the monotonic clock, as seconds since its start.
std::string instant_text(rt::TimePoint at) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
  return fmt::format("Instant({}.{:09}s)", ns / 1'000'000'000, ns % 1'000'000'000);
}

// The ticks and the shutdown channel, merged.
class Signals {
 public:
  Signals(std::chrono::nanoseconds period, ShutdownReceiver shutdown)
      : ticks_(rt::interval_ticker(period, rt::steady_interval_clock(), rt::MissedTicks::Skip)),
        shutdown_(std::move(shutdown)) {}

  // The next signal; `tick_at` is set for a Run.
  Signal next(rt::TimePoint& tick_at) {
    const bool ticks_first = ticks_first_;
    ticks_first_ = !ticks_first_;
    const rt::TimePoint due = ticks_.arm();  // once per wait: a skip must not count this wait's own delay
    for (;;) {
      const bool tick_ready = rt::SteadyClock::now() >= due;
      if (tick_ready && ticks_first) return take_tick(tick_at);
      if (watching_) {
        auto message = shutdown_.try_recv();
        if (message) return Signal::Stop;
        if (message.error() == rt::Status::Closed) watching_ = false;
      }
      if (tick_ready) return take_tick(tick_at);
      if (!watching_) {
        (void)rt::sleep_until(due);
        continue;
      }
      auto wait = rt::Cancellation::create();
      wait.set_deadline(due);
      auto message = shutdown_.recv(wait);
      if (message) return Signal::Stop;
      if (message.error() == rt::Status::Closed) watching_ = false;  // released without a message
    }
  }

 private:
  Signal take_tick(rt::TimePoint& tick_at) {
    tick_at = ticks_.take();
    return Signal::Run;
  }

  rt::Interval ticks_;
  ShutdownReceiver shutdown_;
  bool watching_ = true;
  bool ticks_first_ = true;
};

}  // namespace

void run_maintenance_loop(std::chrono::nanoseconds period, ShutdownReceiver shutdown, std::string_view label,
                          const MaintenanceStep& step) {
  Signals signals(period, std::move(shutdown));
  rt::TimePoint tick_at;
  while (signals.next(tick_at) == Signal::Run) {
    if (log::enabled()) log::trace(kTasksLogTarget, "{}{}", label, instant_text(tick_at));
    if (auto done = step(); !done) {
      log::error(kTasksLogTarget, "Error running node agent tick: {}", done.error().to_string());
      return;
    }
  }
}

}  // namespace tolvane::client
