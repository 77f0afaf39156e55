// The element kind of a list kind, which DEFINE FIELD uses to type the elements of a list field.
#pragma once

#include <optional>

#include "engine/sql/value/kind.h"

namespace tolvane::sql {

// Option looks through to its kind; Array and Set give their element kind; Either gives an Either
// of the element kinds of those members that have one (none when no member has one); any other
// kind has none.
std::optional<Kind> kind_inner(const Kind& kind);

}  // namespace tolvane::sql
