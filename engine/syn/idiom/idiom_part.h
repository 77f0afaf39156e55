// The parts of an idiom (a path into a value) and the small rules they are read from. No rule
// here skips white space before it starts, so «a .b» is the path a followed by other text.
//
//   a  `a b`                  the first part: a field name (never something a number reads)
//   .b  .*                    a field or all fields, after a full stop
//   [*]  [$]  [0]  [NaN]      all, the last element, an index
//   [WHERE x > 1]  [?x > 1]   a condition ("?" or WHERE and its space, then an expression)
//   ["k"]  [$p]  [b.c]        a computed key: a text, a parameter or a basic idiom
//   ...  …                    flatten
//   ->likes                   a graph step (graph_step.h)
//
// A field name must be followed by an ending (ident_ending): «a(» is not a field. After a full
// stop a part must follow, and a "[" must hold one of the forms above and be closed; both end the
// parse otherwise.
#pragma once

#include <string_view>
#include <vector>

#include "engine/sql/fwd.h"
#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

// "NaN" (exact case, nothing after it examined) as Float NaN, else a number literal.
Outcome<sql::Number> part_number(Input in);
// An identifier followed by an ident_ending (looked at, not consumed).
Outcome<sql::Ident> idiom_field_name(Input in);
// Field: a first part; text that a number reads is a recoverable Plain at the input.
Outcome<sql::Part> first_part(Input in);
// What follows a ".": "*" (All) or a field name (Field).
Outcome<sql::Part> dot_part(Input in);
// "..." or "…": Flatten.
Outcome<sql::Part> flatten_mark(Input in);
// "?" and optional space, or WHERE and required space; the value is the text matched.
Outcome<std::string_view> filter_introducer(Input in);
// What may stand as a computed key in brackets: a text, a parameter or a basic idiom, as a Value
// part.
Outcome<sql::Part> bracket_value(Input in);
// One part after the first: flatten, "." and a dot part (under cut), a bracketed part, a graph step.
Outcome<sql::Part> part(Input in);
// Zero or more parts.
Outcome<std::vector<sql::Part>> parts(Input in);
// One or more parts (what continues a value into a path).
Outcome<std::vector<sql::Part>> idiom_parts(Input in);

}  // namespace tolvane::syn
