// Small operations on paths: the texts derived from a path's text (a slash path for patch
// operations, an MD5 name for hidden counter fields), the record-id test, the multi-yield test, the
// rest of a path, building paths, and step equality. Pure functions; thread-safe (the shared `id`
// path is built once, on first use, and only read afterwards).
#pragma once

#include <span>
#include <string>

#include "engine/sql/ast/idiom.h"

namespace tolvane::sql {

// "/" and the path's text with every "]" removed and every "." and "[" made "/": a.b[0] is /a/b/0.
std::string idiom_to_path(const Idiom& idiom);
// The MD5 digest of the path's text, as 32 lower-case hex digits.
std::string idiom_to_hash(const Idiom& idiom);
// The one-part path `id` (by bytes: ID and Id are not it).
const Idiom& id_path();
bool idiom_is_id(const Idiom& idiom);
// Some part is a graph step with an alias.
bool idiom_is_multi_yield(const Idiom& idiom);
// The parts after the first (empty for an empty or one-part path); a view into `idiom`.
std::span<const Part> idiom_next(const Idiom& idiom);
Idiom idiom_push(Idiom idiom, Part part);
// One Field part named `name`, unchanged.
Idiom idiom_from_name(std::string name);
Idiom idiom_clone(const Idiom& idiom);  // a deep copy sharing nothing
// Ident("name"), the name quoted with escapes; multi-line: the name on its own indented line.
std::string ident_debug(const Ident& ident, bool multiline = false);

}  // namespace tolvane::sql
