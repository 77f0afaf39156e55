/*
 * Checks that a nested scope hands the flag back to the scope around it, and that the flag does
 * not cross threads.
 */
#include "engine/util/debug_layout.h"

#include <gtest/gtest.h>

#include <thread>

namespace tolvane::util {
namespace engine_util_debug_layout_test {

TEST(DebugLayout, ScopesNestAndRestoreTheOuterRequest) {
  EXPECT_FALSE(multi_line_debug_requested());
  {
    const MultiLineDebug outer;
    EXPECT_TRUE(multi_line_debug_requested());
    {
      const MultiLineDebug inner;
      EXPECT_TRUE(multi_line_debug_requested());
    }
    // Ending the inner scope keeps the outer one's request.
    EXPECT_TRUE(multi_line_debug_requested());
  }
  EXPECT_FALSE(multi_line_debug_requested());
}

TEST(DebugLayout, AScopeOnOneThreadLeavesOtherThreadsCompact) {
  const MultiLineDebug scope;
  // Starts as true so that the check below passes only if the other thread ran and wrote false.
  bool seen_elsewhere = true;
  std::thread other([&] { seen_elsewhere = multi_line_debug_requested(); });
  // The join has to come before the read of seen_elsewhere, which the other thread writes through
  // a reference.
  other.join();
  EXPECT_FALSE(seen_elsewhere);
  EXPECT_TRUE(multi_line_debug_requested());
}

}  // namespace engine_util_debug_layout_test
}  // namespace tolvane::util
