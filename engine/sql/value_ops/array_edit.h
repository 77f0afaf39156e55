// In-place edits of an array behind "+=", "-=" and "+?=" on a field that holds one:
//
//   array_add_value   the value appended as one element (an array value nests)
//   array_add_array   the other array's elements appended, in order
//   array_sub_value   the first element equal to the value removed, if any
//   array_sub_array   for each element of the other array, the first equal element removed, so
//                     each removes at most one: [1, 1, 2] minus [1, 3] is [1, 2]
//
// Equality is value equality (1 and 1.0 are one value). None of them fails. Pure; any thread.
#pragma once

#include "engine/sql/value/value.h"

namespace tolvane::sql {

Array array_add_value(Array array, Value value);
Array array_add_array(Array array, Array other);
Array array_sub_value(Array array, Value value);
Array array_sub_array(Array array, Array other);

}  // namespace tolvane::sql
