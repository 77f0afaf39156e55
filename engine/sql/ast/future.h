// Future: a block evaluated only when the value is read (<future> { ... }).
#pragma once

#include "engine/sql/ast/block.h"

namespace tolvane::sql {

struct Future {
  Block value;
  bool operator==(const Future&) const = default;
};

}  // namespace tolvane::sql
