// Start: the START clause, one value.
#pragma once

#include "engine/sql/value/value.h"

namespace tolvane::sql {

struct Start {
  Value value;
  bool operator==(const Start&) const = default;
};

}  // namespace tolvane::sql
