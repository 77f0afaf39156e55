// The query of a table view, after DEFINE TABLE ... AS:
//
//   view_select   SELECT fields FROM a, b [WHERE cond] [GROUP ...]   (all under cut after SELECT)
//   table_view    the same bare, or in parentheses with no space inside them
#pragma once

#include "engine/sql/ast/view.h"
#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

// A recoverable miss when the input does not start with SELECT; after it every malformed part is
// a failure, a missing FROM the expectation "FROM".
Outcome<sql::View> view_select(Input in);
// view_select, or "(" view_select ")"; a missing "(" or ")" is a recoverable miss where it was
// expected.
Outcome<sql::View> table_view(Input in);

}  // namespace tolvane::syn
