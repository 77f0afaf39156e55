// InsertStatement: INSERT [IGNORE] INTO target data [ON DUPLICATE KEY UPDATE ...] [RETURN ...]
// [TIMEOUT ...] [PARALLEL].
#pragma once

#include <optional>

#include "engine/sql/ast/data.h"
#include "engine/sql/ast/output.h"
#include "engine/sql/ast/timeout.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {

struct InsertStatement {
  Value into;
  Data data;
  bool ignore = false;
  std::optional<Data> update;
  std::optional<Output> output;
  std::optional<Timeout> timeout;
  bool parallel = false;
  bool operator==(const InsertStatement&) const = default;
};

}  // namespace tolvane::sql
