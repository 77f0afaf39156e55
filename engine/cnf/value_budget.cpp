#include "engine/cnf/value_budget.h"

#include <charconv>
#include <cstdlib>
#include <string>

namespace tolvane::cnf {

std::uint64_t value_budget(std::optional<std::string_view> value) {
  if (!value || value->empty()) return kValueBudgetDefault;
  const char* begin = value->data();
  const char* end = begin + value->size();
  if (*begin < '0' || *begin > '9') return kValueBudgetDefault;  // no sign, no space
  std::uint64_t n = 0;
  auto [ptr, ec] = std::from_chars(begin, end, n);
  if (ec != std::errc() || ptr != end || n < kValueBudgetLeast) return kValueBudgetDefault;
  return n;
}

std::uint64_t value_budget() {
  static const std::uint64_t budget = [] {
    const char* value = std::getenv(std::string(kValueBudgetVariable).c_str());
    return value_budget(value ? std::optional<std::string_view>(value) : std::nullopt);
  }();
  return budget;
}

}  // namespace tolvane::cnf
