// OutputStatement: RETURN value [FETCH ...].
#pragma once

#include <optional>

#include "engine/sql/ast/fetch.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {

struct OutputStatement {
  Value what;
  std::optional<Fetchs> fetch;
  bool operator==(const OutputStatement&) const = default;
};

}  // namespace tolvane::sql
