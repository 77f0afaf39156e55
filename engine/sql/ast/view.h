// View: the SELECT of a table view (DEFINE TABLE ... AS SELECT).
#pragma once

#include <optional>

#include "engine/sql/ast/cond.h"
#include "engine/sql/ast/field.h"
#include "engine/sql/ast/group.h"
#include "engine/sql/value/table.h"

namespace tolvane::sql {

struct View {
  Fields expr;
  Tables what;
  std::optional<Cond> cond;
  std::optional<Groups> group;
  bool operator==(const View&) const = default;
};

}  // namespace tolvane::sql
