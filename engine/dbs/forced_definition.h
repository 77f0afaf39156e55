// Whether the definitions a DEFINE forces into the options concern the record at hand: the
// table-view step asks about a forced table list (the first definition is a view reading from the
// record's table), the index step about a forced index list (the first index is on the record's
// table). Names compare as raw bytes. Pure functions; any thread.
#pragma once

#include "engine/sql/fwd.h"

namespace tolvane::dbs {

// `first` is the list's first definition, null for an empty list; `rid` null without a record id.
bool forced_table_applies(const sql::DefineTableStatement* first, const sql::Thing* rid);
bool forced_index_applies(const sql::DefineIndexStatement* first, const sql::Thing* rid);

}  // namespace tolvane::dbs
