// DefineDatabaseStatement: DEFINE DATABASE name [COMMENT ...] [CHANGEFEED ...].
#pragma once

#include <cstdint>
#include <optional>

#include "engine/sql/ast/changefeed.h"
#include "engine/sql/value/ident.h"
#include "engine/sql/value/strand.h"

namespace tolvane::sql {

struct DefineDatabaseStatement {
  // Takes part in the comparison: two definitions with the same name, comment and changefeed are
  // unequal if only one has an id.
  std::optional<std::uint32_t> id;
  Ident name;
  std::optional<Strand> comment;
  std::optional<ChangeFeed> changefeed;
  bool operator==(const DefineDatabaseStatement&) const = default;
};

}  // namespace tolvane::sql
