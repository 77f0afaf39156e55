// RelateStatement: RELATE [ONLY] from->kind->with [UNIQUE] [data] [RETURN ...] [TIMEOUT ...]
// [PARALLEL].
#pragma once

#include <optional>

#include "engine/sql/ast/data.h"
#include "engine/sql/ast/output.h"
#include "engine/sql/ast/timeout.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {

struct RelateStatement {
  bool only = false;
  // Declared before `from`, unlike the written order from->kind->with. All three are Values, so a
  // positional initialiser in the written order would still compile with the parts swapped.
  Value kind;
  Value from;
  Value with;
  bool uniq = false;
  std::optional<Data> data;
  std::optional<Output> output;
  std::optional<Timeout> timeout;
  bool parallel = false;
  bool operator==(const RelateStatement&) const = default;
};

}  // namespace tolvane::sql
