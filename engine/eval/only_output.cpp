/*
 * Unwraps a statement's result array into its single element when ONLY was asked for.
 */
#include "engine/eval/only_output.h"

#include <utility>

namespace tolvane::eval {

Result<sql::Value> only_output(sql::Value result, bool only, OnlyRule rule) {
  if (!only) return result;
  auto* array = std::get_if<sql::Array>(&result.variant());
  if (array == nullptr) return result;
  auto& values = array->values;
  if (values.size() == 1) return sql::Value(std::move(values.front()));
  // Under ExactlyOne an empty array falls to the failure below.
  if (values.empty() && rule == OnlyRule::AtMostOne) return sql::Value();
  return fail(err::SingleOnlyOutput{});
}

}  // namespace tolvane::eval
