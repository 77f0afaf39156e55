#include "engine/sql/stored/record_bytes.h"

#include "engine/sql/stored/revisioned.h"
#include "engine/sql/stored/value_codec.h"
#include "engine/sql/ast/statements/live.h"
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

Result<Thing> thing_from_key_bytes(std::span<const std::uint8_t> bytes) {
  StoredReader in(bytes);
  auto thing = stored_read<Thing>(in);
  if (!thing) return fail(to_engine_error(std::move(thing).error()));
  if (!in.empty()) return fail(err::Revision{err::RevisionError::deserialize("a record key holds bytes after its record id")});
  return std::move(*thing);
}

Result<std::vector<std::uint8_t>> document_to_stored_bytes(const Value& current) { return bytes_of(current); }

Result<LiveStatement> live_statement_from_stored_bytes(std::span<const std::uint8_t> bytes) {
  StoredReader in(bytes);
  auto live = stored_read<LiveStatement>(in);
  if (!live) return fail(to_engine_error(std::move(live).error()));
  return std::move(*live);
}

}  // namespace tolvane::sql::stored
