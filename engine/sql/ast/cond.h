// Cond: the WHERE condition, one value.
#pragma once

#include "engine/sql/value/value.h"

namespace tolvane::sql {

struct Cond {
  Value value;
  bool operator==(const Cond&) const = default;
};

}  // namespace tolvane::sql
