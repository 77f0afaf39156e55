// Idioms: a list of paths (OMIT, the columns of an index).
#pragma once

#include <vector>

#include "engine/sql/ast/idiom_base.h"

namespace tolvane::sql {

struct Idioms {
  std::vector<Idiom> idioms;
  bool operator==(const Idioms&) const = default;
};

}  // namespace tolvane::sql
