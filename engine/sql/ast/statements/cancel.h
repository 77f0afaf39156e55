// CancelStatement: CANCEL, which carries nothing.
#pragma once

namespace tolvane::sql {

struct CancelStatement {
  bool operator==(const CancelStatement&) const = default;
};

}  // namespace tolvane::sql
