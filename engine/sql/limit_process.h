// The row counts of the LIMIT and START clauses: SELECT evaluates LIMIT early for its ONLY check,
// the iterator both before it iterates.
#pragma once

#include <cstdint>

#include "engine/err/result.h"
#include "engine/sql/fwd.h"

namespace tolvane::dbs {
class Context;
class Options;
}  // namespace tolvane::dbs
namespace tolvane::kvs {
class SharedTransaction;
}

namespace tolvane::sql {

struct CurrentDoc;
struct Limit;
struct Start;

// The clause's value evaluated (against `doc`, which may be null): a non-negative Int is the
// count, 0 included. Anything else (a negative Int, every Float and Decimal even when whole, a
// text, NONE, NULL ...) is InvalidLimit with the value's raw text. Evaluation errors pass through.
Result<std::uint64_t> limit_process(const Limit& limit, const dbs::Context& ctx, const dbs::Options& opt,
                                    kvs::SharedTransaction& txn, const CurrentDoc* doc);
// The same for START; the refusal is InvalidStart.
Result<std::uint64_t> start_process(const Start& start, const dbs::Context& ctx, const dbs::Options& opt,
                                    kvs::SharedTransaction& txn, const CurrentDoc* doc);

}  // namespace tolvane::sql
