// CreateStatement: CREATE [ONLY] targets [data] [RETURN ...] [TIMEOUT ...] [PARALLEL].
#pragma once

#include <optional>

#include "engine/sql/data.h"
#include "engine/sql/output.h"
#include "engine/sql/timeout.h"
#include "engine/sql/values.h"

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
