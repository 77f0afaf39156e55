// Fetch: one path of a FETCH clause; Fetchs: the clause's list.
#pragma once

#include <vector>

#include "engine/sql/ast/idiom_base.h"

namespace tolvane::sql {

struct Fetch {
  Idiom value;
  bool operator==(const Fetch&) const = default;
};

struct Fetchs {
  std::vector<Fetch> fetchs;
  bool operator==(const Fetchs&) const = default;
};

}  // namespace tolvane::sql
