#include "engine/sql/stored/generic.h"
#include "engine/sql/stored/lists.h"
#include "engine/sql/stored/revisioned.h"

namespace tolvane::sql::stored {

template <class T>
RevisionResult<void> stored_write(const T& x, StoredWriter& w) {
  return detail::Codec::write(x, w);
}

template <class T>
RevisionResult<void> stored_write(const T& x, StoredBytes& out) {
  StoredWriter w(out);
  return detail::Codec::write(x, w);
}

#define X(T)                                                                \
  template RevisionResult<void> stored_write<T>(const T&, StoredWriter&); \
  template RevisionResult<void> stored_write<T>(const T&, StoredBytes&);
#include "engine/sql/stored/stored_types.def"
#undef X

// Here rather than with the other list forms (lists.cpp): the field-table codec is compiled only
// where it is instantiated.
void line_strings_write(const std::vector<geo::Line>& lines, StoredBytes& out) {
  StoredWriter w(out);
  detail::Codec::write_lines(lines, w);
}

}  // namespace tolvane::sql::stored
