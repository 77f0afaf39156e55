// DeleteStatement: DELETE [ONLY] targets [WHERE ...] [RETURN ...] [TIMEOUT ...] [PARALLEL].
#pragma once

#include <optional>

#include "engine/sql/ast/cond.h"
#include "engine/sql/ast/output.h"
#include "engine/sql/ast/timeout.h"
#include "engine/sql/value/values.h"

namespace tolvane::sql {

struct DeleteStatement {
  bool only = false;
  Values what;
  std::optional<Cond> cond;
  std::optional<Output> output;
  std::optional<Timeout> timeout;
  bool parallel = false;
  bool operator==(const DeleteStatement&) const = default;
};

}  // namespace tolvane::sql
