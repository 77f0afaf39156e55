/*
 * Binds the generic stored_read and stored_write to the concrete list types, with the element
 * headers included here because lists.h only forward-declares Operator; each function returns the
 * template's result, failures included, as it is.
 */
#include "engine/sql/stored/lists.h"

#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/operator.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql::stored {

// A list carries no revision of its own, so a change to the triple's members or their order must
// be made in the read below too.
RevisionResult<void> assignment_list_revisioned_write(const AssignmentList& list, StoredBytes& out) {
  return stored_write(list, out);
}

RevisionResult<AssignmentList> assignment_list_revisioned_read(StoredReader& in) {
  return stored_read<AssignmentList>(in);
}

RevisionResult<ValuesRows> values_rows_revisioned_read(StoredReader& in) { return stored_read<ValuesRows>(in); }

RevisionResult<std::vector<Idiom>> idiom_list_revisioned_read(StoredReader& in) {
  return stored_read<std::vector<Idiom>>(in);
}

RevisionResult<std::vector<Value>> value_list_revisioned_read(StoredReader& in) {
  return stored_read<std::vector<Value>>(in);
}

RevisionResult<std::vector<Geometry>> geometry_list_revisioned_read(StoredReader& in) {
  return stored_read<std::vector<Geometry>>(in);
}

}  // namespace tolvane::sql::stored
