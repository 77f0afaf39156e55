// The expression entry: an operand, then optionally a binary operator and, under cut, the rest of
// the expression, merged by precedence (precedence.h). "1 +" ends the parse; "1 " leaves the space.
#pragma once

#include "engine/sql/fwd.h"
#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

// Outcome<sql::Value> binary_expression(Input in);   (grammar.h)

// `left op right` as an Expression value: merged into `right` when that is an expression itself.
sql::Value combine_binary(sql::Value left, sql::Operator op, sql::Value right);

}  // namespace tolvane::syn
