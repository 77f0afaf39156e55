// The operand of an expression and the lists of value alternatives tried where a single value
// stands. The order decides how ambiguous text is read:
//
//   operand           NONE NULL true false (as whole words), a path of two or more parts, future,
//                     cast, call or constant, geometry, subquery, datetime, duration, uuid, number,
//                     unary expression, object, array, block, parameter, regex, mock, edges, range,
//                     record id, quoted text, a path (a plain name)
//   SELECT source     unary expression first, the keywords, then as the operand with a table name
//                     in place of the plain path (before the quoted text): "person" is a table
//   statement target  path, call, subquery, datetime, duration, future, block, parameter, mock,
//                     edges, range, record id, table name
//
// So a quoted text whose content is a date-time, UUID or record id is that typed value; "1h" is a
// duration; "-1" is a number; "{}" an object; "(" a subquery or a parenthesised expression.
// Each holds one nesting level while it runs; a value that may lead a path continues into one.
#pragma once

#include "engine/sql/fwd.h"
#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

// Outcome<sql::Value> operand(Input in);            (grammar.h)
// Outcome<sql::Value> statement_target(Input in);   (grammar.h)
// The operand's alternatives after the keywords and the multi-part path (future ... plain path).
Outcome<sql::Value> operand_alternatives(Input in);
// One SELECT source, with an operator and a right-hand expression after it where one follows (a
// table on the left of the operator becomes a one-part path).
Outcome<sql::Value> select_from_target(Input in);

}  // namespace tolvane::syn
