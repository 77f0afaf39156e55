// Taking the array out of a value where a computed value must be an array (field projections).
#pragma once

#include "engine/err/result.h"
#include "engine/sql/value/array.h"

namespace tolvane::sql {

// An Array gives its array; any other value fails with TryFrom naming its text and "Vec<Value>".
Result<Array> value_into_array(Value value);

}  // namespace tolvane::sql
