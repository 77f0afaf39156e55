// The row counts of the LIMIT and START clauses: SELECT evaluates LIMIT early for its ONLY check,
// the iterator both before it iterates.
#pragma once

#include <cstdint>

#include "engine/dbs/fwd.h"
#include "engine/err/result.h"
#include "engine/sql/fwd.h"

namespace tolvane::eval {

// The clause's value evaluated (against the frame's document, which may be null): a non-negative
// Int is the count, 0 included. Anything else (a negative Int, every Float and Decimal even when
// whole, a text, NONE, NULL ...) is InvalidLimit with the value's raw text. Evaluation errors pass
// through.
Result<std::uint64_t> limit_process(const sql::Limit& limit, const dbs::Frame& frame);
// The same for START; the refusal is InvalidStart.
Result<std::uint64_t> start_process(const sql::Start& start, const dbs::Frame& frame);

}  // namespace tolvane::eval
