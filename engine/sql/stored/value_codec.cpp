#include "engine/sql/stored/value_codec.h"

#include "engine/sql/stored/revisioned.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql::stored {

RevisionResult<void> value_revisioned_write(const Value& value, StoredBytes& out) {
  return stored_write(value, out);
}

RevisionResult<Value> value_revisioned_read(StoredReader& in) { return stored_read<Value>(in); }

RevisionResult<void> object_revisioned_write(const Object& object, StoredBytes& out) {
  return stored_write(object, out);
}

RevisionResult<Object> object_revisioned_read(StoredReader& in) { return stored_read<Object>(in); }

RevisionResult<void> array_revisioned_write(const Array& array, StoredBytes& out) { return stored_write(array, out); }

RevisionResult<Array> array_revisioned_read(StoredReader& in) { return stored_read<Array>(in); }

Result<Value> value_from_stored_slice(std::span<const std::uint8_t> bytes) {
  StoredReader in(bytes);
  auto value = value_revisioned_read(in);
  if (!value) return fail(to_engine_error(std::move(value).error()));
  return std::move(*value);
}

Result<Value> value_from_stored_bytes(std::vector<std::uint8_t> bytes) {
  return value_from_stored_slice(bytes);
}

}  // namespace tolvane::sql::stored
