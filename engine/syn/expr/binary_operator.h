// Operator recognition. The rules only recognise: trees and precedence are the expression
// grammar's (binary_expression.cpp, precedence.h).
//
//   binary_operator   after an operand: optional space, a symbol, optional space; else required
//                     space, an operator word, required space ("a AND b", never "a ANDb")
//   assign_operator   "=", "+=", "-=", "+?=" with no space (the SET clauses put it around)
//
// The symbols, longest first where one begins another:
//   || && ?: ?? == != *= ?= = !~ *~ ?~ ~ @@/@n@ <k>/<|k|> <= < >= > ** + - * × ∙ / ÷
//   ∋ ∌ ∈ ∉ ⊇ ⊃ ⊅ ⊆ ⊂ ⊄
// The words (any case, as prefixes; the required space after them keeps "OR" from "ORDER"):
//   OR AND "IS NOT" IS CONTAINSALL CONTAINSANY CONTAINSNONE CONTAINSNOT CONTAINS ALLINSIDE
//   ANYINSIDE NONEINSIDE NOTINSIDE INSIDE OUTSIDE INTERSECTS "NOT IN" IN
#pragma once

#include "engine/sql/fwd.h"
#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

// Outcome<sql::Operator> binary_operator(Input in);   (grammar.h)
// Outcome<sql::Operator> assign_operator(Input in);   (grammar.h)

// The symbol alternatives alone, no space around them; when none matches, the error of "⊄".
Outcome<sql::Operator> symbolic_operator(Input in);
// False only where binary_operator surely misses recoverably (Plain at the input): no space,
// comment or operator symbol can begin here.
bool binary_operator_may_start(Input in);
// The word alternatives alone, no space around them; when none matches, the error of "IN".
Outcome<sql::Operator> keyword_operator(Input in);

}  // namespace tolvane::syn
