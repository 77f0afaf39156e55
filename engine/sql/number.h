// Number: a signed 64-bit integer, a binary64 float or a decimal, in this kind order (Int 0, Float
// 1, Decimal 2; the order is part of the stored and key formats).
#pragma once

#include <cstdint>
#include <variant>

namespace tolvane::sql {

// A decimal number: a 96-bit unsigned coefficient (lo, mid, hi words, least significant first), a
// decimal scale (digits after the point, 0 to 28) and a sign; its value is
// (-1)^negative * coefficient / 10^scale. This is the layout of the stored form (flags word: scale
// in bits 16-23, sign in bit 31; then lo, mid, hi). Arithmetic lives with the number operations.
struct Decimal {
  std::uint32_t lo = 0;
  std::uint32_t mid = 0;
  std::uint32_t hi = 0;
  std::uint8_t scale = 0;
  bool negative = false;

  // Numeric equality: 1.0 equals 1.00, and minus zero equals zero.
  bool operator==(const Decimal& other) const;
};

struct Number : std::variant<std::int64_t, double, Decimal> {
  using variant::variant;

  // Equality across kinds: when a Float takes part both sides become binary64 and are equal when
  // their bits are identical or both are zero; an Int against a Decimal compares exactly.
  bool operator==(const Number& other) const;
};

}  // namespace tolvane::sql
