// Whether the documents of a PARALLEL statement may run side by side: only when each writes its
// own record (with that record's index entries and graph keys) and nothing else, so that two of
// them can meet only on a record both name or scan, where they take turns (record_turns). A
// statement whose documents may write what several of them share runs in sequence instead:
//   - items reached through graph edges (the same edge comes through both of its ends);
//   - a table with events (their statements may write anything), or one that feeds a view (the
//     group record each document reads and rewrites);
//   - a field's VALUE, ASSERT or DEFAULT, a permission, or a clause of the statement that may
//     write (engine/sql/ast/writeable.h);
//   - a DELETE of a table whose records have graph edges (each end deletes the edge records it
//     holds, and both ends of one edge may be among the statement's records).
// A SELECT writes nothing of its own: it runs side by side unless its expressions may write, or
// a select permission of its tables or their fields may (each document judges it, writes allowed).
//
// Threads: the statement's own, before the iteration starts.
#pragma once

#include <vector>

#include "engine/dbs/fwd.h"
#include "engine/dbs/iterable.h"
#include "engine/dbs/statement_view.h"
#include "engine/err/result.h"

namespace tolvane::dbs {

Result<bool> runs_side_by_side(const Frame& frame, const IterationStatement& stm, const std::vector<Iterable>& items);

}  // namespace tolvane::dbs
