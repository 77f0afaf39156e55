// DefineFunctionStatement: DEFINE FUNCTION fn::name($arg: kind, ...) { block } [COMMENT ...]
// [PERMISSIONS ...].
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "engine/sql/ast/block.h"
#include "engine/sql/value/ident.h"
#include "engine/sql/value/kind.h"
#include "engine/sql/ast/permission.h"
#include "engine/sql/value/strand.h"

namespace tolvane::sql {

struct DefineFunctionStatement {
  Ident name;
  // Arguments keep their declared order and equality is positional, so ($a, $b) and ($b, $a)
  // differ; the vector itself does not reject a repeated name.
  std::vector<std::pair<Ident, Kind>> args;
  Block block;
  std::optional<Strand> comment;
  // One Permission for the whole function, where tables and fields carry a Permissions.
  Permission permissions;
  bool operator==(const DefineFunctionStatement&) const = default;
};

}  // namespace tolvane::sql
