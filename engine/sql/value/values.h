// Values: a list of values that statements use for their targets (the `what` of CREATE and others).
#pragma once

#include <vector>

#include "engine/sql/value/value.h"

namespace tolvane::sql {

struct Values {
  std::vector<Value> values;
  bool operator==(const Values&) const = default;
};

}  // namespace tolvane::sql
