// Graph steps: the path part that follows edges between records.
//
//   ->likes  <-likes  <->likes        a direction and one edge table, nothing between them
//   ->?                               any edge table
//   ->(likes, follows)                a list of tables in parentheses ("(?)" is any table)
//   ->(likes WHERE since > 2020 AS friends)
//                                     with a condition and an alias, each optional, in this order
//
// A step whose "(" is not closed ends the parse with a missing-delimiter error naming the "(";
// a WHERE or AS that does not continue as it must is dropped, so that error is what follows it.
// The step's projection is always all fields; its split, group, order, limit and start are empty.
#pragma once

#include "engine/sql/ast/dir.h"
#include "engine/sql/fwd.h"
#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

// "<->" (Both), else "<-" (In), else "->" (Out); else a recoverable Plain at the input.
Outcome<sql::Dir> direction(Input in);
// A whole graph step; no arrow, or an arrow followed by none of "?", a table name or "(", is a
// recoverable miss.
Outcome<sql::Graph> graph_part(Input in);

}  // namespace tolvane::syn
