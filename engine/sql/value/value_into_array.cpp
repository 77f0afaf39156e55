/*
 * Moves the array out of the by-value argument without copying elements; otherwise the value stays
 * intact for the error text.
 */
#include "engine/sql/value/value_into_array.h"

#include "engine/err/quoted_value.h"
#include "engine/sql/text/display.h"

namespace tolvane::sql {

Result<Array> value_into_array(Value value) {
  if (auto* a = std::get_if<Array>(&value.variant())) return std::move(*a);
  return fail(err::TryFrom{err::quoted_value(display(value)), "Vec<Value>"});
}

}  // namespace tolvane::sql
