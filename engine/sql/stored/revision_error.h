// The errors of the revisioned layer, err::RevisionError (Io, Serialize, Deserialize,
// Conversion), and how failures of the primitive codec become one.
//
// A primitive failure is carried as its debugging form: the codec error's kind, then its payload
// in parentheses: "Io(Error { kind: UnexpectedEof, message: \"failed to fill whole buffer\" })",
// "Custom(\"Invalid u32 4294967296: you may have a version disagreement?\")", "InvalidBoolEncoding(2)",
// "InvalidUtf8Encoding(Utf8Error { valid_up_to: 0, error_len: Some(1) })". The layer's own failures
// carry their own texts ("Unknown 'Value' variant 29.", "Invalid option value 2").
// Engine code that reads stored bytes reports a RevisionError as EngineError Revision.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "engine/err/fwd.h"
#include "engine/err/inner.h"

namespace tolvane::sql::stored {

template <class T>
using RevisionResult = std::expected<T, err::RevisionError>;

// Serialize / Deserialize carrying the failure's text (above); the failure is released.
err::RevisionError revision_serialize_error(err::BinaryCodecError failure);
err::RevisionError revision_deserialize_error(err::BinaryCodecError failure);

// "Unknown '<type>' variant <n>.": a revision or a variant index the type does not have.
err::RevisionError unknown_variant_error(std::string_view type_name, std::uint64_t n);
// "Invalid option value <b>": an optional's tag byte other than 0 or 1.
err::RevisionError invalid_option_error(std::uint8_t tag);
// The input ended inside a fixed-size byte array (a Uuid's or a Decimal's 16 bytes): the same
// end-of-input failure as every other item.
err::RevisionError fixed_array_eof_error();
// More records open inside one another than kMaxNesting.
err::RevisionError nesting_read_error();
err::RevisionError nesting_write_error();

// The engine error that carries it: "Versioned error: ...".
EngineError to_engine_error(err::RevisionError error);

}  // namespace tolvane::sql::stored
