// The stored (revisioned) form of any value-model or syntax-tree type, and of the lists, optionals
// and boxes that hold them: what the store keeps under its keys. The byte layout is in generic.h.
//
//   StoredBytes out;
//   TRY(stored_write(statement, out));        // appends; a failure leaves what was appended
//   StoredReader in(bytes);
//   auto s = TRY(stored_read<DefineTableStatement>(in));   // advances past exactly its bytes
//
// The templates are instantiated in the codec's sources for the types listed in stored_types.def
// (every record and union of the model and their common containers); another type fails to link.
// Failures are err::RevisionError values, never aborts: damaged input gives Deserialize (or Io
// with code 0 inside a fixed-size byte array), a value nested deeper than kMaxNesting levels
// gives Serialize on writing and Deserialize on reading.
//
// Plain functions over a caller-owned buffer or cursor; thread-compatible.
#pragma once

#include <utility>
#include <vector>

#include "engine/sql/fwd.h"
#include "engine/sql/stored/reader.h"
#include "engine/sql/stored/revision_error.h"
#include "engine/sql/stored/writer.h"

namespace tolvane::sql::stored {

// The rows of INSERT ... VALUES: per row its (field, value) pairs.
using ValuesRows = std::vector<std::vector<std::pair<Idiom, Value>>>;

template <class T>
RevisionResult<void> stored_write(const T& x, StoredBytes& out);
// The same through a writer already inside other records, whose nesting counts on.
template <class T>
RevisionResult<void> stored_write(const T& x, StoredWriter& w);
template <class T>
RevisionResult<T> stored_read(StoredReader& in);

// Regex has no empty state, so it has a reader of its own: the pattern from the regex cache
// ("invalid regex" when it no longer compiles).
RevisionResult<Regex> regex_revisioned_read(StoredReader& in);

}  // namespace tolvane::sql::stored
