/*
 * Starts from a value-initialised T, lets detail::Codec fill it and returns it only on success; X
 * emits one instantiation per type in stored_types.def.
 */
#include "engine/sql/stored/generic.h"
#include "engine/sql/stored/revisioned.h"

namespace tolvane::sql::stored {

template <class T>
RevisionResult<T> stored_read(StoredReader& in) {
  T x{};
  TRY(detail::Codec::read(in, x));
  return x;
}

#define X(T) template RevisionResult<T> stored_read<T>(StoredReader&);
#include "engine/sql/stored/stored_types.def"
#undef X

RevisionResult<Regex> regex_revisioned_read(StoredReader& in) { return detail::Codec::read_regex(in); }

}  // namespace tolvane::sql::stored
