// The stored form of a Value: what every record of the store is.
//
//   value := revision:1 variant:0..28 payload      (None is 01 00, true 01 02 01, 5 01 03 01 00 0A)
//   object := revision:1 count (key:text value)*   keys ascending; a later duplicate key wins
//   array := revision:1 count value*
//
// Readers consume exactly one value and leave what follows; writers append. Failures are
// err::RevisionError values (see revisioned.h); the from_stored conversions, used where a record's
// bytes come back from the store, report them as EngineError Revision ("Versioned error: ...").
// Plain functions; thread-compatible.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/err/result.h"
#include "engine/sql/fwd.h"
#include "engine/sql/stored/reader.h"
#include "engine/sql/stored/revision_error.h"
#include "engine/sql/stored/writer.h"

namespace tolvane::sql::stored {

RevisionResult<void> value_revisioned_write(const Value& value, StoredBytes& out);
RevisionResult<Value> value_revisioned_read(StoredReader& in);

RevisionResult<void> object_revisioned_write(const Object& object, StoredBytes& out);
RevisionResult<Object> object_revisioned_read(StoredReader& in);

RevisionResult<void> array_revisioned_write(const Array& array, StoredBytes& out);
RevisionResult<Array> array_revisioned_read(StoredReader& in);

// A record's bytes as read from the store (the buffer is released), or a borrowed slice of them.
Result<Value> value_from_stored_bytes(std::vector<std::uint8_t> bytes);
Result<Value> value_from_stored_slice(std::span<const std::uint8_t> bytes);

}  // namespace tolvane::sql::stored
