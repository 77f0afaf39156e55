// An engine value as the content of a client request (client/methods.h finds this by
// argument-dependent lookup, as it finds the app records' own conversions). A value converts to
// itself by copy: every payload is kept whole, also the parts a field-by-field conversion would
// drop or reset (a live query's session and auth, an index's first distance field, a model call,
// a DEFINE or REMOVE inside a sub-query, a record id still to be generated). It never fails; the
// Result is the shape every content conversion shares.
#pragma once

#include "engine/err/result.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {

inline Result<Value> into_value(const Value& value) { return value; }

}  // namespace tolvane::sql
