// The last step of the value serialiser for a record that announced itself as a record range.
#pragma once

#include <optional>
#include <string>

#include "engine/err/result.h"
#include "engine/sql/value/range.h"

namespace tolvane::sql {

// The Range value of the three collected fields; when any is missing, Encode with
// "`Range` missing required field(s)" (what was supplied is released).
Result<Value> range_ser_end(std::optional<std::string> tb, std::optional<Bound> beg,
                            std::optional<Bound> end);

}  // namespace tolvane::sql
