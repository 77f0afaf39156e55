// IfelseStatement: IF condition THEN branch [ELSE IF ...] [ELSE close] END.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "engine/sql/value/value.h"

namespace tolvane::sql {

struct IfelseStatement {
  std::vector<std::pair<Value, Value>> exprs;
  std::optional<Value> close;
  bool operator==(const IfelseStatement&) const = default;
};

}  // namespace tolvane::sql
