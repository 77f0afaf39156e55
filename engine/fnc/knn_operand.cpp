/*
 * Reads an array value as a list of numbers, stopping at the first element that does not convert;
 * knn_vector_from_value wraps that error's text, so a non-array and a bad element reach its caller
 * as the same error type.
 */
#include "engine/fnc/knn_operand.h"

#include "engine/sql/text/display.h"
#include "engine/sql/value_ops/arithmetic.h"

namespace tolvane::fnc {

Result<std::vector<sql::Number>> array_numbers(const sql::Array& array) {
  std::vector<sql::Number> out;
  out.reserve(array.values.size());
  for (const sql::Value& element : array.values) out.push_back(TRY(sql::value_try_into_number(element)));
  return out;
}

Result<std::vector<sql::Number>> knn_vector_from_value(const sql::Value& value) {
  const auto* array = std::get_if<sql::Array>(&value.variant());
  if (!array) return fail(err::InvalidVectorValue{sql::display(value)});
  auto numbers = array_numbers(*array);
  if (!numbers) return fail(err::InvalidVectorValue{numbers.error().to_string()});
  return numbers;
}

}  // namespace tolvane::fnc
