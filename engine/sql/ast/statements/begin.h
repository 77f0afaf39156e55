// BeginStatement: BEGIN, which carries nothing.
#pragma once

namespace tolvane::sql {

struct BeginStatement {
  bool operator==(const BeginStatement&) const = default;
};

}  // namespace tolvane::sql
