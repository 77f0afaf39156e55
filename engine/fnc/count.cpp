// count: the one counting built-in.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "engine/fnc/args.h"
#include "engine/fnc/builtins.h"

namespace tolvane::fnc {

// count(): 1. count(array): how many of its elements are truthy. count(value): 1 when the value
// is truthy, else 0 (so count(NONE) is 0). The result is always an Int.
Result<sql::Value> count(std::string_view name, Args args) {
  std::optional<sql::Value> arg = TRY(optional_arg(name, std::move(args)));
  if (!arg) return sql::Value(sql::Number(std::int64_t{1}));
  if (const auto* array = std::get_if<sql::Array>(&arg->variant())) {
    const auto n = std::ranges::count_if(array->values, [](const sql::Value& v) { return v.is_truthy(); });
    return sql::Value(sql::Number(static_cast<std::int64_t>(n)));
  }
  return sql::Value(sql::Number(std::int64_t{arg->is_truthy() ? 1 : 0}));
}

}  // namespace tolvane::fnc
