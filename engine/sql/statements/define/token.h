// DefineTokenStatement: DEFINE TOKEN name ON level TYPE algorithm VALUE code [COMMENT ...].
#pragma once

#include <optional>
#include <string>

#include "engine/sql/algorithm.h"
#include "engine/sql/base.h"
#include "engine/sql/ident.h"
#include "engine/sql/strand.h"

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
