/*
 * Checks that the outermost PrettyModeScope on a thread owns the mode: it turns it on with fresh
 * layout state and off at its end, while nested scopes change nothing.
 */
#include "engine/sql/pretty.h"

#include <gtest/gtest.h>

#include <thread>

namespace tolvane::sql {
namespace {

TEST(PrettyModeScope, OnlyTheOutermostScopeSwitchesTheModeOff) {
  ASSERT_FALSE(pretty_state().pretty_mode);
  {
    PrettyModeScope outer;
    EXPECT_TRUE(outer.switched_on());
    EXPECT_TRUE(pretty_state().pretty_mode);
    // Non-default values, so a reset by the nested scope would show.
    pretty_state().indent_level = 2;
    pretty_state().line_break_pending = true;
    {
      PrettyModeScope inner;  // a nested display: resets nothing
      EXPECT_FALSE(inner.switched_on());
      EXPECT_EQ(pretty_state().indent_level, 2u);
      EXPECT_TRUE(pretty_state().line_break_pending);
    }
    EXPECT_TRUE(pretty_state().pretty_mode) << "the inner scope leaves it on for the outer one";
  }
  EXPECT_FALSE(pretty_state().pretty_mode);
  {
    PrettyModeScope again;
    EXPECT_EQ(pretty_state().indent_level, 0u);
    EXPECT_FALSE(pretty_state().line_break_pending);
  }
}

TEST(PrettyModeScope, StateIsPerThread) {
  PrettyModeScope here;
  bool other = true;
  // join() finishes the write on the other thread before the result is read.
  std::thread([&] { other = pretty_state().pretty_mode; }).join();
  EXPECT_FALSE(other);
  EXPECT_TRUE(pretty_state().pretty_mode);
}

}  // namespace
}  // namespace tolvane::sql
