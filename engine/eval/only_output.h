// The single-result rule of the ONLY keyword, applied by the data statements to the array their
// iteration answers.
#pragma once

#include <cstdint>

#include "engine/err/result.h"
#include "engine/sql/value/value.h"

namespace tolvane::eval {

enum class OnlyRule : std::uint8_t {
  // CREATE, DELETE, RELATE, UPDATE: exactly one element.
  ExactlyOne,
  // SELECT: at most one element; none gives NONE.
  AtMostOne,
};

// Without `only`, or for a result that is not an array, the result unchanged. Otherwise the one
// element of the array; an empty array is NONE under AtMostOne; any other length fails with
// SingleOnlyOutput.
Result<sql::Value> only_output(sql::Value result, bool only, OnlyRule rule);

}  // namespace tolvane::eval
