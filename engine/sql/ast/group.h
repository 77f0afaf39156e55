// Group: one path of a GROUP clause; Groups: the clause's list.
#pragma once

#include <vector>

#include "engine/sql/ast/idiom_base.h"

namespace tolvane::sql {

struct Group {
  Idiom value;
  bool operator==(const Group&) const = default;
};

struct Groups {
  std::vector<Group> groups;
  bool operator==(const Groups&) const = default;
};

}  // namespace tolvane::sql
