/*
 * Cuts runs of ASCII digits off the input; bounded_digits takes a run of fixed width, converts it
 * and then checks its range.
 */
#include "engine/syn/lex/digits.h"

namespace tolvane::syn {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

Outcome<std::string_view> digit_run(Input in, std::size_t min, std::size_t max) {
  std::size_t n = 0;
  while (n < in.size() && is_digit(in[n])) ++n;
  if (n < min) return plain(in);
  // With a max of 2, "123" yields "12" and leaves "3".
  if (n > max) n = max;
  return success(in.substr(n), in.substr(0, n));
}

Outcome<std::uint32_t> bounded_digits(Input in, std::size_t n, std::uint32_t lower, std::uint32_t upper) {
  auto [rest, digits] = PARSE(digit_run(in, n, n));
  // Reached only when n is 0, since digit_run misses on fewer than n digits.
  if (digits.empty()) return recoverable(ParseError::BadInteger{digits, IntErrorKind::Empty});
  std::uint64_t value = 0;
  for (const char c : digits) {
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so value stays small enough that the next multiplication fits in
    // 64 bits.
    if (value > UINT32_MAX) return recoverable(ParseError::BadInteger{digits, IntErrorKind::PosOverflow});
  }
  const auto v = static_cast<std::uint32_t>(value);
  if (v < lower || v > upper)
    return recoverable(ParseError::IntegerOutOfRange{digits, Bound::included(lower), Bound::included(upper)});
  return success(rest, v);
}

}  // namespace tolvane::syn
