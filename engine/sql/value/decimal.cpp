// Decimal: construction, conversion, the stored form, rounding, inspection and comparison. Text,
// arithmetic and powers are in decimal_text.cpp, decimal_arithmetic.cpp and decimal_power.cpp.
#include "engine/sql/value/decimal.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

#include "engine/sql/value/decimal_fit.h"
#include "engine/sql/value/decimal_wide.h"

namespace tolvane::sql {

using namespace decimal_detail;

namespace {

using A = DecimalAccess;

// Assembles the word from single bytes, so the result doesn't depend on the host's byte order.
// Each byte is widened to 32 unsigned bits before its shift; as a promoted signed int, a top byte
// of 0x80 or more would not fit after the shift by 24.
std::uint32_t read_le32(std::span<const std::uint8_t, Decimal::kStoredSize> b, std::size_t at) {
  return std::uint32_t(b[at]) | (std::uint32_t(b[at + 1]) << 8) | (std::uint32_t(b[at + 2]) << 16) |
         (std::uint32_t(b[at + 3]) << 24);
}

void write_le32(std::array<std::uint8_t, Decimal::kStoredSize>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

enum class RoundMode { Trunc, Floor, Ceil, HalfEven };

// Works on the magnitude: the coefficient is split by the power of ten being dropped, and the mode
// decides whether the kept part q grows by one. A number that already has no more than `places`
// fraction digits comes back with its scale unchanged, never padded.
Decimal round_to(const Decimal& d, std::uint32_t places, RoundMode mode) {
  const std::uint32_t s = d.scale();
  if (s <= places) return d;
  const u128 p = kPow10[s - places];
  const u128 c = A::coef(d);
  u128 q = c / p;
  const u128 r = c % p;
  const bool negative = d.is_sign_negative();
  bool up = false;
  switch (mode) {
    case RoundMode::Trunc: break;
    // The sign is held apart from q, so moving toward -infinity means a larger magnitude for
    // negatives: -1.5 has q = 1, r = 5 and becomes -2, while 1.5 stays at 1. Ceil mirrors this.
    case RoundMode::Floor: up = negative && r != 0; break;
    case RoundMode::Ceil: up = !negative && r != 0; break;
    // Comparing r with p - r tests for more than half. On a tie an odd q goes up: 2.5 gives q = 2
    // and stays 2, 3.5 gives q = 3 and becomes 4.
    case RoundMode::HalfEven: up = r > p - r || (r == p - r && (q & 1) != 0); break;
  }
  if (up) ++q;  // q < 2^96 / 10
  return A::make(q, places, negative);
}

}  // namespace

// ---- errors --------------------------------------------------------------------------------

std::string DecimalError::message() const {
  switch (kind) {
    case DecimalErrorKind::ExceedsMaximum: return "Number exceeds maximum value that can be represented.";
    case DecimalErrorKind::LessThanMinimum: return "Number less than minimum value that can be represented.";
    case DecimalErrorKind::Invalid: break;
  }
  return "Invalid decimal: " + std::string(detail);
}

// ---- construction and conversion ------------------------------------------------------------

std::optional<Decimal> Decimal::from_parts(std::uint32_t lo, std::uint32_t mid, std::uint32_t hi,
                                           bool negative, std::uint32_t scale) {
  if (scale > Decimal::kMaxScale) return std::nullopt;
  return Decimal((scale << kScaleShift) | (negative ? kSignBit : 0u), lo, mid, hi);
}

Decimal Decimal::from_bytes(std::span<const std::uint8_t, kStoredSize> bytes) {
  const std::uint32_t flags = read_le32(bytes, 0);
  const bool negative = (flags & kSignBit) != 0;
  const std::uint32_t scale = (flags >> kScaleShift) & 0x1Fu;
  // The scale is capped at 28 here so that d is a valid Decimal even for stored scales 29 to 31;
  // in that case it supplies the coefficient and the fallback, while fit gets the uncapped scale.
  const Decimal d((flags & kSignBit) | (std::min(scale, Decimal::kMaxScale) << kScaleShift),
                  read_le32(bytes, 4), read_le32(bytes, 8), read_le32(bytes, 12));
  if (scale <= Decimal::kMaxScale) return d;
  // Never written by the engine: 29 to 31 fraction digits are rounded to 28.
  return fit(W192::from(A::coef(d)), scale, negative).value_or(d);
}

std::array<std::uint8_t, Decimal::kStoredSize> Decimal::to_bytes() const {
  std::array<std::uint8_t, kStoredSize> b{};
  write_le32(b, 0, flags_);
  write_le32(b, 4, lo_);
  write_le32(b, 8, mid_);
  write_le32(b, 12, hi_);
  return b;
}

Decimal Decimal::from_i64(std::int64_t v) {
  const bool negative = v < 0;
  // Negating in unsigned arithmetic keeps the smallest int64 defined: its magnitude 2^63 has no
  // positive int64 counterpart.
  const std::uint64_t mag = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  return A::make(mag, 0, negative);
}

Decimal Decimal::from_u64(std::uint64_t v) { return A::make(v, 0, false); }

std::optional<Decimal> Decimal::from_f64(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  // Also catches -0.0, which therefore loses its sign.
  if (v == 0) return zero();
  const bool negative = std::signbit(v);
  const auto bits = std::bit_cast<std::uint64_t>(v);
  const int exp_bits = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t frac = bits & ((std::uint64_t(1) << 52) - 1);
  // Normal floats have an implied leading 1 above the 52 stored bits; subnormals (exponent field
  // 0) don't, and share the fixed exponent -1074. For 1.5 the field is 1023, so m = 3 * 2^51 and e
  // = -52.
  const std::uint64_t m = exp_bits == 0 ? frac : frac | (std::uint64_t(1) << 52);
  const int e = exp_bits == 0 ? -1074 : exp_bits - 1075;  // v = m * 2^e
  if (e >= 0) {
    // Must come before the shift: it rejects magnitudes of 2^96 and above, which the coefficient
    // can't hold.
    if (bit_length(m) + e > 96) return std::nullopt;
    return A::make(u128(m) << e, 0, negative);
  }
  return from_binary(W256::from(m), -e, negative);
}

double Decimal::to_f64() const {
  // 10^22 is the largest power of ten that a double holds exactly, hence the scale limit of 22
  // below.
  static constexpr double kExact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const u128 c = A::coef(*this);
  const std::uint32_t s = scale();
  double r = 0;
  if (c < (u128(1) << 53) && s <= 22) {
    // Both operands are exact, so the one division rounds correctly.
    r = static_cast<double>(static_cast<std::uint64_t>(c)) / kExact[s];
  } else {
    // Here the coefficient or the power of ten may be inexact as a double, and dividing could
    // round twice. Parsing the exact text rounds once.
    const std::string text = abs().to_string();
    std::from_chars(text.data(), text.data() + text.size(), r);
  }
  return is_sign_negative() ? -r : r;
}

std::optional<std::int64_t> Decimal::to_i64() const {
  const u128 t = A::coef(*this) / kPow10[scale()];
  constexpr u128 kMaxMag = u128(1) << 63;
  if (is_sign_negative()) {
    if (t > kMaxMag) return std::nullopt;
    // -2^63 is returned directly because 2^63 can't be cast to int64 and then negated.
    if (t == kMaxMag) return std::numeric_limits<std::int64_t>::min();
    return -static_cast<std::int64_t>(t);
  }
  if (t >= kMaxMag) return std::nullopt;
  return static_cast<std::int64_t>(t);
}

std::optional<std::uint64_t> Decimal::to_u64() const {
  const u128 t = A::coef(*this) / kPow10[scale()];
  // The test is on the truncated part, so -0.5 gives 0 while -1 gives none.
  if (is_sign_negative() && t != 0) return std::nullopt;
  if (t > std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
  return static_cast<std::uint64_t>(t);
}

// ---- rounding and inspection ---------------------------------------------------------------

Decimal Decimal::trunc() const { return round_to(*this, 0, RoundMode::Trunc); }
Decimal Decimal::floor() const { return round_to(*this, 0, RoundMode::Floor); }
Decimal Decimal::ceil() const { return round_to(*this, 0, RoundMode::Ceil); }
Decimal Decimal::round_dp(std::uint32_t places) const {
  return round_to(*this, places, RoundMode::HalfEven);
}

Decimal Decimal::normalize() const {
  // Zero is handled apart to drop its sign: the loop would strip the scale of -0.00 but leave it
  // negative, and hash_words needs equal zeros to give equal words.
  if (is_zero()) return zero();
  u128 c = A::coef(*this);
  std::uint32_t s = scale();
  while (s > 0 && c % 10 == 0) {
    c /= 10;
    --s;
  }
  return A::make(c, s, is_sign_negative());
}

bool Decimal::is_integer() const { return A::coef(*this) % kPow10[scale()] == 0; }

std::array<std::uint32_t, 4> Decimal::hash_words() const {
  const Decimal n = normalize();
  return {n.lo_, n.mid_, n.hi_, n.flags_};
}

std::strong_ordering Decimal::operator<=>(const Decimal& o) const {
  // A negative zero counts as non-negative, so it compares equal to zero.
  const bool an = is_sign_negative() && !is_zero();
  const bool bn = o.is_sign_negative() && !o.is_zero();
  if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
  const int sa = static_cast<int>(scale());
  const int sb = static_cast<int>(o.scale());
  // Both coefficients are raised to the finer scale, so nothing is rounded: 1.5 against 1.50
  // compares 150 with 150. The products stay below 2^96 * 10^28, which fits in 192 bits.
  const int s = std::max(sa, sb);
  W192 x = W192::from(A::coef(*this));
  W192 y = W192::from(A::coef(o));
  mul_pow10(x, s - sa);
  mul_pow10(y, s - sb);
  // For two negatives the larger magnitude is the smaller number, so the operands swap.
  return an ? y <=> x : x <=> y;
}

}  // namespace tolvane::sql
