/*
 * Turns each way a decode can fail into one sentence and returns it as the error side of
 * std::expected, which converts to a Decoded of whatever type the decoder returns. The type and
 * value builders come in pairs: the one that takes a JSON value has it described by the first
 * function here, then passes that text to its partner. Every builder ends in custom, where the
 * DecodeError itself is made.
 */
#include "engine/sql/json/decode_error.h"

#include <cstdint>

#include <fmt/format.h>

#include "engine/util/debug_text.h"

namespace tolvane::sql::decode_text {

std::string unexpected(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      return "null";
    case Json::value_t::boolean:
      return j.get<bool>() ? "boolean `true`" : "boolean `false`";
    // The parser stores a non-negative integer as unsigned and a negative one as signed. Reading
    // each with its own type keeps 9223372036854775808, one above the int64 maximum, from printing
    // as a negative number.
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", j.get<std::uint64_t>());
    case Json::value_t::number_integer:
      return fmt::format("integer `{}`", j.get<std::int64_t>());
    case Json::value_t::number_float:
      // The shortest text that reads back, a whole number keeping its point (5.0).
      return fmt::format("floating point `{}`", util::float_with_point(j.get<double>()));
    case Json::value_t::string:
      return "string " + util::quoted(j.get_ref<const std::string&>());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::binary:
      return "byte array";
    case Json::value_t::object:
      return "map";
  }
  return "null";
}

std::unexpected<DecodeError> type_error(std::string_view unexpected, std::string_view expected) {
  return custom(fmt::format("invalid type: {}, expected {}", unexpected, expected));
}

// The parameter is called found because one called unexpected would hide the function that the
// body calls.
std::unexpected<DecodeError> invalid_type(const Json& found, std::string_view expected) {
  return type_error(unexpected(found), expected);
}

std::unexpected<DecodeError> value_error(std::string_view unexpected, std::string_view expected) {
  return custom(fmt::format("invalid value: {}, expected {}", unexpected, expected));
}

std::unexpected<DecodeError> invalid_value(const Json& found, std::string_view expected) {
  return value_error(unexpected(found), expected);
}

std::unexpected<DecodeError> invalid_length(std::size_t n, std::string_view expected) {
  return custom(fmt::format("invalid length {}, expected {}", n, expected));
}

std::unexpected<DecodeError> missing_field(std::string_view key) {
  return custom(fmt::format("missing field `{}`", key));
}

std::unexpected<DecodeError> duplicate_field(std::string_view key) {
  return custom(fmt::format("duplicate field `{}`", key));
}

std::unexpected<DecodeError> unknown_variant(std::string_view name,
                                             std::span<const std::string_view> names) {
  // Tested first because name_list would give "one of " with nothing after it for an empty span.
  if (names.empty()) return custom(fmt::format("unknown variant `{}`, there are no variants", name));
  return custom(fmt::format("unknown variant `{}`, expected {}", name, name_list(names)));
}

std::unexpected<DecodeError> unknown_field(std::string_view key,
                                           std::span<const std::string_view> keys) {
  if (keys.empty()) return custom(fmt::format("unknown field `{}`, there are no fields", key));
  return custom(fmt::format("unknown field `{}`, expected {}", key, name_list(keys)));
}

std::unexpected<DecodeError> custom(std::string message) {
  return std::unexpected(DecodeError{std::move(message)});
}

std::string name_list(std::span<const std::string_view> names) {
  std::string out;
  if (names.size() == 1) return fmt::format("`{}`", names[0]);
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += fmt::format("`{}`", names[i]);
  }
  return out;
}

// Only 1 takes the singular, so 0 reads "0 elements"; "struct", "Auth" and 1 give "struct Auth
// with 1 element".
std::string length_expectation(std::string_view words, std::string_view name, std::size_t n) {
  return fmt::format("{} {} with {} {}", words, name, n, n == 1 ? "element" : "elements");
}

}  // namespace tolvane::sql::decode_text
