#include "engine/sql/stored/revision_error.h"

#include <fmt/format.h>

#include "engine/err/result.h"
#include "engine/sql/stored/reader.h"

namespace tolvane::sql::stored {

err::RevisionError revision_serialize_error(err::BinaryCodecError failure) {
  return err::RevisionError::serialize(failure.to_string());
}

err::RevisionError revision_deserialize_error(err::BinaryCodecError failure) {
  // A flag byte out of range is named by its kind and byte, as every stored record reports it.
  if (std::holds_alternative<err::BinaryCodecError::InvalidBoolEncoding>(failure.kind)) {
    return err::RevisionError::deserialize(failure.debug());
  }
  return err::RevisionError::deserialize(failure.to_string());
}

err::RevisionError unknown_variant_error(std::string_view type_name, std::uint64_t n) {
  return err::RevisionError::deserialize(fmt::format("Unknown '{}' variant {}.", type_name, n));
}

err::RevisionError invalid_option_error(std::uint8_t tag) {
  return err::RevisionError::deserialize(fmt::format("Invalid option value {}", tag));
}

err::RevisionError fixed_array_eof_error() { return err::RevisionError{err::RevisionError::Io{0}}; }

err::RevisionError nesting_read_error() {
  return err::RevisionError::deserialize(fmt::format("nesting deeper than {} levels", kMaxNesting));
}

err::RevisionError nesting_write_error() {
  return err::RevisionError::serialize(fmt::format("nesting deeper than {} levels", kMaxNesting));
}

EngineError to_engine_error(err::RevisionError error) { return err::Revision{std::move(error)}; }

}  // namespace tolvane::sql::stored
