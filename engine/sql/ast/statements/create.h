// CreateStatement: CREATE [ONLY] targets [data] [RETURN ...] [TIMEOUT ...] [PARALLEL].
#pragma once

#include <optional>

#include "engine/sql/ast/data.h"
#include "engine/sql/ast/output.h"
#include "engine/sql/ast/timeout.h"
#include "engine/sql/value/values.h"

namespace tolvane::sql {

struct CreateStatement {
  bool only = false;
  Values what;
  std::optional<Data> data;
  std::optional<Output> output;
  std::optional<Timeout> timeout;
  bool parallel = false;
  bool operator==(const CreateStatement&) const = default;
};

}  // namespace tolvane::sql
