// ValueCombinations: the value arrays one record contributes to a plain or unique index, one per
// entry key. A column whose value is an array contributes its elements one at a time (an empty
// array contributes one Null), unless its path ends in a flatten part, which keeps the array
// whole. Several columns give the cross product of their contributions, the first column varying
// slowest, so every element of every column is reachable through the index. Writing and removing
// entries walk the same combinations, so removing an old value list takes away exactly what was
// written for it. Pure; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "engine/sql/ast/idioms.h"
#include "engine/sql/value/value.h"

namespace tolvane::idx {

class ValueCombinations {
 public:
  // `values` holds one value per column path of `cols`, in column order.
  ValueCombinations(std::vector<sql::Value> values, const sql::Idioms& cols);

  // The next value array (one value per column), or none once every combination was given.
  std::optional<std::vector<sql::Value>> next();

 private:
  std::vector<std::vector<sql::Value>> columns_;  // each column's contributions, never empty
  std::vector<std::size_t> position_;
  bool more_ = true;
};

}  // namespace tolvane::idx
