#include "engine/sql/stored/record_bytes.h"

#include <algorithm>
#include <cstddef>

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

Result<std::vector<std::uint8_t>> document_to_stored_bytes(const Value& current) {
  // The records a thread writes in a row are mostly of one table and alike in size: the last one's
  // size (an eighth more, and no more than 64 KiB) is made room for at once, instead of growing
  // the bytes through a dozen copies.
  constexpr std::size_t kMostRoom = std::size_t{64} << 10;
  thread_local std::size_t last_size = 0;
  StoredBytes out;
  out.reserve(std::min(last_size + last_size / 8, kMostRoom));
  auto written = value_revisioned_write(current, out);
  if (!written) return fail(to_engine_error(std::move(written).error()));
  last_size = out.size();
  return out;
}

Result<LiveStatement> live_statement_from_stored_bytes(std::span<const std::uint8_t> bytes) {
  StoredReader in(bytes);
  auto live = stored_read<LiveStatement>(in);
  if (!live) return fail(to_engine_error(std::move(live).error()));
  return std::move(*live);
}

}  // namespace tolvane::sql::stored
