#include "engine/sql/stored/lists.h"

#include "engine/sql/stored/generic.h"

namespace tolvane::sql::stored {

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

void line_strings_write(const std::vector<geo::Line>& lines, StoredBytes& out) {
  StoredWriter w(out);
  detail::Codec::write_lines(lines, w);
}

}  // namespace tolvane::sql::stored
