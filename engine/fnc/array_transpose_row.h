// One row of a transposed array: ColumnCursor reads one column (an array element's own elements,
// or a lone element once), and array_transpose_row takes the next value of each cursor in turn.
// Rows are not padded: a column that has run out adds nothing, so later values shift left.
// Plain values; one thread.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "engine/sql/value/value.h"

namespace tolvane::fnc {

class ColumnCursor {
 public:
  // Over copies of an array's elements, or over the one value when it is not an array.
  explicit ColumnCursor(const sql::Value& column);

  std::size_t remaining() const { return values_.size() - next_; }
  std::optional<sql::Value> next();

 private:
  std::vector<sql::Value> values_;
  std::size_t next_ = 0;
};

std::vector<sql::Value> array_transpose_row(std::vector<ColumnCursor>& columns);

}  // namespace tolvane::fnc
