// Reads of the revisioned layer's small state records: a primitive read whose failure becomes the
// layer's Deserialize error, varints, and an optional varint behind its 00/01 tag byte.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "engine/sql/stored/reader.h"
#include "engine/sql/stored/revision_error.h"
#include "engine/sql/stored/varint.h"

namespace tolvane::sql::stored {

template <class T>
RevisionResult<T> revision_field(CodecResult<T> read) {
  if (!read) return std::unexpected(revision_deserialize_error(std::move(read).error()));
  return std::move(*read);
}

inline RevisionResult<std::uint64_t> revision_varint(StoredReader& in) { return revision_field(varint_read(in)); }

// 00 for none, 01 and a varint for some; any other tag is "Invalid option value <b>".
inline RevisionResult<std::optional<std::uint64_t>> revision_optional_varint(StoredReader& in) {
  auto tag = revision_field(in.byte());
  if (!tag) return std::unexpected(std::move(tag).error());
  if (*tag == 0) return std::optional<std::uint64_t>();
  if (*tag != 1) return std::unexpected(invalid_option_error(*tag));
  auto v = revision_varint(in);
  if (!v) return std::unexpected(std::move(v).error());
  return std::optional<std::uint64_t>(*v);
}

}  // namespace tolvane::sql::stored
