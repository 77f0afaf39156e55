// Decimal: the engine's exact decimal number.
//
// value = (-1)^sign * coefficient / 10^scale, with an unsigned coefficient below 2^96 and a scale of
// 0 to 28. The scale is part of the value's identity for text and storage (1.50 prints as 1.50 and
// keeps its scale when stored) but not for comparison or hashing (1.5 == 1.50).
//
// Rounding is always to nearest with ties to even. A result that needs more digits than fit is
// rounded to fewer fraction digits; a result whose integer part does not fit has no value (the
// checked operations answer std::nullopt, the parsers a DecimalError).
//
// Stored form (16 bytes, every word little-endian):
//   flags: u32   bits 16-23 scale, bit 31 sign, all other bits zero
//   lo:    u32   coefficient bits 0-31
//   mid:   u32   coefficient bits 32-63
//   hi:    u32   coefficient bits 64-95
//
// A Decimal is a plain 16-byte value: no allocation, no shared state; every function is pure and
// may be called from any thread. Nothing here has undefined behaviour on any input.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tolvane::sql {

enum class DecimalErrorKind : std::uint8_t {
  ExceedsMaximum,   // the integer part of a positive number does not fit
  LessThanMinimum,  // the integer part of a negative number does not fit
  Invalid,          // the text is not a decimal number
};

// Why a text could not be read as a decimal; message() is the reason shown to the user.
struct DecimalError {
  DecimalErrorKind kind = DecimalErrorKind::Invalid;
  std::string_view detail;  // for Invalid: what is wrong (a static text)

  std::string message() const;
  bool operator==(const DecimalError&) const = default;
};

class Decimal {
 public:
  static constexpr std::uint32_t kMaxScale = 28;
  static constexpr std::size_t kStoredSize = 16;

  constexpr Decimal() = default;  // zero, scale 0

  static constexpr Decimal zero() { return Decimal(); }
  static constexpr Decimal one() { return Decimal(0, 1, 0, 0); }
  // 79228162514264337593543950335 and its negation: the widest range of the type.
  static constexpr Decimal max() { return Decimal(0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu); }
  static constexpr Decimal min() { return Decimal(kSignBit, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu); }

  // None when the scale is above 28.
  static std::optional<Decimal> from_parts(std::uint32_t lo, std::uint32_t mid, std::uint32_t hi,
                                           bool negative, std::uint32_t scale);
  // The stored form. The reader keeps the sign bit and the five low scale bits (16-20) and clears
  // every other flags bit; a scale of 29 to 31 is brought to 28 by rounding the coefficient.
  static Decimal from_bytes(std::span<const std::uint8_t, kStoredSize> bytes);
  std::array<std::uint8_t, kStoredSize> to_bytes() const;

  static Decimal from_i64(std::int64_t v);
  static Decimal from_u64(std::uint64_t v);
  // The decimal nearest to the float's exact binary value, with as many fraction digits as fit
  // (trailing zeros removed); none for NaN, the infinities and magnitudes of 2^96 and above.
  static std::optional<Decimal> from_f64(double v);
  // The nearest float; always has a value.
  double to_f64() const;
  // The integer part (truncated toward zero), when it fits.
  std::optional<std::int64_t> to_i64() const;
  std::optional<std::uint64_t> to_u64() const;  // none for a negative number below -1 or a too big one

  // Plain notation: optional "+" or "-", digits with at most one ".", at least one digit ("1.",
  // ".5" are accepted). Digits beyond what fits are rounded; an integer part that does not fit fails.
  static std::expected<Decimal, DecimalError> from_str(std::string_view text);
  // Scientific notation: a plain mantissa, "e" or "E", an optional sign and exponent digits.
  static std::expected<Decimal, DecimalError> from_scientific(std::string_view text);
  // Plain notation, then scientific notation.
  static std::optional<Decimal> parse(std::string_view text);

  // "-" for a negative number, the integer digits (0 when there are none), then, for a scale above
  // zero, "." and exactly scale digits. No exponent: 1.50 stays 1.50, 100 with scale 2 is 100.00.
  std::string to_string() const;

  // Arithmetic; none when the result does not fit or the divisor is zero.
  std::optional<Decimal> checked_add(const Decimal& o) const;
  std::optional<Decimal> checked_sub(const Decimal& o) const;
  std::optional<Decimal> checked_mul(const Decimal& o) const;
  // The exact quotient at the scale of the dividend minus that of the divisor when it exists,
  // else the quotient rounded with as many fraction digits as fit (1 / 3 has 28 of them).
  std::optional<Decimal> checked_div(const Decimal& o) const;
  // Truncated remainder: the sign of the dividend, the scale of the finer operand.
  std::optional<Decimal> checked_rem(const Decimal& o) const;

  // Powers; none on overflow or when there is no real result (0 to a negative power, a negative
  // base to a fractional power). Integer exponents (and integral float or decimal ones) multiply
  // exactly, rounding each product. Fractional exponents go through e^(y ln x) in 116-bit fixed
  // point: correctly rounded for ordinary exponents, with a relative error near |y| * 1e-33 for
  // huge ones.
  std::optional<Decimal> checked_powi(std::int64_t exponent) const;
  std::optional<Decimal> checked_powf(double exponent) const;
  std::optional<Decimal> checked_powd(const Decimal& exponent) const;
  // Square root rounded to as many fraction digits as fit; none below zero.
  std::optional<Decimal> sqrt() const;

  Decimal neg() const { return Decimal(flags_ ^ kSignBit, lo_, mid_, hi_); }
  Decimal abs() const { return Decimal(flags_ & ~kSignBit, lo_, mid_, hi_); }
  // To scale 0: toward zero, toward -infinity, toward +infinity, to nearest with ties to even.
  Decimal trunc() const;
  Decimal floor() const;
  Decimal ceil() const;
  Decimal round() const { return round_dp(0); }
  // Rounded to at most `places` fraction digits, ties to even; unchanged when it has no more.
  Decimal round_dp(std::uint32_t places) const;
  // Trailing fraction zeros removed; zero becomes positive with scale 0.
  Decimal normalize() const;

  std::uint32_t scale() const { return (flags_ >> kScaleShift) & 0xFFu; }
  bool is_sign_negative() const { return (flags_ & kSignBit) != 0; }
  bool is_zero() const { return lo_ == 0 && mid_ == 0 && hi_ == 0; }
  bool is_integer() const;  // no fraction digits other than zeros (2.00 is an integer)

  std::uint32_t lo() const { return lo_; }
  std::uint32_t mid() const { return mid_; }
  std::uint32_t hi() const { return hi_; }
  std::uint32_t flags() const { return flags_; }
  // What a hasher is fed: low, middle and high coefficient words, then the flags word, all of the
  // normalised value, so that equal decimals (1.5 and 1.50) feed the same words.
  std::array<std::uint32_t, 4> hash_words() const;

  // By value: 1.0 == 1.00 and -0 == 0.
  bool operator==(const Decimal& o) const { return (*this <=> o) == 0; }
  std::strong_ordering operator<=>(const Decimal& o) const;

 private:
  static constexpr std::uint32_t kSignBit = 0x80000000u;
  static constexpr int kScaleShift = 16;

  constexpr Decimal(std::uint32_t flags, std::uint32_t lo, std::uint32_t mid, std::uint32_t hi)
      : flags_(flags), lo_(lo), mid_(mid), hi_(hi) {}

  friend struct DecimalAccess;  // the implementation's door (decimal_fit.h)

  std::uint32_t flags_ = 0;
  std::uint32_t lo_ = 0;
  std::uint32_t mid_ = 0;
  std::uint32_t hi_ = 0;
};

}  // namespace tolvane::sql
