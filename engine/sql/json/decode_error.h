// The error of the JSON decoders: one message text, without position. The builders below compose
// every message from fixed pieces, so that all decoders word their failures alike:
//
//   invalid type: <unexpected>, expected <expectation>
//   invalid value: <unexpected>, expected <expectation>
//   invalid length <n>, expected <expectation>
//   missing field `<key>`            duplicate field `<key>`
//   unknown variant `<name>`, expected <names>   (or ", there are no variants")
//   unknown field `<key>`, expected <keys>       (or ", there are no fields")
//
// <unexpected> describes the offending JSON value: null, boolean `true`, integer `5`,
// floating point `5.0`, string "text", sequence, map, or unit variant for a bare variant name.
// Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "engine/sql/json/json.h"

namespace tolvane::sql {

struct DecodeError {
  std::string message;
  bool operator==(const DecodeError&) const = default;
};

template <class T>
using Decoded = std::expected<T, DecodeError>;

namespace decode_text {

inline constexpr std::string_view kUnitVariant = "unit variant";

// How a JSON value is named in a message. type_error and value_error take that text (or
// kUnitVariant); invalid_type and invalid_value describe the JSON value themselves.
std::string unexpected(const Json& j);

std::unexpected<DecodeError> type_error(std::string_view unexpected, std::string_view expected);
std::unexpected<DecodeError> invalid_type(const Json& found, std::string_view expected);
std::unexpected<DecodeError> value_error(std::string_view unexpected, std::string_view expected);
std::unexpected<DecodeError> invalid_value(const Json& found, std::string_view expected);
std::unexpected<DecodeError> invalid_length(std::size_t n, std::string_view expected);
std::unexpected<DecodeError> missing_field(std::string_view key);
std::unexpected<DecodeError> duplicate_field(std::string_view key);
std::unexpected<DecodeError> unknown_variant(std::string_view name,
                                             std::span<const std::string_view> names);
std::unexpected<DecodeError> unknown_field(std::string_view key,
                                           std::span<const std::string_view> keys);
std::unexpected<DecodeError> custom(std::string message);

// `a`; `a` or `b`; one of `a`, `b`, `c`.
std::string name_list(std::span<const std::string_view> names);
// "struct R with N elements" (element when N is 1); the word may be "tuple struct",
// "tuple variant" and the like.
std::string length_expectation(std::string_view words, std::string_view name, std::size_t n);

}  // namespace decode_text
}  // namespace tolvane::sql
