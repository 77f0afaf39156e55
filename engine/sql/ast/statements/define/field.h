// DefineFieldStatement: DEFINE FIELD path ON table [FLEXIBLE] [TYPE ...] [VALUE ...] [ASSERT ...]
// [DEFAULT ...] [PERMISSIONS ...] [COMMENT ...]. `assert_` and `default_` carry a trailing
// underscore (a macro and a keyword); field tables drop it from the name.
#pragma once

#include <optional>

#include "engine/sql/value/ident.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/value/kind.h"
#include "engine/sql/ast/permission.h"
#include "engine/sql/value/strand.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {

struct DefineFieldStatement {
  Idiom name;
  Ident what;
  bool flex = false;
  std::optional<Kind> kind;
  std::optional<Value> value;
  std::optional<Value> assert_;
  std::optional<Value> default_;
  Permissions permissions;
  std::optional<Strand> comment;
  bool operator==(const DefineFieldStatement&) const = default;
};

}  // namespace tolvane::sql
