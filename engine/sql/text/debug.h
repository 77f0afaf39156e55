// The debug (diagnostic) text of values, record ids and paths: the variant name with its content,
// as error debug forms and failure reports show them. Kept apart from the value headers for the
// same reason as display.h.
#pragma once

#include <string>

#include "engine/sql/fwd.h"

namespace tolvane::sql {

struct Permission;

std::string debug(const Value& value);
std::string debug(const Thing& thing);
std::string debug(const Idiom& idiom);
// None, Full, or Specific(<the condition's debug text>).
std::string permission_debug(const Permission& p);

}  // namespace tolvane::sql
