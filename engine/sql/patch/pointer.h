// The pointer text form of paths in JSON Patch documents ("/a/b/0"), escaped as JSON Pointer does:
// "~1" stands for "/" and "~0" for "~" inside a piece.
//
// Reading: the value's raw text. A text that starts with "/" is a pointer: leading "/" removed,
// the rest split at every "/" ("." is an ordinary character), each piece unescaped. Any other text
// is a dotted path: split at every "." and every "/", nothing unescaped ("a.b.0" is a.b[0]). Empty
// pieces count, a trailing one included; a piece that is an optional sign and decimal digits
// within the signed 64-bit range is an index, any other piece a field named by it. A "~" not
// followed by "0" or "1" stays as written. Never fails.
// Writing: "/" before each part; a field's name escaped, an index as its number.
//
// Pure functions; any thread may call them.
#pragma once

#include <string>

#include "engine/sql/fwd.h"

namespace tolvane::sql {

Idiom pointer_to_idiom(const Value& path);
std::string idiom_to_pointer(const Idiom& path);

}  // namespace tolvane::sql
