/*
 * Checks the budget read from a given text, and the warning that goes with it. Both tests call the
 * overload that takes the text, because the one without arguments keeps its first answer for the
 * whole process.
 */
#include "engine/cnf/value_budget.h"

#include <gtest/gtest.h>

#include "engine/util/log.h"

namespace tolvane::cnf {
namespace engine_cnf_value_budget_test {

TEST(ValueBudget, TheBudgetIsReadFromItsVariable) {
  constexpr std::uint64_t kDefault = std::uint64_t{256} << 20;
  // "1048575" is one byte under the least value and is raised to it, while 4294967296 needs more
  // than 32 bits and must come through whole.
  const struct {
    std::optional<std::string_view> value;
    std::uint64_t budget;
  } cases[] = {{std::nullopt, kDefault},
               {"", kDefault},
               {"1048576", 1048576},
               {"1048575", 1048576},
               {"0", 1048576},
               {"4294967296", std::uint64_t{1} << 32},
               {"-4194304", kDefault},
               {" 4194304", kDefault},
               {"4194304 ", kDefault},
               {"4MiB", kDefault},
               {"99999999999999999999999", kDefault}};
  for (const auto& c : cases) EXPECT_EQ(value_budget(c.value), c.budget) << c.value.value_or("unset");
}

// A budget that cannot hold is never silently replaced: the warning names the variable and what
// holds instead; a budget that holds, or none set, warns of nothing.
TEST(ValueBudget, AnUnusableBudgetIsWarnedOfByName) {
  const struct {
    std::optional<std::string_view> value;
    const char* warning;  // nullptr: none
  } cases[] = {
      {"1000", "NIMBRA_VALUE_BUDGET=1000 is below its least value of 1048576 bytes (1 MiB); the budget is 1048576 bytes"},
      {"4MiB", "NIMBRA_VALUE_BUDGET='4MiB' is not a whole number of bytes; the default budget of 268435456 bytes holds"},
      {"1048576", nullptr},
      {std::nullopt, nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    // A fresh sink for each case keeps one case's warning from being counted in the next.
    log::CapturingSink sink;
    value_budget(c.value);
    const auto events = sink.events();
    if (c.warning == nullptr) {
      EXPECT_TRUE(events.empty()) << c.value.value_or("unset");
      continue;
    }
    // ASSERT rather than EXPECT: it leaves the test when the count is wrong, so events[0] is not
    // read from an empty list.
    ASSERT_EQ(events.size(), 1u) << c.value.value_or("unset");
    EXPECT_EQ(events[0].level, log::Level::Warn);
    EXPECT_EQ(events[0].message, c.warning);
  }
}

}  // namespace engine_cnf_value_budget_test
}  // namespace tolvane::cnf
