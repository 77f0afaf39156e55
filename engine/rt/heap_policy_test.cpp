// What the heap policy sets at a store's open, and that a setting the environment makes wins. The
// settings' effect on a heap is tested in a program of its own (testing/heap_arenas_test_main.cpp),
// where no earlier test has chosen a policy.
#include "engine/rt/heap_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "testing/scoped_env.h"

namespace tolvane::rt {
namespace engine_rt_heap_policy_test {

TEST(HeapTopSettings, TheEnvironmentsOwnSettingWins) {
  struct Case {
    const char* what;
    std::optional<std::string> trim;
    std::optional<std::string> pad;
    std::optional<std::string> tunables;
    bool sets_trim;
    bool sets_pad;
  };
  const std::vector<Case> cases = {
      {"nothing set", std::nullopt, std::nullopt, std::nullopt, true, true},
      {"the top pad set", std::nullopt, "268435456", std::nullopt, true, false},
      {"the trim threshold set", "1048576", std::nullopt, std::nullopt, false, true},
      {"both set", "1048576", "0", std::nullopt, false, false},
      {"both as tunables", std::nullopt, std::nullopt, "glibc.malloc.top_pad=1:glibc.malloc.trim_threshold=5", false,
       false},
      {"another tunable only", std::nullopt, std::nullopt, "glibc.malloc.arena_max=2", true, true},
  };
  for (const Case& c : cases) {
    const test::ScopedEnv trim("MALLOC_TRIM_THRESHOLD_", c.trim);
    const test::ScopedEnv pad("MALLOC_TOP_PAD_", c.pad);
    const test::ScopedEnv tunables("GLIBC_TUNABLES", c.tunables);
    const HeapTop wanted = heap_top_settings();
    EXPECT_EQ(wanted.trim_threshold, c.sets_trim ? std::optional<std::size_t>(kKeptHeapTop) : std::nullopt) << c.what;
    EXPECT_EQ(wanted.top_pad, c.sets_pad ? std::optional<std::size_t>(kHeapTopPad) : std::nullopt) << c.what;
  }
}

}  // namespace engine_rt_heap_policy_test
}  // namespace tolvane::rt
