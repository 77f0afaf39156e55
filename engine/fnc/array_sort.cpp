// array::sort::asc and array::sort::desc: the array's elements in the value ordering (variant
// first, then content), ascending or descending; unordered pairs keep their order.
#include <tuple>
#include <utility>

#include "engine/fnc/builtins.h"
#include "engine/fnc/decode_args.h"
#include "engine/sql/value/sort.h"

namespace tolvane::fnc {

Result<sql::Value> array_sort_asc(std::string_view name, Args args) {
  auto [array] = TRY(decode_args<arg::Array>(name, std::move(args)));
  sql::sort_values(array.values, true);
  return sql::Value(std::move(array));
}

Result<sql::Value> array_sort_desc(std::string_view name, Args args) {
  auto [array] = TRY(decode_args<arg::Array>(name, std::move(args)));
  sql::sort_values(array.values, false);
  return sql::Value(std::move(array));
}

}  // namespace tolvane::fnc
