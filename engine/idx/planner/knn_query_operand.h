// Whether the query operand of a nearest-neighbour condition reads nothing of the record the
// condition is judged on, answered from the syntax alone: such an operand is computed once when
// the statement is planned, as a parameter is, so every path ranks against one vector.
//
// The rule is positive: literals, tables, parameters other than $this and $self, record
// ids of such parts, paths that start from such a value and only step into fields, indexes and
// elements, built-in calls and operators over such parts, casts of them, and SELECT subqueries
// whose targets, LIMIT and START are such parts and which name no $parent. Anything else counts
// as reading the record. Pure; any thread.
#pragma once

#include "engine/sql/value/value.h"

namespace tolvane::idx {

bool knn_operand_reads_no_record(const sql::Value& operand);

}  // namespace tolvane::idx
