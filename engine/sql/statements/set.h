// SetStatement: LET $name = what.
#pragma once

#include <string>

#include "engine/sql/value.h"

namespace tolvane::sql {

struct SetStatement {
  std::string name;
  Value what;
  bool operator==(const SetStatement&) const = default;
};

}  // namespace tolvane::sql
