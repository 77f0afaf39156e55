// Array: a list of values, in order; duplicates allowed.
#pragma once

#include <vector>

#include "engine/sql/fwd.h"

namespace tolvane::sql {

struct Array {
  std::vector<Value> values;
  bool operator==(const Array&) const = default;
};

}  // namespace tolvane::sql

// Array is declared before Value (which holds it); copying or comparing one needs Value complete.
#include "engine/sql/value.h"
