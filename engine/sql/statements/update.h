// UpdateStatement: UPDATE [ONLY] targets [data] [WHERE ...] [RETURN ...] [TIMEOUT ...] [PARALLEL].
#pragma once

#include <optional>

#include "engine/sql/cond.h"
#include "engine/sql/data.h"
#include "engine/sql/output.h"
#include "engine/sql/timeout.h"
#include "engine/sql/values.h"

namespace tolvane::sql {

struct UpdateStatement {
  bool only = false;
  Values what;
  std::optional<Data> data;
  std::optional<Cond> cond;
  std::optional<Output> output;
  std::optional<Timeout> timeout;
  bool parallel = false;
  bool operator==(const UpdateStatement&) const = default;
};

}  // namespace tolvane::sql
