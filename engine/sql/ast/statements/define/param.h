// DefineParamStatement: DEFINE PARAM $name VALUE value [COMMENT ...] [PERMISSIONS ...].
#pragma once

#include <optional>

#include "engine/sql/value/ident.h"
#include "engine/sql/ast/permission.h"
#include "engine/sql/value/strand.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {

struct DefineParamStatement {
  Ident name;
  Value value;
  std::optional<Strand> comment;
  Permission permissions;
  bool operator==(const DefineParamStatement&) const = default;
};

}  // namespace tolvane::sql
