// Array: a list of values, in order; duplicates allowed.
#pragma once

// The definition only: Value holds it in place, so value.h includes this before Value is complete.
// Code that uses it includes engine/sql/value/array.h (which is value.h).

#include <vector>

#include "engine/sql/fwd.h"

namespace tolvane::sql {

struct Array {
  std::vector<Value> values;
  bool operator==(const Array&) const = default;
};

}  // namespace tolvane::sql

