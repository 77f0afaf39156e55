// The plain value of a built-in constant: a float for the math constants, a datetime for
// time::EPOCH. Used where a constant becomes a plain value (the JSON output of values).
#pragma once

#include <variant>

#include "engine/sql/value/constant.h"
#include "engine/sql/value/datetime.h"

namespace tolvane::sql {

std::variant<double, Datetime> constant_value(Constant constant);

}  // namespace tolvane::sql
