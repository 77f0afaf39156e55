// DefineModelStatement: DEFINE MODEL ml::name<version> [COMMENT ...] [PERMISSIONS ...]; `hash`
// names the stored model file.
#pragma once

#include <optional>
#include <string>

#include "engine/sql/value/ident.h"
#include "engine/sql/ast/permission.h"
#include "engine/sql/value/strand.h"

namespace tolvane::sql {

struct DefineModelStatement {
  std::string hash;
  Ident name;
  std::string version;
  std::optional<Strand> comment;
  Permission permissions;
  bool operator==(const DefineModelStatement&) const = default;
};

}  // namespace tolvane::sql
