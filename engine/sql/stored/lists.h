// The stored forms of the lists, optionals and boxes inside stored records, by element type.
//
//   list<T>   := count:varint T*        no revision, size or terminator of its own
//   option<T> := 0x00 | 0x01 T          any other tag: "Invalid option value <tag>"
//   box<T>    := T
//
// The element's own form is unchanged inside a list (an Idiom, Operator, Value or Geometry keeps
// its revision); a pair or triple is its members in order. A count is never trusted for memory:
// a count larger than the elements present ends with the element reader's end-of-input error.
// Element types are those of stored_types.def. Plain functions; thread-compatible.
#pragma once

#include <optional>
#include <tuple>
#include <vector>

#include "engine/sql/fwd.h"
#include "engine/sql/stored/revisioned.h"
#include "engine/util/box.h"

namespace tolvane::sql {
struct Operator;
namespace geo {
struct Line;
}
}  // namespace tolvane::sql

namespace tolvane::sql::stored {

template <class T>
RevisionResult<std::optional<T>> option_revisioned_read(StoredReader& in) {
  return stored_read<std::optional<T>>(in);
}
template <class T>
RevisionResult<void> option_revisioned_write(const std::optional<T>& x, StoredBytes& out) {
  return stored_write(x, out);
}
template <class T>
RevisionResult<std::vector<T>> list_revisioned_read(StoredReader& in) {
  return stored_read<std::vector<T>>(in);
}
template <class T>
RevisionResult<Box<T>> box_revisioned_read(StoredReader& in) {
  return stored_read<Box<T>>(in);
}

// The assignments of SET and of ON DUPLICATE KEY UPDATE: (idiom, operator, value) triples.
using AssignmentList = std::vector<std::tuple<Idiom, Operator, Value>>;

RevisionResult<void> assignment_list_revisioned_write(const AssignmentList& list, StoredBytes& out);
RevisionResult<AssignmentList> assignment_list_revisioned_read(StoredReader& in);
// INSERT ... VALUES rows, each its own list of (idiom, value) cells; rows may differ in length.
RevisionResult<ValuesRows> values_rows_revisioned_read(StoredReader& in);
RevisionResult<std::vector<Idiom>> idiom_list_revisioned_read(StoredReader& in);
RevisionResult<std::vector<Value>> value_list_revisioned_read(StoredReader& in);
RevisionResult<std::vector<Geometry>> geometry_list_revisioned_read(StoredReader& in);

// Polygon interiors and multi-lines: the line count, then per line its point count and points.
void line_strings_write(const std::vector<geo::Line>& lines, StoredBytes& out);

}  // namespace tolvane::sql::stored
