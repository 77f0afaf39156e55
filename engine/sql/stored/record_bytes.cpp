#include "engine/sql/stored/record_bytes.h"

#include "engine/sql/stored/revisioned.h"
#include "engine/sql/stored/value_codec.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql::stored {
namespace {

template <class T>
Result<std::vector<std::uint8_t>> bytes_of(const T& x) {
  StoredBytes out;
  auto written = stored_write(x, out);
  if (!written) return fail(to_engine_error(std::move(written).error()));
  return out;
}

}  // namespace

Result<std::vector<std::uint8_t>> thing_key_bytes(const Thing& thing) { return bytes_of(thing); }

Result<std::vector<std::uint8_t>> document_to_stored_bytes(const Value& current) { return bytes_of(current); }

}  // namespace tolvane::sql::stored
