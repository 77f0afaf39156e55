/*
 * Implements how numbers of mixed kind compare, hash, turn into text, convert and feed the list
 * statistics. Nearly everything that crosses kinds goes through number_as_float; as_decimal serves
 * the pairs without a Float, which keep their exact value. Equality, ordering and hashing form one
 * contract: numbers that are equal must order as equivalent and feed the same bytes, so a change
 * to one of the three needs a matching change to the others. The text functions build on
 * float_text, and trimean builds on median and percentile, which expect a sorted list.
 */
#include "engine/sql/value/number.h"

#include <fmt/format.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

namespace tolvane::sql {
namespace {

// Comparing bits lets a NaN equal itself as long as the payload matches; the second clause is
// needed because 0.0 and -0.0 differ in the sign bit.
bool float_eq(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (a == 0 && b == 0);
}

// Takes an Int or a Decimal; for a Float std::get<2> would throw, so callers rule out index 1
// first.
Decimal as_decimal(const Number& n) {
  return n.index() == 0 ? Decimal::from_i64(std::get<0>(n)) : std::get<2>(n);
}

// IEEE 754 total order: flipping the magnitude bits of negatives makes the patterns sort as signed
// integers.
std::int64_t total_order_key(double d) {
  const auto x = std::bit_cast<std::int64_t>(d);
  // For a negative x the shift gives all ones, and the unsigned shift by 1 clears the top bit, so
  // the sign survives the xor. -0.0 (0x8000000000000000) becomes -1, just below the key 0 of 0.0.
  return x ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(x >> 63) >> 1);
}

// Shifting instead of copying memory gives the same bytes on any host byte order. width must not
// exceed 8, the size of the buffer.
void feed_le(Hasher& hasher, std::uint64_t v, std::size_t width) {
  std::uint8_t bytes[8];
  for (std::size_t i = 0; i < width; ++i) bytes[i] = static_cast<std::uint8_t>(v >> (8 * i));
  hasher.write(std::span<const std::uint8_t>(bytes, width));
}

}  // namespace

bool Number::operator==(const Number& other) const {
  // Must come first: a valueless variant has no alternative for std::get to read.
  if (valueless_by_exception() || other.valueless_by_exception())
    return valueless_by_exception() && other.valueless_by_exception();
  const std::size_t a = index();
  const std::size_t b = other.index();
  // Rounding to binary64 makes equality intransitive: Float 2^53 equals both Int 2^53 and Int 2^53
  // + 1, yet those two Ints differ.
  if (a == 1 || b == 1) return float_eq(number_as_float(*this), number_as_float(other));
  if (a == 0 && b == 0) return std::get<0>(*this) == std::get<0>(other);
  return as_decimal(*this) == as_decimal(other);
}

bool number_eq(const Number& a, const Number& b) { return a == b; }

std::weak_ordering number_cmp(const Number& a, const Number& b) {
  if (a.index() == 0 && b.index() == 0) return std::get<0>(a) <=> std::get<0>(b);
  if (a.index() != 1 && b.index() != 1) return as_decimal(a) <=> as_decimal(b);
  const double x = number_as_float(a);
  const double y = number_as_float(b);
  // Without this the keys -1 and 0 would put -0.0 below 0.0, against operator==.
  if (x == 0 && y == 0) return std::weak_ordering::equivalent;
  return total_order_key(x) <=> total_order_key(y);
}

std::partial_ordering number_partial_cmp(const Number& a, const Number& b) {
  return number_cmp(a, b);
}

void number_hash(const Number& n, Hasher& hasher) {
  // Every number meets the others as a binary64 (see operator==), so that float, with -0.0 as 0.0,
  // is what equal numbers have in common.
  const double d = number_as_float(n);
  // Large Ints that round to the same binary64 collide here although they are unequal, which a
  // hash may do.
  feed_le(hasher, std::bit_cast<std::uint64_t>(d == 0 ? 0.0 : d), 8);
}

std::string float_text(double d) {
  // The non-finite values leave early because their text has no exponent for the code below to
  // find.
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
  // Shortest round-trip digits in scientific form, then the point moved into place.
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t e = sci.find('e');
  std::string digits;
  bool negative = false;
  for (std::size_t i = 0; i < e; ++i) {
    if (sci[i] == '-') negative = true;
    else if (sci[i] != '.') digits.push_back(sci[i]);
  }
  std::string_view exp_text = sci.substr(e + 1);
  // std::from_chars accepts a minus but not a plus, so "+21" would fail to parse and leave the
  // exponent at 0.
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  std::string out;
  if (negative) out.push_back('-');
  const int point = exponent + 1;  // digits before the decimal point
  // For 0.05 the digits are "5" and the exponent -2, so point is -1 and one zero goes between "0."
  // and the 5.
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    // Zero also lands here: "0e+00" gives the digit "0" and point 1, hence "0", or "-0" with the
    // sign.
    out += digits;
    out.append(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(point));
  }
  return out;
}

// Appends to out and leaves what it already holds.
void number_display(const Number& n, std::string& out) {
  out += number_plain_text(n);
  if (n.index() == 1) {
    if (std::isfinite(std::get<1>(n))) out.push_back('f');
  } else if (n.index() == 2) {
    out += "dec";
  }
}

std::string number_display(const Number& n) {
  std::string out;
  number_display(n, out);
  return out;
}

std::string number_plain_text(const Number& n) {
  switch (n.index()) {
    case 0:
      return fmt::format("{}", std::get<0>(n));
    case 1:
      return float_text(std::get<1>(n));
    default:
      return std::get<2>(n).to_string();
  }
}

double number_as_float(const Number& n) {
  switch (n.index()) {
    case 0:
      // Rounds once the magnitude passes 2^53, where binary64 can no longer hold every integer.
      return static_cast<double>(std::get<0>(n));
    case 1:
      return std::get<1>(n);
    default:
      return std::get<2>(n).to_f64();
  }
}

std::uint64_t number_as_usize(const Number& n) {
  switch (n.index()) {
    case 0:
      return static_cast<std::uint64_t>(std::get<0>(n));
    case 1: {
      const double d = std::trunc(std::get<1>(n));
      if (!(d > 0)) return 0;  // NaN, zero and negatives
      // The bound is 2^64, exact as a double. It must be tested before the cast, since converting
      // an out-of-range double is undefined.
      if (d >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
      return static_cast<std::uint64_t>(d);
    }
    default: {
      const Decimal& d = std::get<2>(n);
      if (d.is_sign_negative() && !d.is_zero()) return 0;
      // A Decimal too large gives 0, whereas a Float too large saturates.
      return d.to_u64().value_or(0);
    }
  }
}

Number number_fixed(const Number& n, std::uint32_t places) {
  switch (n.index()) {
    case 0:
      return n;
    case 1: {
      const double d = std::get<1>(n);
      if (!std::isfinite(d)) return n;
      // A binary64 has at most 1074 fraction digits; more places only add zeros, so the text is
      // bounded without changing the result.
      const std::uint32_t p = std::min<std::uint32_t>(places, 1100);
      const std::string text = fmt::format("{:.{}f}", d, p);
      const char* first = text.data();
      const char* last = first + text.size();
      std::int64_t i = 0;
      // The integer reading goes first and must use up the whole text: "2.57" stops at the point
      // and falls through to the float. A "-0", as from -0.4 with 0 places, becomes Int 0.
      if (auto r = std::from_chars(first, last, i); r.ec == std::errc() && r.ptr == last) return i;
      double f = 0;
      if (auto r = std::from_chars(first, last, f); r.ec == std::errc() && r.ptr == last) return f;
      return std::int64_t{0};
    }
    default:
      return std::get<2>(n).round_dp(places);
  }
}

double median(std::span<const Number> sorted) {
  const std::size_t n = sorted.size();
  if (n == 0) return std::numeric_limits<double>::quiet_NaN();
  if (n % 2 == 1) return number_as_float(sorted[n / 2]);
  return (number_as_float(sorted[n / 2 - 1]) + number_as_float(sorted[n / 2])) * 0.5;
}

double percentile(std::span<const Number> sorted, const Number& p) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double pf = number_as_float(p);
  const std::size_t n = sorted.size();
  // The empty list has to leave here, because n - 1 below would wrap around.
  if (n == 0 || std::isnan(pf) || pf < 0 || pf > 100) return nan;
  // The fractional rank: p = 25 over {1, 2, 3, 4} gives 25 * 3 * 0.01 = 0.75, and the result is 1
  // + 0.75 * (2 - 1) = 1.75.
  const double i = (pf * static_cast<double>(n - 1)) * 0.01;
  // 0 <= i <= n - 1, so the indexes below are in range.
  const auto lo = static_cast<std::size_t>(std::floor(i));
  const double v = number_as_float(sorted[lo]);
  const double frac = i - std::trunc(i);
  // On a whole rank lo and hi are the same element; returning it directly also keeps an infinite
  // element from becoming inf - inf, a NaN.
  if (std::fabs(frac) <= 2.220446049250313e-16) return v;
  const auto hi = std::min(static_cast<std::size_t>(std::ceil(i)), n - 1);
  return v + frac * (number_as_float(sorted[hi]) - v);
}

// The mean of the median and the midpoint of the quartiles. An empty list gives NaN, carried
// through from the calls.
double trimean(std::span<const Number> sorted) {
  return ((percentile(sorted, Number(std::int64_t{75})) + percentile(sorted, Number(std::int64_t{25}))) *
              0.5 +
          median(sorted)) *
         0.5;
}

}  // namespace tolvane::sql
