// ForeachStatement: FOR $param IN range { block }.
#pragma once

#include "engine/sql/ast/block.h"
#include "engine/sql/value/param.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {

struct ForeachStatement {
  Param param;
  Value range;
  Block block;
  bool operator==(const ForeachStatement&) const = default;
};

}  // namespace tolvane::sql
