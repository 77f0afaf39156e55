/*
 * Builds the error values that the key codec's readers and writers return on failure. The
 * functions hold no state and only construct an error; wrapping it into a failed result is left to
 * the caller, as Reader does with decode_failure.
 */
#include "engine/key/ordered/errors.h"

#include <fmt/format.h>

namespace tolvane::key::ordered {

err::KeyDecodeError short_input_error() { return err::KeyDecodeError::io(err::IoError::unexpected_eof()); }

// Kept apart from short_input_error by its text: Reader::take_exact returns this one,
// Reader::fixed the other.
err::KeyDecodeError take_exact_error() {
  return err::KeyDecodeError::io(err::IoError::custom(err::IoErrorKind::UnexpectedEof, "unexpected end of file"));
}

err::KeyDecodeError unterminated_text_error() { return {err::KeyDecodeError::UnexpectedEof{}}; }

err::KeyDecodeError invalid_utf8_error() { return {err::KeyDecodeError::InvalidUtf8{}}; }

err::KeyDecodeError self_describing_error() { return {err::KeyDecodeError::DeserializeAnyUnsupported{}}; }

err::KeyDecodeError invalid_value_error(std::string_view unexpected, std::string_view expected) {
  return err::KeyDecodeError::message(fmt::format("invalid value: {}, expected {}", unexpected, expected));
}

err::KeyDecodeError variant_index_error(std::uint32_t index, std::uint32_t count) {
  // Both formatted strings are temporaries passed as views; they live until this full expression
  // ends, after the final text is built.
  return invalid_value_error(fmt::format("integer `{}`", index), fmt::format("variant index 0 <= i < {}", count));
}

err::KeyDecodeError option_tag_error(std::uint8_t tag) {
  // fmt prints a std::uint8_t as a number, so tag 2 ends the text with "found 2".
  return err::KeyDecodeError::message(fmt::format("expected `0` or `1` for option tag - found {}", tag));
}

err::KeyDecodeError nesting_decode_error() { return err::KeyDecodeError::message("a key nests values too deeply"); }

err::KeyEncodeError nul_text_error() { return err::KeyEncodeError::message("a text in a key contains a NUL byte"); }

err::KeyEncodeError ambiguous_element_error() {
  return err::KeyEncodeError::message("a list element in a key begins with the byte 0x01");
}

err::KeyEncodeError nesting_encode_error() {
  return err::KeyEncodeError::message("a value in a key is nested too deeply");
}

}  // namespace tolvane::key::ordered
