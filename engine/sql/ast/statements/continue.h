// ContinueStatement: CONTINUE, which carries nothing.
#pragma once

namespace tolvane::sql {

struct ContinueStatement {
  bool operator==(const ContinueStatement&) const = default;
};

}  // namespace tolvane::sql
