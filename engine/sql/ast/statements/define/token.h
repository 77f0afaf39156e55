// DefineTokenStatement: DEFINE TOKEN name ON level TYPE algorithm VALUE code [COMMENT ...].
#pragma once

#include <optional>
#include <string>

#include "engine/sql/ast/algorithm.h"
#include "engine/sql/ast/base.h"
#include "engine/sql/value/ident.h"
#include "engine/sql/value/strand.h"

namespace tolvane::sql {

struct DefineTokenStatement {
  Ident name;
  Base base;
  Algorithm kind = Algorithm::EdDSA;
  std::string code;
  std::optional<Strand> comment;
  bool operator==(const DefineTokenStatement&) const = default;
};

}  // namespace tolvane::sql
