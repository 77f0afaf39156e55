// Which record a query result stands for (sign-in and sign-up read it from the result of their
// expression): a record id itself; an object's "id" when that is a record id; the one element of
// a one-element array, looked at the same way. Anything else stands for no record. The value is
// consumed; pure, any thread.
#pragma once

#include <optional>

#include "engine/sql/fwd.h"

namespace tolvane::sql {

std::optional<Thing> value_record(Value value);

}  // namespace tolvane::sql
