#include "engine/sql/number.h"

#include <bit>
#include <charconv>
#include <string>

namespace tolvane::sql {
namespace {

using U128 = unsigned __int128;

U128 coefficient(const Decimal& d) {
  return (static_cast<U128>(d.hi) << 64) | (static_cast<U128>(d.mid) << 32) | d.lo;
}

// A decimal with trailing fractional zeros removed and zero made positive with scale 0, so that two
// decimals are numerically equal exactly when their normal forms are identical.
struct NormalDecimal {
  U128 coefficient;
  unsigned scale;
  bool negative;
  bool operator==(const NormalDecimal&) const = default;
};

NormalDecimal normalise(U128 c, unsigned scale, bool negative) {
  if (c == 0) return {0, 0, false};
  while (scale > 0 && c % 10 == 0) {
    c /= 10;
    --scale;
  }
  return {c, scale, negative};
}

NormalDecimal normalise(const Decimal& d) { return normalise(coefficient(d), d.scale, d.negative); }

NormalDecimal normalise(std::int64_t i) {
  // The magnitude of the most negative integer still fits: it is computed in unsigned arithmetic.
  std::uint64_t magnitude =
      i < 0 ? 0 - static_cast<std::uint64_t>(i) : static_cast<std::uint64_t>(i);
  return normalise(magnitude, 0, i < 0);
}

// The float nearest to the decimal, through its exact text (from_chars rounds correctly).
double to_double(const Decimal& d) {
  U128 c = coefficient(d);
  char digits[64];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + static_cast<int>(c % 10));
    c /= 10;
  } while (c != 0);
  std::string text;
  if (d.negative) text.push_back('-');
  for (int i = n - 1; i >= 0; --i) text.push_back(digits[i]);
  text += "e-";
  text += std::to_string(d.scale);
  // The text is at most 29 digits with an exponent down to -255, always within binary64's range.
  double out = 0;
  std::from_chars(text.data(), text.data() + text.size(), out);
  return out;
}

double to_double(const Number& n) {
  switch (n.index()) {
    case 0:
      return static_cast<double>(std::get<0>(n));
    case 1:
      return std::get<1>(n);
    default:
      return to_double(std::get<2>(n));
  }
}

bool float_eq(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (a == 0 && b == 0);
}

}  // namespace

bool Decimal::operator==(const Decimal& other) const {
  return normalise(*this) == normalise(other);
}

bool Number::operator==(const Number& other) const {
  if (valueless_by_exception() || other.valueless_by_exception())
    return valueless_by_exception() && other.valueless_by_exception();
  const std::size_t a = index();
  const std::size_t b = other.index();
  if (a == 1 || b == 1) return float_eq(to_double(*this), to_double(other));
  if (a == 0 && b == 0) return std::get<0>(*this) == std::get<0>(other);
  const NormalDecimal x = a == 0 ? normalise(std::get<0>(*this)) : normalise(std::get<2>(*this));
  const NormalDecimal y = b == 0 ? normalise(std::get<0>(other)) : normalise(std::get<2>(other));
  return x == y;
}

}  // namespace tolvane::sql
