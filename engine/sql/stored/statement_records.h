// The stored (revisioned) forms of the statement and clause records under their own names: the
// write statements, SELECT and LIVE (revision 2, revision 1 still read), the projection, the
// graph step and paths. The layout is generic.h's; these are stored_write / stored_read of
// revisioned.h for one type each.
//
//   StoredBytes out;
//   TRY(create_statement_revisioned_write(create, out));
//   StoredReader in(out);
//   auto back = TRY(create_statement_revisioned_read(in));
//
// Plain functions over a caller-owned buffer or cursor; thread-compatible.
#pragma once

#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/stored/revisioned.h"

namespace tolvane::sql::stored {

#define TOLVANE_STORED_RECORD(stem, T)                                                              \
  inline RevisionResult<void> stem##_revisioned_write(const T& x, StoredBytes& out) {               \
    return stored_write(x, out);                                                                    \
  }                                                                                                 \
  inline RevisionResult<T> stem##_revisioned_read(StoredReader& in) { return stored_read<T>(in); }
TOLVANE_STORED_RECORD(create_statement, CreateStatement)
TOLVANE_STORED_RECORD(update_statement, UpdateStatement)
TOLVANE_STORED_RECORD(relate_statement, RelateStatement)
TOLVANE_STORED_RECORD(insert_statement, InsertStatement)
TOLVANE_STORED_RECORD(select_statement, SelectStatement)
TOLVANE_STORED_RECORD(live_statement, LiveStatement)
TOLVANE_STORED_RECORD(fields, Fields)
TOLVANE_STORED_RECORD(graph, Graph)
#undef TOLVANE_STORED_RECORD

inline RevisionResult<void> idiom_serialize_revisioned(const Idiom& idiom, StoredBytes& out) {
  return stored_write(idiom, out);
}
inline RevisionResult<Idiom> idiom_deserialize_revisioned(StoredReader& in) { return stored_read<Idiom>(in); }

}  // namespace tolvane::sql::stored
