// Embedded script bodies and call argument lists.
//
// A script body is kept as source text: it runs from the character after "{" to the "}" that
// closes no inner "{". Braces inside quoted texts ('', "", ``) and inside /* */ and // comments do
// not count; "--" and "#" are code in a script. Nested braces each hold one nesting level, so the
// depth limit bounds how deeply braces nest.
//
// An argument list is "(" values separated by commas ")", a comma before ")" allowed. After "("
// every miss ends the parse: (1 2) is a missing-delimiter error naming the "(".
#pragma once

#include <string_view>
#include <vector>

#include "engine/sql/fwd.h"
#include "engine/syn/frame/outcome.h"
#include "engine/syn/literal/object_literal.h"

namespace tolvane::syn {

// The body text (a view of the input); the rest starts at the closing "}" or wherever the body
// stopped.
Outcome<std::string_view> script_body(Input in);
// One piece of a body: comments, a nested block, a quoted text, a lone "/" or a run of other code.
Outcome<std::string_view> script_piece(Input in);
// White space, one or more /* */ or // comments, white space.
Outcome<std::string_view> script_comments(Input in);

// The arguments of a call, read by binary_expression; `closing` is the closing character.
Outcome<std::vector<sql::Value>> argument_list(Input in, char closing);
Outcome<std::vector<sql::Value>> argument_list_of(Input in, char closing, ValueRule argument);
// One argument: the value under cut, then optional space.
Outcome<sql::Value> argument(Input in);

}  // namespace tolvane::syn
