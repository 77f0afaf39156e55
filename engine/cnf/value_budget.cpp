#include "engine/cnf/value_budget.h"

#include "engine/cnf/environment_number.h"

namespace tolvane::cnf {

std::uint64_t value_budget(std::optional<std::string_view> value) {
  const std::optional<std::uint64_t> n = whole_number(value);
  return n && *n >= kValueBudgetLeast ? *n : kValueBudgetDefault;
}

std::uint64_t value_budget() {
  static const std::uint64_t budget = value_budget(environment_text(kValueBudgetVariable));
  return budget;
}

}  // namespace tolvane::cnf
