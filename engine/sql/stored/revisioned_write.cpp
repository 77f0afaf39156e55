#include "engine/sql/stored/generic.h"
#include "engine/sql/stored/revisioned.h"

namespace tolvane::sql::stored {

template <class T>
RevisionResult<void> stored_write(const T& x, StoredBytes& out) {
  StoredWriter w(out);
  return detail::Codec::write(x, w);
}

#define X(T) template RevisionResult<void> stored_write<T>(const T&, StoredBytes&);
#include "engine/sql/stored/stored_types.def"
#undef X

}  // namespace tolvane::sql::stored
