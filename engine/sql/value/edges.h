// Edges: the edges of one record in a direction, restricted to some edge tables.
#pragma once

#include "engine/sql/ast/dir.h"
#include "engine/sql/value/table.h"
#include "engine/sql/value/thing.h"

namespace tolvane::sql {

struct Edges {
  Dir dir = Dir::In;
  Thing from;
  Tables what;
  bool operator==(const Edges&) const = default;
};

}  // namespace tolvane::sql
