// array_uniq: an array without its repeated values. The first occurrence of each value stays where
// it was and every later one is dropped; equality is value equality (numbers across kinds, so 1
// and 1.0 are one value). Casts and coercions to set kinds and array::distinct use it.
// Pure; any thread.
#pragma once

#include "engine/sql/value/value.h"

namespace tolvane::sql {

Array array_uniq(Array array);

}  // namespace tolvane::sql
