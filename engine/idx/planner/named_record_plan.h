// The plan of a WHERE of `id = X` alone (X reading no document: id_condition.h) over a table
// without an index over `id`, made without the condition tree. Over such a table the tree holds
// one comparison that no index answers, a field and a value, and nothing else: no index definition,
// no nearest-neighbour request, no index passed over. So the planner's answer is known: a table
// scan for the reason kNoIndexFound under an executor of no index (what QueryExecutor::create
// makes of an empty tree), and the tree's only work that can be seen is X's computing and the
// table's index list. Here X is computed as the tree computes it (a parameter by param_compute,
// fields over one by the path's compute, a record id literal as it is written), once; the
// executor keeps it, and the key read of the record it names (id_read.h) takes it from there
// instead of computing it again.
//
// Taken only where every step succeeds (the rule is built positive): no WITH; the table lists no
// index over the path `id` alone (the tree looks up no other index for this condition, nor reads
// what the session may read of one); X computes to a record id of a number or text id. Anything
// else, a failure of X or of the listing included, leaves the plan to the tree, which computes X
// again and gives every failure where it gives it. Under dbs::ScanForNamedRecord or
// dbs::PipelineForEveryRecord, a test's reference roads, the tree plans every condition.
//
// Statement-local: a plain function over the statement's frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/dbs/fwd.h"
#include "engine/sql/ast/with.h"
#include "engine/sql/value/thing.h"
#include "engine/sql/value/value.h"

namespace tolvane::idx {

// The record id `cond` names over `table`, where its plan is the one above; nothing where the
// condition tree must plan it.
std::optional<sql::Thing> record_named_without_index(const dbs::Frame& frame, std::string_view table,
                                                     const sql::Value& cond, const std::optional<sql::With>& with);

// The plans this thread made without the tree so far: for tests that tell which road a statement
// took.
std::uint64_t plans_without_tree();

}  // namespace tolvane::idx
