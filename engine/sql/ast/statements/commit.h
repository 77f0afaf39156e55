// CommitStatement: COMMIT, which carries nothing.
#pragma once

namespace tolvane::sql {

struct CommitStatement {
  bool operator==(const CommitStatement&) const = default;
};

}  // namespace tolvane::sql
