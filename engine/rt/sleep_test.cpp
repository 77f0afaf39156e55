/*
 * Checks how sleeps end and how their deadlines are computed, against the real clock. The
 * hour-long sleeps must be cut short by a flag or a deadline, so a lost wakeup shows as a hang.
 * Elapsed time is only bounded from below, which lets a slow machine pass.
 */
#include "engine/rt/sleep.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <thread>

#include "testing/eventually.h"

namespace tolvane::rt {
namespace engine_rt_sleep_test {

using namespace std::chrono_literals;

TEST(Sleep, CancelledSleepNeverFires) {
  Cancellation c = Cancellation::create();
  std::atomic<bool> fired{false};
  Status st = Status::Ok;
  std::thread t([&] {
    st = sleep_for(1h, c);
    if (st == Status::Ok) fired = true;
  });
  test::settle();
  // The outcome is the same whether the thread is already asleep or has yet to start: a flag set
  // beforehand also gives Cancelled.
  c.cancel();
  t.join();
  EXPECT_EQ(st, Status::Cancelled);
  EXPECT_FALSE(fired);
}

TEST(Sleep, AlreadyCancelledSleepReturnsAtOnceWhateverItsLength) {
  Cancellation parent = Cancellation::create();
  Cancellation c = parent.child();
  parent.cancel();
  // The 0ns case pins the order of tests: its end has already come, so looking at the clock before
  // the flag would give Ok.
  for (auto d : {0ns, 1ns, std::chrono::nanoseconds(1h)}) {
    EXPECT_EQ(sleep_for(d, c), Status::Cancelled) << d.count();
  }
}

TEST(Sleep, DeadlineShortensTheSleep) {
  Cancellation root = Cancellation::create();
  const TimePoint at = SteadyClock::now() + 20ms;
  root.set_deadline(at);
  // The deadline is set on the root but the sleep gets a child, so it must be found through the
  // chain.
  EXPECT_EQ(sleep_for(1h, root.child()), Status::TimedOut);
  EXPECT_GE(SteadyClock::now(), at);
}

TEST(Sleep, SleepEndingBeforeTheDeadlineCompletes) {
  Cancellation c = Cancellation::create();
  c.set_deadline(SteadyClock::now() + 1h);
  const TimePoint start = SteadyClock::now();
  EXPECT_EQ(sleep_for(5ms, c), Status::Ok);
  EXPECT_GE(SteadyClock::now() - start, 5ms);
  EXPECT_EQ(sleep_for(0ns), Status::Ok);
  // A negative length becomes a deadline of now and takes the same path as zero, returning on the
  // first pass.
  EXPECT_EQ(sleep_for(-5s), Status::Ok);
}

TEST(Sleep, DeadlineAfterSaturatesAtThirtyYears) {
  struct Case {
    const char* name;
    std::uint64_t secs;
    std::uint32_t nanos;
    bool far;  // expect now + 30 years
  };
  // In the last case the seconds are 9'223'372'036, which leaves 854'775'807 ns of the 64-bit
  // range. The 999'999'999 ns asked for exceed that even with the clock at zero.
  const Case cases[] = {
      {"one second", 1, 0, false},
      {"largest stored duration", std::numeric_limits<std::uint64_t>::max(), 999'999'999, true},
      {"just past the clock's range", static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / 1'000'000'000), 999'999'999, true},
  };
  for (const Case& c : cases) {
    // The function reads the clock itself, so its result is bracketed by readings taken before and
    // after the call.
    const TimePoint before = SteadyClock::now();
    const TimePoint got = deadline_after(c.secs, c.nanos);
    const TimePoint after = SteadyClock::now();
    if (c.far) {
      EXPECT_GE(got, before + kFarDeadline) << c.name;
      EXPECT_LE(got, after + kFarDeadline) << c.name;
    } else {
      EXPECT_GE(got, before + std::chrono::seconds(c.secs)) << c.name;
      EXPECT_LE(got, after + std::chrono::seconds(c.secs)) << c.name;
    }
  }
  const TimePoint before = SteadyClock::now();
  // The duration alone is representable; adding the current clock reading is what passes the
  // range.
  EXPECT_GE(deadline_after(std::chrono::nanoseconds::max()), before + kFarDeadline);
  const TimePoint negative = deadline_after(-1s);
  EXPECT_LE(negative, SteadyClock::now());
}

}  // namespace engine_rt_sleep_test
}  // namespace tolvane::rt
