// One entry of a block or of a FOR body, run in the run's own context (`scope`, a child of the
// caller's that LET writes into). Block runs and loop passes differ only in what they do with
// the outcome: see block.cpp and foreach.cpp.
#pragma once

#include <optional>

#include "engine/dbs/fwd.h"
#include "engine/err/result.h"
#include "engine/sql/fwd.h"

namespace tolvane::eval {

// The value that ends the run, if the entry ends it: a RETURN always, a plain value when
// `value_ends` is set; none for every other entry (its value, if any, is dropped). LET refuses
// the protected names (InvalidParam, its value not computed) and otherwise stores the value in
// `scope`; THROW is Thrown, BREAK and CONTINUE their signals. Every failure is the entry's,
// unchanged.
Result<std::optional<sql::Value>> entry_compute(const sql::Entry& entry, bool value_ends, dbs::Context& scope,
                                                const dbs::Frame& frame);

}  // namespace tolvane::eval
