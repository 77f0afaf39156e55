// SetStatement: LET $name = what.
#pragma once

#include <string>

#include "engine/sql/value/value.h"

namespace tolvane::sql {

struct SetStatement {
  std::string name;
  Value what;
  bool operator==(const SetStatement&) const = default;

  // Whether computing it may write: whether `what` may (engine/sql/ast/writeable.cpp).
  bool writeable() const;
};

}  // namespace tolvane::sql
