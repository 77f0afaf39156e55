// DefineTableStatement: DEFINE TABLE name [DROP] [SCHEMAFULL] [AS SELECT ...] [PERMISSIONS ...]
// [CHANGEFEED ...] [COMMENT ...]; `id` is the numeric id given when it is stored.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/sql/changefeed.h"
#include "engine/sql/ident.h"
#include "engine/sql/permission.h"
#include "engine/sql/strand.h"
#include "engine/sql/view.h"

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
