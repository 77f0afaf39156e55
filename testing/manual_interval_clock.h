// Test clock for intervals and the loops over them: time stands still until a sleep, and a sleep
// jumps straight to its deadline, so a loop over it runs on the test's own thread, tick by tick.
// `on_sleep`, when set, runs after each jump (a test sends its shutdown message from there); a
// step that "takes" a while calls advance.
#pragma once

#include <chrono>
#include <functional>

#include "engine/rt/interval.h"

namespace tolvane::test {

class ManualIntervalClock final : public rt::IntervalClock {
 public:
  rt::TimePoint now() const override { return now_; }
  rt::Status sleep_until(rt::TimePoint at, const rt::Cancellation& cancel) const override {
    if (rt::Status st = cancel.check(); st != rt::Status::Ok) return st;
    ++sleeps_;
    if (at > now_) now_ = at;
    if (on_sleep) on_sleep(sleeps_);
    return rt::Status::Ok;
  }
  void advance(std::chrono::nanoseconds d) { now_ += d; }
  int sleeps() const { return sleeps_; }
  // How far the clock has gone since it was made.
  std::chrono::nanoseconds elapsed() const { return now_ - t0; }

  const rt::TimePoint t0 = rt::TimePoint(std::chrono::hours(1000));
  std::function<void(int sleeps)> on_sleep;

 private:
  mutable rt::TimePoint now_ = t0;
  mutable int sleeps_ = 0;
};

}  // namespace tolvane::test
