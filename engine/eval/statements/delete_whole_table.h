// DELETE of a whole table with nothing to run per record: the table's record keys removed as a
// range, without reading, decoding or passing each record through the document pipeline.
//
// It applies only where the per-record steps would do nothing but remove the record key:
// `DELETE table` (one plain table target, no WHERE, no ONLY, no TIMEOUT, RETURN NONE or none),
// permissions not checked for the session, and a defined table that is no view and has no
// indexes, events, views fed from it, live queries or change feed (its own or its database's),
// and whose records have no graph edges. A table that feeds views also takes it when each view
// table runs nothing per record either (the same rule, save that it is a view and feeds none) and
// every view is one whose groups the delete is proven to empty (doc/view_groups_emptied.h), not
// in an import or a forced run: then those groups are removed whole after the records. Anything
// else answers nullopt and takes the ordinary road, which also gives every error (strict mode and
// an undefined table, say).
#pragma once

#include <optional>

#include "engine/dbs/fwd.h"
#include "engine/err/result.h"
#include "engine/sql/fwd.h"

namespace tolvane::eval {

// The statement's answer (an empty list, as the pipeline gives when no record yields output),
// or nullopt when the statement is not such a delete.
Result<std::optional<sql::Value>> delete_whole_table(const sql::DeleteStatement& s, const dbs::Frame& frame);

}  // namespace tolvane::eval
