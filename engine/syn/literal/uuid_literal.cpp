#include "engine/syn/literal/uuid_literal.h"

#include <array>

#include "engine/sql/value/uuid.h"
#include "engine/syn/frame/combinators.h"

namespace tolvane::syn {
namespace {

constexpr QuotedForm kSingle = single_quoted_form("u'");
constexpr QuotedForm kDouble = double_quoted_form("u\"");

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
std::uint8_t hex_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  return static_cast<std::uint8_t>(c - 'A' + 10);
}

// The pieces of the text in order: a group of hexadecimal digits, a "-", or the version digit.
enum class Piece : std::uint8_t { Hex, Dash, Version };
struct Step {
  Piece piece;
  std::size_t count;
};
constexpr std::array<Step, 10> kSteps = {{{Piece::Hex, 8},
                                          {Piece::Dash, 1},
                                          {Piece::Hex, 4},
                                          {Piece::Dash, 1},
                                          {Piece::Version, 1},
                                          {Piece::Hex, 3},
                                          {Piece::Dash, 1},
                                          {Piece::Hex, 4},
                                          {Piece::Dash, 1},
                                          {Piece::Hex, 12}}};
constexpr std::size_t kTextLength = 36;

}  // namespace

Outcome<sql::Uuid> uuid_raw(Input in) {
  std::size_t at = 0;
  for (const Step& step : kSteps) {
    for (std::size_t i = 0; i < step.count; ++i) {
      const bool ok = at + i < in.size() && [&] {
        const char c = in[at + i];
        switch (step.piece) {
          case Piece::Hex: return is_hex(c);
          case Piece::Dash: return c == '-';
          case Piece::Version: return c >= '1' && c <= '8';
        }
        return false;
      }();
      if (!ok) return plain(in.substr(at));
    }
    at += step.count;
  }
  sql::Uuid uuid;
  std::size_t digit = 0;
  for (std::size_t i = 0; i < kTextLength; ++i) {
    if (in[i] == '-') continue;
    const std::uint8_t v = hex_value(in[i]);
    std::uint8_t& byte = uuid.bytes[digit / 2];
    byte = digit % 2 == 0 ? static_cast<std::uint8_t>(v << 4) : static_cast<std::uint8_t>(byte | v);
    ++digit;
  }
  return success(in.substr(kTextLength), uuid);
}

Outcome<sql::Uuid> quoted_uuid(Input in, const QuotedForm& form) { return quoted_value(in, form, uuid_raw); }

Outcome<sql::Uuid> uuid_literal(Input in) {
  return alt(
      in, [](Input i) { return quoted_uuid(i, kSingle); }, [](Input i) { return quoted_uuid(i, kDouble); });
}

}  // namespace tolvane::syn
