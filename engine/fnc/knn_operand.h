// The operands of nearest-neighbour search as lists of numbers: the value a KNN condition compares
// against, and the elements of an array read as numbers. Numbers keep their kind and order.
// Pure; any thread.
#pragma once

#include <vector>

#include "engine/err/result.h"
#include "engine/sql/value/value.h"

namespace tolvane::fnc {

// Every element a Number; the first that is not ends it with TryFrom (its display text, "Number").
Result<std::vector<sql::Number>> array_numbers(const sql::Array& array);

// An array of numbers; anything else is InvalidVectorValue with the value's display text, and a
// non-number element InvalidVectorValue with the TryFrom text for that element.
Result<std::vector<sql::Number>> knn_vector_from_value(const sql::Value& value);

}  // namespace tolvane::fnc
