// The four in-place array edits of the assignment operators.
#include "engine/sql/value_ops/array_edit.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace tolvane::sql {

Array array_add_value(Array array, Value value) {
  array.values.push_back(std::move(value));
  return array;
}

// Elements are moved out of the by-value parameter, so nothing is copied unless the caller copied
// it in.
Array array_add_array(Array array, Array other) {
  array.values.insert(array.values.end(), std::make_move_iterator(other.values.begin()),
                      std::make_move_iterator(other.values.end()));
  return array;
}

Array array_sub_value(Array array, Value value) {
  const auto it = std::ranges::find(array.values, value);
  // Erasing at end() is undefined, so a value that isn't found must skip the call.
  if (it != array.values.end()) array.values.erase(it);
  return array;
}

Array array_sub_array(Array array, Array other) {
  // Each round searches the already shortened array, so a repeated element removes the next equal
  // one.
  for (Value& v : other.values) array = array_sub_value(std::move(array), std::move(v));
  return array;
}

}  // namespace tolvane::sql
