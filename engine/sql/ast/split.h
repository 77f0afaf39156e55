// Split: one path of a SPLIT clause; Splits: the clause's list.
#pragma once

#include <vector>

#include "engine/sql/ast/idiom_base.h"

namespace tolvane::sql {

struct Split {
  Idiom value;
  bool operator==(const Split&) const = default;
};

struct Splits {
  std::vector<Split> splits;
  bool operator==(const Splits&) const = default;
};

}  // namespace tolvane::sql
