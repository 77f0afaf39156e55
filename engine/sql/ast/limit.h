// Limit: the LIMIT clause, one value.
#pragma once

#include "engine/sql/value/value.h"

namespace tolvane::sql {

struct Limit {
  Value value;
  bool operator==(const Limit&) const = default;
};

}  // namespace tolvane::sql
