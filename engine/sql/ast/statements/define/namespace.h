// DefineNamespaceStatement: DEFINE NAMESPACE name [COMMENT ...]; `id` is the numeric id given when
// it is stored.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/sql/value/ident.h"
#include "engine/sql/value/strand.h"

namespace tolvane::sql {

struct DefineNamespaceStatement {
  std::optional<std::uint32_t> id;
  Ident name;
  std::optional<Strand> comment;
  bool operator==(const DefineNamespaceStatement&) const = default;
};

}  // namespace tolvane::sql
