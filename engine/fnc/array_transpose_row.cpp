/*
 * Builds transposed rows by pulling one value per cursor on each call. The caller keeps the same
 * cursors between calls, because each cursor's position is the only record of which row comes
 * next.
 */
#include "engine/fnc/array_transpose_row.h"

#include <utility>

namespace tolvane::fnc {

ColumnCursor::ColumnCursor(const sql::Value& column) {
  if (const auto* array = std::get_if<sql::Array>(&column.variant())) {
    // The column is const, so its elements are copied; next() can then move them out without
    // touching the source array.
    values_ = array->values;
  } else {
    // A lone value becomes a one-element column: 5 is given in the first row and nothing after it.
    values_.push_back(column);
  }
}

std::optional<sql::Value> ColumnCursor::next() {
  // The position stops at the size and never passes it, so remaining() cannot wrap below zero and
  // further calls keep giving nothing.
  if (next_ == values_.size()) return std::nullopt;
  // The slot is left moved-from, which is fine because the position only goes forward and no slot
  // is read twice.
  return std::move(values_[next_++]);
}

// Advances each cursor by at most one. Columns [1, 2] and [3] give [1, 3], then [2], then an empty
// row; an empty row means that no cursor had a value left.
std::vector<sql::Value> array_transpose_row(std::vector<ColumnCursor>& columns) {
  std::vector<sql::Value> row;
  for (ColumnCursor& column : columns)
    if (auto v = column.next()) row.push_back(std::move(*v));
  return row;
}

}  // namespace tolvane::fnc
