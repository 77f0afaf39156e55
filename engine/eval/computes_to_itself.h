// computes_to_itself: whether computing a value can only give back an equal copy of it, so that a
// caller may copy (or read) the value instead of walking it through `compute` node by node.
#pragma once

#include "engine/dbs/fwd.h"
#include "engine/sql/fwd.h"

namespace tolvane::eval {

// True for plain data all the way down (no parameter, path, call, expression, sub-query, future,
// cast, range or id to generate) that `compute` under `opt` would not refuse for its nesting: every
// level of it stays within the computation depth left to the options.
bool computes_to_itself(const sql::Value& value, const dbs::Options& opt);

}  // namespace tolvane::eval
