#include "engine/cnf/value_budget.h"

#include <gtest/gtest.h>

namespace tolvane::cnf {
namespace engine_cnf_value_budget_test {

TEST(ValueBudget, TheBudgetIsReadFromItsVariable) {
  constexpr std::uint64_t kDefault = std::uint64_t{256} << 20;
  const struct {
    std::optional<std::string_view> value;
    std::uint64_t budget;
  } cases[] = {{std::nullopt, kDefault},
               {"", kDefault},
               {"1048576", 1048576},
               {"1048575", kDefault},
               {"0", kDefault},
               {"4294967296", std::uint64_t{1} << 32},
               {"-4194304", kDefault},
               {" 4194304", kDefault},
               {"4194304 ", kDefault},
               {"4MiB", kDefault},
               {"99999999999999999999999", kDefault}};
  for (const auto& c : cases) EXPECT_EQ(value_budget(c.value), c.budget) << c.value.value_or("unset");
}

}  // namespace engine_cnf_value_budget_test
}  // namespace tolvane::cnf
