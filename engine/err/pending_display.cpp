// Placeholder text forms of values, record ids and paths until the value module is merged: the
// value module defines these functions in engine/sql/display.cpp, and this file is then deleted
// (keeping both fails the link with duplicate symbols, on purpose).
#include "engine/err/pending_value_types.h"
#include "engine/sql/debug.h"
#include "engine/sql/display.h"

namespace tolvane::err {
const int kValueModulePending = 1;
}  // namespace tolvane::err

namespace tolvane::sql {

std::string display(const Value&) { return {}; }
std::string display(const Thing&) { return {}; }
std::string display(const Idiom&) { return {}; }
std::string debug(const Value&) { return {}; }
std::string debug(const Thing&) { return {}; }
std::string debug(const Idiom&) { return {}; }

}  // namespace tolvane::sql
