/*
 * With `only` set, an array of one becomes its element and an empty one NONE under AtMostOne;
 * other arrays fail, non-arrays pass unchanged.
 */
#include "engine/sql/only_output.h"

#include <utility>

namespace tolvane::sql {

Result<Value> only_output(Value result, bool only, OnlyRule rule) {
  if (!only) return result;
  auto* array = std::get_if<Array>(&result.variant());
  if (array == nullptr) return result;
  auto& values = array->values;
  if (values.size() == 1) return Value(std::move(values.front()));
  if (values.empty() && rule == OnlyRule::AtMostOne) return Value();
  return fail(err::SingleOnlyOutput{});
}

}  // namespace tolvane::sql
