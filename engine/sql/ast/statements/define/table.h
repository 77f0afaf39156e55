// DefineTableStatement: DEFINE TABLE name [DROP] [SCHEMAFULL] [AS SELECT ...] [PERMISSIONS ...]
// [CHANGEFEED ...] [COMMENT ...]; `id` is the numeric id given when it is stored.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/sql/ast/changefeed.h"
#include "engine/sql/value/ident.h"
#include "engine/sql/ast/permission.h"
#include "engine/sql/value/strand.h"
#include "engine/sql/ast/view.h"

namespace tolvane::sql {

struct DefineTableStatement {
  std::optional<std::uint32_t> id;
  Ident name;
  bool drop = false;
  bool full = false;
  std::optional<View> view;
  Permissions permissions;
  std::optional<ChangeFeed> changefeed;
  std::optional<Strand> comment;
  bool operator==(const DefineTableStatement&) const = default;
};

}  // namespace tolvane::sql
