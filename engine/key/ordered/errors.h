// The results and failure texts of the order-preserving key codec.
//
// Writers answer EncodeResult (a KeyEncodeError on failure), readers DecodeResult (a
// KeyDecodeError); the engine carries them as its Encode and Decode errors. The texts below are
// fixed: callers and tests compare them.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "engine/err/inner.h"

namespace tolvane::key::ordered {

using KeyBytes = std::vector<std::uint8_t>;

template <class T>
using EncodeResult = std::expected<T, err::KeyEncodeError>;
template <class T>
using DecodeResult = std::expected<T, err::KeyDecodeError>;

inline std::unexpected<err::KeyEncodeError> encode_failure(err::KeyEncodeError e) {
  return std::unexpected<err::KeyEncodeError>(std::move(e));
}
inline std::unexpected<err::KeyDecodeError> decode_failure(err::KeyDecodeError e) {
  return std::unexpected<err::KeyDecodeError>(std::move(e));
}

// --- reader failures ---

// A fixed-width item met the end of the input: Io, "failed to fill whole buffer".
err::KeyDecodeError short_input_error();
// A counted byte run longer than the rest of the input: Io, "unexpected end of file".
err::KeyDecodeError take_exact_error();
// A text without its 0x00 terminator.
err::KeyDecodeError unterminated_text_error();
// A text whose bytes are not UTF-8.
err::KeyDecodeError invalid_utf8_error();
// A read that needs the input to say its own type.
err::KeyDecodeError self_describing_error();
// "invalid value: " unexpected ", expected " expected.
err::KeyDecodeError invalid_value_error(std::string_view unexpected, std::string_view expected);
// "invalid value: integer `n`, expected variant index 0 <= i < count".
err::KeyDecodeError variant_index_error(std::uint32_t index, std::uint32_t count);
// "expected `0` or `1` for option tag - found b".
err::KeyDecodeError option_tag_error(std::uint8_t tag);
// Values nested deeper than a key may hold (a guard against hostile keys).
err::KeyDecodeError nesting_decode_error();

// --- writer refusals ---

// A text holding 0x00 would read back as a shorter text followed by garbage.
err::KeyEncodeError nul_text_error();
// A list element (or object key) whose encoding begins with 0x01 would read as the list's end.
err::KeyEncodeError ambiguous_element_error();
// Values nested deeper than a key may hold.
err::KeyEncodeError nesting_encode_error();

}  // namespace tolvane::key::ordered
