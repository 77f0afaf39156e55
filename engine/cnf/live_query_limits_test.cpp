/*
 * Checks the rule that turns a variable's text into a bound, then that the session, user and node
 * bounds each read their own variable and default.
 */
#include "engine/cnf/live_query_limits.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/scoped_env.h"

namespace tolvane::cnf {
namespace engine_cnf_live_query_limits_test {

TEST(LiveQueryLimits, TheBoundIsReadFromItsVariable) {
  const struct {
    std::optional<std::string_view> value;
    // The long run of nines exceeds 64 bits and gives the fallback like malformed text, rather
    // than a clipped number.
    std::size_t bound;
  } cases[] = {{std::nullopt, 1000}, {"", 1000}, {"5", 5}, {"0", 1000}, {"-3", 1000}, {" 5", 1000},
               {"5x", 1000}, {"99999999999999999999999", 1000}, {"1", 1}};
  for (const auto& c : cases) EXPECT_EQ(live_query_bound(c.value, 1000), c.bound) << c.value.value_or("unset");
}

TEST(LiveQueryLimits, EachBoundHasItsVariableAndDefault) {
  const struct {
    std::string_view variable;
    std::size_t (*bound)();
    std::size_t fallback;
  } cases[] = {{kLiveQueriesPerSessionVariable, live_queries_per_session, 1000},
               {kLiveQueriesPerUserVariable, live_queries_per_user, 5000},
               {kLiveQueriesPerNodeVariable, live_queries_per_node, 50000}};
  for (const auto& c : cases) {
    {
      // The inner block ends this ScopedEnv before the next is made for the same variable. Calling
      // the same function twice also shows that it keeps no earlier reading.
      test::ScopedEnv unset(std::string(c.variable), std::nullopt);
      EXPECT_EQ(c.bound(), c.fallback) << c.variable;
    }
    test::ScopedEnv set(std::string(c.variable), "7");
    EXPECT_EQ(c.bound(), 7u) << c.variable;
  }
}

}  // namespace engine_cnf_live_query_limits_test
}  // namespace tolvane::cnf
