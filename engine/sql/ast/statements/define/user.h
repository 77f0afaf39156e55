// DefineUserStatement: DEFINE USER name ON level PASSHASH hash ROLES ... [COMMENT ...]; `code` is
// the user's signing key.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/sql/ast/base.h"
#include "engine/sql/value/ident.h"
#include "engine/sql/value/strand.h"

namespace tolvane::sql {

struct DefineUserStatement {
  Ident name;
  Base base;
  std::string hash;
  std::string code;
  std::vector<Ident> roles;
  std::optional<Strand> comment;
  bool operator==(const DefineUserStatement&) const = default;
};

}  // namespace tolvane::sql
