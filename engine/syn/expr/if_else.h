// IF/ELSE in its two forms, which do not mix:
//
//   IF a THEN b [ELSE IF c THEN d]... [ELSE e] END     worded: any values as branches
//   IF a { b } [ELSE IF c { d }]... [ELSE { e }]       braced: blocks, no END
//
// Up to the first branch nothing is under cut (so "IF a THEN b" without END is a recoverable
// miss); after "ELSE IF " or a lone "ELSE " every error ends the parse. White space is required
// around the condition in both forms ("IF a{ b }" is no IF/ELSE). A branch that holds a statement
// which may not stand there ("IF a THEN INFO FOR DB END", "IF a { USE NS n }") ends the parse
// with the hint "This statement is not allowed in a subquery" at that statement.
#pragma once

#include "engine/sql/fwd.h"
#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

Outcome<sql::IfelseStatement> if_else(Input in);

}  // namespace tolvane::syn
