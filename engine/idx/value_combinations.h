// ValueCombinations: the value arrays one record contributes to a plain or unique index, one per
// entry key. A column whose value is an array contributes its elements one at a time (an empty
// array contributes one Null), unless its path ends in a flatten part, which keeps the array
// whole. Several columns are walked one after another, never rewound: the first column runs
// through its elements while the others stay on their first, then the second runs through the
// rest of its own while the first stays on its last, and so on; [a, b] and [x, y] give [a, x],
// [b, x], [b, y]. Stored entries follow this walk, and writing and removing entries walk alike,
// so removing an old value list takes away exactly what was written for it. Pure; any thread.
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
