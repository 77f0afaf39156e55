/*
 * Builds the failures the stored form reports, each an err::RevisionError holding finished text.
 * Codec failures keep their debugging form, while unknown variants, bad option tags and excess
 * nesting get texts formatted here, as Deserialize for reading and Serialize for writing.
 * to_engine_error is the last step, moving the finished error into the engine's own type.
 */
#include "engine/sql/stored/revision_error.h"

#include <fmt/format.h>

#include "engine/err/result.h"
#include "engine/sql/stored/reader.h"

namespace tolvane::sql::stored {

// A failure of the primitive codec is carried as its debugging form, the kind and its payload:
// Io(Error { kind: UnexpectedEof, ... }), Custom("Invalid u32 ..."), InvalidBoolEncoding(2).
err::RevisionError revision_serialize_error(err::BinaryCodecError failure) {
  return err::RevisionError::serialize(failure.debug());
}

err::RevisionError revision_deserialize_error(err::BinaryCodecError failure) {
  return err::RevisionError::deserialize(failure.debug());
}

// The text says variant even when n is a revision: the bytes 02 00 read as a Value give "Unknown
// 'Value' variant 2."
err::RevisionError unknown_variant_error(std::string_view type_name, std::uint64_t n) {
  return err::RevisionError::deserialize(fmt::format("Unknown '{}' variant {}.", type_name, n));
}

err::RevisionError invalid_option_error(std::uint8_t tag) {
  return err::RevisionError::deserialize(fmt::format("Invalid option value {}", tag));
}

err::RevisionError fixed_array_eof_error() {
  return revision_deserialize_error(StoredReader::eof());
}

err::RevisionError nesting_read_error() {
  return err::RevisionError::deserialize(fmt::format("nesting deeper than {} levels", kMaxNesting));
}

err::RevisionError nesting_write_error() {
  return err::RevisionError::serialize(fmt::format("nesting deeper than {} levels", kMaxNesting));
}

EngineError to_engine_error(err::RevisionError error) { return err::Revision{std::move(error)}; }

}  // namespace tolvane::sql::stored
