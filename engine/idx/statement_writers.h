// The full-text and MTREE writers a statement keeps open across its record writes (dbs::Context's
// statement_writers, idx/rebuild_writers.h) hold changed trees and term sets its transaction does
// not have yet. Whatever else reads or changes an index's storage in that statement (a search with
// its scores, highlights and offsets, a nearest-neighbour search, ANALYZE, a definition or
// removal) writes them out first, so that it finds the statement's earlier writes where a read of
// the transaction looks. Inside a transaction block the writers are kept from statement to
// statement and written at COMMIT; between statements the transaction holds them over their
// indexes' keys (idx/rebuild_writers.h), so any road into those keys writes them out first.
#pragma once

#include "engine/dbs/fwd.h"
#include "engine/err/result.h"

namespace tolvane::idx {

// Writes out and lets go the writers the frame's statement keeps for the frame's transaction;
// nothing to do where it keeps none.
Result<void> write_out_statement_writers(const dbs::Frame& frame);

}  // namespace tolvane::idx
