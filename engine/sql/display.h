// The display text of values, record ids and paths: what query results, error messages and the
// client show. Kept behind its own small header so that error texts can render values without
// pulling the value headers in.
#pragma once

#include <string>

#include "engine/sql/fwd.h"

namespace tolvane::sql {

std::string display(const Value& value);
std::string display(const Thing& thing);  // table:id
std::string display(const Idiom& idiom);
// An identifier as written: bare when plain, otherwise in backquotes with ` escaped as \`.
std::string display(const Ident& ident);

}  // namespace tolvane::sql
