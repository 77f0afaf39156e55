// BreakStatement: BREAK, which carries nothing.
#pragma once

namespace tolvane::sql {

struct BreakStatement {
  bool operator==(const BreakStatement&) const = default;
};

}  // namespace tolvane::sql
