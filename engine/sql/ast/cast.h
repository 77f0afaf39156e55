// Cast: a value to convert to a kind, <kind> value.
#pragma once

#include "engine/sql/value/kind.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {

struct Cast {
  Kind kind;
  Value value;
  bool operator==(const Cast&) const = default;
};

}  // namespace tolvane::sql
