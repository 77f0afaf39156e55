// Record ranges: a table name, ":", an optional start bound, "..", an optional end bound, with
// nothing between them.
//
//   person:1..100     start 1 included, end 100 excluded
//   person:1>..=100   ">" after the start excludes it, "=" before the end includes it
//   person:..  person:5..  person:..=5   a side left empty is unbounded
//
// The ids are literal keys (record_id_key): the generators such as rand() are not accepted. Every
// miss of the range itself is recoverable, so the value grammar can still read a record id there;
// a failure inside an id (an object literal, say) ends the parse.
#pragma once

#include "engine/sql/fwd.h"
#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

Outcome<sql::Range> record_range(Input in);
// record_range as a Value.
Outcome<sql::Value> range_value(Input in);
// A key followed directly by ">" (excluded), else a key alone (included).
Outcome<sql::Bound> range_start_bound(Input in);
// `marker` directly followed by a key; no marker first: a recoverable Plain at the input.
Outcome<sql::Id> inclusive_end_bound(Input in, char marker);
// "=" followed directly by a key (included), else a key alone (excluded).
Outcome<sql::Bound> range_end_bound(Input in);

}  // namespace tolvane::syn
