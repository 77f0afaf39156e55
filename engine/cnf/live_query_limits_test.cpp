#include "engine/cnf/live_query_limits.h"

#include <gtest/gtest.h>

namespace tolvane::cnf {
namespace engine_cnf_live_query_limits_test {

TEST(LiveQueryLimits, TheBoundIsReadFromItsVariable) {
  const struct {
    std::optional<std::string_view> value;
    std::size_t bound;
  } cases[] = {{std::nullopt, 1000}, {"", 1000}, {"5", 5}, {"0", 1000}, {"-3", 1000}, {" 5", 1000},
               {"5x", 1000}, {"99999999999999999999999", 1000}, {"1", 1}};
  for (const auto& c : cases) EXPECT_EQ(live_queries_per_session(c.value), c.bound) << c.value.value_or("unset");
}

}  // namespace engine_cnf_live_query_limits_test
}  // namespace tolvane::cnf
