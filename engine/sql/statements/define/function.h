// DefineFunctionStatement: DEFINE FUNCTION fn::name($arg: kind, ...) { block } [COMMENT ...]
// [PERMISSIONS ...].
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "engine/sql/block.h"
#include "engine/sql/ident.h"
#include "engine/sql/kind.h"
#include "engine/sql/permission.h"
#include "engine/sql/strand.h"

namespace tolvane::sql {

struct DefineFunctionStatement {
  Ident name;
  // A vector of pairs keeps the arguments in their declared order; the type itself does not rule
  // out a repeated name.
  std::vector<std::pair<Ident, Kind>> args;
  Block block;
  std::optional<Strand> comment;
  // One permission for the whole function, where a table holds a separate one per clause.
  Permission permissions;
  bool operator==(const DefineFunctionStatement&) const = default;
};

}  // namespace tolvane::sql
