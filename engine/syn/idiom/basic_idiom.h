// Basic idioms: the plain field paths of SPLIT, ORDER and GROUP, and of a computed key in brackets.
//
//   a  a.b  a.*  a[*]  a[$]  a[0]  a[ 0 ]
//
// No graph step, flatten mark, computed key or condition: each refusal names itself
// (explanations.h) where the grammar sees one. A bracket it cannot read ends the path before the
// "[" (recoverably), so the clause that asked for it goes on there. The only idiom rule that holds
// a nesting level while it runs.
#pragma once

#include "engine/sql/fwd.h"
#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

// Errors name "a basic idiom"; nested too deep: the failure DepthLimit.
Outcome<sql::Idiom> basic_idiom(Input in);
// "." and a dot part (under cut, a flatten mark explained), else a bracketed basic part.
Outcome<sql::Part> basic_idiom_part(Input in);
// "[", the content and "]"; errors name "$, * or a number", explained when a condition or a
// computed key stands there.
Outcome<sql::Part> basic_bracket_part(Input in);
// A basic idiom as a SPLIT, ORDER or GROUP clause names it: a bracket after it that holds a
// condition or a computed key ends the parse with its explanation, where basic_idiom would leave
// the "[" to the clause and the explanation would be lost.
Outcome<sql::Idiom> clause_basic_idiom(Input in);
// "*" (All), "$" (Last) or a number (Index), then the closing bracket.
Outcome<sql::Part> basic_selector_close(Input in);

}  // namespace tolvane::syn
