// The pointer text form of paths in JSON Patch documents ("/a/b/0").
//
// Reading: the value's raw text; leading "/" removed; the rest split at every "." and "/" (empty
// pieces count, a trailing one included); a piece that is an optional sign and decimal digits
// within the signed 64-bit range is an index, any other piece a field named exactly as written
// (no "~0"/"~1" unescaping). Never fails.
// Writing: "/" and the path's query text, "]" dropped and "." and "[" turned into "/".
//
// Pure functions; any thread may call them.
#pragma once

#include <string>

#include "engine/sql/fwd.h"

namespace tolvane::sql {

Idiom pointer_to_idiom(const Value& path);
std::string idiom_to_pointer(const Idiom& path);

}  // namespace tolvane::sql
