// ThrowStatement: THROW error.
#pragma once

#include "engine/sql/value/value.h"

namespace tolvane::sql {

struct ThrowStatement {
  Value error;
  bool operator==(const ThrowStatement&) const = default;
};

}  // namespace tolvane::sql
