/*
 * Feeds fixed nanosecond offsets to clock_millis to check its rounding and the refusal before
 * 1970, then takes one real reading.
 */
#include "engine/kvs/clock.h"

#include <gtest/gtest.h>

namespace tolvane::kvs {
namespace engine_kvs_clock_test {

using std::chrono::nanoseconds;
using std::chrono::system_clock;

// Goes through the clock's own duration, so a clock coarser than nanoseconds cuts the last digits
// first.
system_clock::time_point at_ns(std::int64_t ns) {
  return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(nanoseconds(ns)));
}

TEST(Clock, Readings) {
  EXPECT_EQ(clock_millis(at_ns(0)), 0u);
  EXPECT_EQ(clock_millis(at_ns(1'999'999'999)), 1999u);
  EXPECT_EQ(clock_millis(at_ns(1'000'000)), 1u);
  // One nanosecond short of a millisecond still reads as 0: the rest is cut, not rounded.
  EXPECT_EQ(clock_millis(at_ns(999'999)), 0u);
  EXPECT_EQ(clock_millis(at_ns(1'714'979'289'123'456'789)), 1'714'979'289'123u);
}

TEST(Clock, BeforeTheEpochIsNamed) {
  auto r = clock_millis(at_ns(-1'500'000'000));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "Clock may have gone backwards: 1s500ms");
}

TEST(Clock, NowIsRecent) {
  const auto now = system_clock_now();
  EXPECT_GT(now, 1'700'000'000'000u);  // after November 2023
}

}  // namespace engine_kvs_clock_test
}  // namespace tolvane::kvs
