/*
 * Reads uuid text into its sixteen bytes in two passes. The first walks a fixed table of steps to
 * check the shape and finds where a mismatch starts; the second packs the digits and relies on the
 * first having passed. Text after the uuid is accepted, so is_uuid_text adds the length check for
 * callers that need the whole text to match.
 */
#include "engine/sql/text/uuid_text_reader.h"

#include <array>
#include <cstdint>

namespace tolvane::sql {
namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// The character must already have passed is_hex, since anything outside the first two ranges is
// taken for an upper-case letter.
std::uint8_t hex_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  return static_cast<std::uint8_t>(c - 'A' + 10);
}

constexpr std::string_view kNilUuidText = "00000000-0000-0000-0000-000000000000";

// The elements of the text in order: a group of hexadecimal digits, a "-", or the version digit.
enum class Element : std::uint8_t { Hex, Dash, Version };
struct Step {
  Element element;
  std::size_t count;
};
// The counts must add up to kUuidTextLength, because the second pass indexes that many characters
// without a bounds check. Version 1 and Hex 3 together form the third group.
constexpr std::array<Step, 10> kSteps = {{{Element::Hex, 8},
                                          {Element::Dash, 1},
                                          {Element::Hex, 4},
                                          {Element::Dash, 1},
                                          {Element::Version, 1},
                                          {Element::Hex, 3},
                                          {Element::Dash, 1},
                                          {Element::Hex, 4},
                                          {Element::Dash, 1},
                                          {Element::Hex, 12}}};

bool matches(Element element, char c) {
  switch (element) {
    case Element::Hex: return is_hex(c);
    case Element::Dash: return c == '-';
    case Element::Version: return c >= '1' && c <= '8';
  }
  return false;
}

}  // namespace

std::expected<Uuid, std::size_t> read_uuid_text(std::string_view text) {
  // The nil uuid has no version digit, and reads as itself so that its text reads back.
  if (text.substr(0, kUuidTextLength) == kNilUuidText) return Uuid{};
  std::size_t at = 0;
  for (const Step& step : kSteps) {
    for (std::size_t i = 0; i < step.count; ++i) {
      // The size test must come first to keep the index in range. The answer is the element's
      // start and not the failing character: a bad third digit in the second group gives 9, not
      // 11.
      if (at + i >= text.size() || !matches(step.element, text[at + i])) return std::unexpected(at);
    }
    at += step.count;
  }
  Uuid uuid;
  std::size_t digit = 0;
  for (std::size_t i = 0; i < kUuidTextLength; ++i) {
    if (text[i] == '-') continue;
    const std::uint8_t v = hex_value(text[i]);
    std::uint8_t& byte = uuid.bytes[digit / 2];
    // The first digit of a pair assigns the high half and the second fills the low half: 8 then 9
    // gives 0x80, then 0x89.
    byte = digit % 2 == 0 ? static_cast<std::uint8_t>(v << 4) : static_cast<std::uint8_t>(byte | v);
    ++digit;
  }
  return uuid;
}

bool is_uuid_text(std::string_view text) {
  return text.size() == kUuidTextLength && read_uuid_text(text).has_value();
}

}  // namespace tolvane::sql
