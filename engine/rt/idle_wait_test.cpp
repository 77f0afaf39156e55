/*
 * Checks the choice of look as a table of processor counts first, then the scope on the calling
 * thread with the count this machine really has. The scope test takes both expected values from
 * the same function the table covers, so it holds on machines of different sizes.
 */
#include "engine/rt/idle_wait.h"

#include <gtest/gtest.h>

#include <chrono>

#include "engine/rt/spin_wait.h"

namespace engine_rt_idle_wait_test {

using std::chrono::microseconds;
using tolvane::rt::IdleWait;
using tolvane::rt::kPauseOnlyLook;
namespace detail = tolvane::rt::detail;

TEST(IdleWait, AnIdleWaiterGivesItsProcessorAwayFromTheFirstLookOnlyOnFewProcessors) {
  struct Case {
    unsigned processors;
    bool idle;
    microseconds want;
  };
  const Case cases[] = {
      {1, false, microseconds{0}}, {1, true, microseconds{0}},   // one processor: every look yields
      {2, false, kPauseOnlyLook},  {2, true, microseconds{0}},   // two: an answer's waiter keeps it
      {3, false, kPauseOnlyLook},  {3, true, microseconds{0}},
      {4, false, kPauseOnlyLook},  {4, true, kPauseOnlyLook},    // enough for the road's threads
      {64, false, kPauseOnlyLook}, {64, true, kPauseOnlyLook},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.processors << " processors, idle " << c.idle);
    EXPECT_EQ(detail::pause_only_look_for(c.processors, c.idle), c.want);
  }
}

TEST(IdleWait, TheScopeHoldsForItsThreadWhileItLivesAndNests) {
  // By the table above the two values differ only on two or three processors; with one, or with
  // four and more, they are equal.
  const microseconds answer = detail::pause_only_look_for(detail::processors(), false);
  const microseconds idle = detail::pause_only_look_for(detail::processors(), true);
  EXPECT_EQ(detail::pause_only_look(), answer);
  {
    const IdleWait outer;
    EXPECT_EQ(detail::pause_only_look(), idle);
    {
      const IdleWait inner;
      EXPECT_EQ(detail::pause_only_look(), idle);
    }
    // Leaving the inner scope must not clear the mark: on two processors that would bring back
    // kPauseOnlyLook here.
    EXPECT_EQ(detail::pause_only_look(), idle) << "the outer scope still holds";
  }
  EXPECT_EQ(detail::pause_only_look(), answer);
}

}  // namespace engine_rt_idle_wait_test
