// Placeholder debug forms of values, record ids and paths until the value module defines them;
// this file is then deleted. The display texts are engine/sql/display.cpp's: a placeholder here
// would shadow them silently, since a static library takes the first definition it finds.
#include "engine/sql/debug.h"

namespace tolvane::sql {

std::string debug(const Value&) { return {}; }
std::string debug(const Thing&) { return {}; }
std::string debug(const Idiom&) { return {}; }

}  // namespace tolvane::sql
