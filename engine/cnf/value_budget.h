// The value budget: the largest value, as engine/sql/value_ops/built_size.h counts it, that an
// operation which grows values may build (a text joined to a text, a list or object of computed
// parts, a list grown by "+=", a built-in that adds to its arguments, a cast to text) and the
// largest answer a statement may collect; and the largest record written, by its stored form. The
// operations that only read, move, reorder or pick from values (sorts, slices, splits, keys) are
// never measured against it; what a statement collects of them is.
//
// 256 MiB unless the environment variable NIMBRA_VALUE_BUDGET holds a whole number of bytes of at
// least 1048576 (1 MiB). It is read once, on first use, and kept for the life of the process, so
// the operations that consult it pay no more than a load.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tolvane::cnf {

inline constexpr std::string_view kValueBudgetVariable = "NIMBRA_VALUE_BUDGET";
inline constexpr std::uint64_t kValueBudgetDefault = std::uint64_t{256} << 20;
inline constexpr std::uint64_t kValueBudgetLeast = std::uint64_t{1} << 20;

// The reading rule, given the variable's text (nullopt when unset): digits only, at least
// kValueBudgetLeast; anything else gives the default.
std::uint64_t value_budget(std::optional<std::string_view> value);
// The budget in force.
std::uint64_t value_budget();

}  // namespace tolvane::cnf
