// DefineIndexStatement: DEFINE INDEX name ON table FIELDS cols [UNIQUE | SEARCH ... | MTREE ...]
// [COMMENT ...].
#pragma once

#include <optional>

#include "engine/sql/value/ident.h"
#include "engine/sql/ast/idioms.h"
#include "engine/sql/ast/index.h"
#include "engine/sql/value/strand.h"

namespace tolvane::sql {

struct DefineIndexStatement {
  Ident name;
  Ident what;
  Idioms cols;
  Index index;
  std::optional<Strand> comment;
  bool operator==(const DefineIndexStatement&) const = default;
};

}  // namespace tolvane::sql
