/*
 * Settles how much memory a statement may take, from the environment variable and, where one is
 * open, the current memory account.
 */
#include "engine/cnf/value_budget.h"

#include <algorithm>

#include "engine/cnf/environment.h"
#include "engine/cnf/environment_number.h"
#include "engine/rt/memory_account.h"
#include "engine/util/log.h"

namespace tolvane::cnf {

std::uint64_t value_budget(std::optional<std::string_view> value) {
  // Unset and empty are answered before parsing, so that a missing number below means unusable
  // text and deserves its warning.
  if (!value || value->empty()) return kValueBudgetDefault;
  const std::optional<std::uint64_t> n = whole_number(value);
  if (!n) {
    log::warn("tolvane::cnf", "{}='{}' is not a whole number of bytes; the default budget of {} bytes holds",
              kValueBudgetVariable, *value, kValueBudgetDefault);
    return kValueBudgetDefault;
  }
  if (*n < kValueBudgetLeast) {
    log::warn("tolvane::cnf", "{}={} is below its least value of {} bytes (1 MiB); the budget is {} bytes",
              kValueBudgetVariable, *n, kValueBudgetLeast, kValueBudgetLeast);
    return kValueBudgetLeast;
  }
  return *n;
}

std::uint64_t value_budget() {
  // Initialised once even when threads arrive together, so a bad setting is warned of once here,
  // and later changes to the variable have no effect.
  static const std::uint64_t budget = value_budget(environment_text(kValueBudgetVariable));
  return budget;
}

std::uint64_t statement_value_budget() {
  const rt::MemoryAccount* account = rt::MemoryAccount::current();
  // With a process budget of 256 MiB, an account of 64 MiB gives 64 MiB and one of 512 MiB gives
  // 256 MiB.
  return account != nullptr ? std::min(account->limit(), value_budget()) : value_budget();
}

std::string_view value_budget_setting(std::uint64_t budget) {
  return budget == value_budget() ? kValueBudgetVariable : std::string_view("the statement's own");
}

}  // namespace tolvane::cnf
