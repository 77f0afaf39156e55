// Number: a signed 64-bit integer, a binary64 float or a decimal, in this kind order (Int 0, Float
// 1, Decimal 2; the order is part of the stored and key formats).
//
// The operations below treat the three kinds as one number line: they compare, hash, print and
// compute across kinds. None of them has undefined behaviour on any input: integer overflow,
// division by zero and float-to-integer conversions are all checked. All functions are pure and
// may be called from any thread.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <variant>

#include "engine/err/fwd.h"
#include "engine/sql/value/decimal.h"

namespace tolvane::sql {

struct Number : std::variant<std::int64_t, double, Decimal> {
  using variant::variant;

  // Equality across kinds: when a Float takes part both sides become binary64 and are equal when
  // their bits are identical or both are zero; an Int against a Decimal compares exactly.
  bool operator==(const Number& other) const;
};

// What number (and value) hashing feeds its bytes into.
class Hasher {
 public:
  virtual void write(std::span<const std::uint8_t> bytes) = 0;

 protected:
  ~Hasher() = default;
};

// --- comparison and hashing ---

// Int/Int and Int/Decimal/Decimal pairs compare exactly; any pair with a Float compares both sides
// as binary64 by the IEEE total order, with -0.0 equal to 0.0. Never unordered:
// -NaN < -inf < ... < -0.0 = 0.0 < ... < inf < NaN.
std::weak_ordering number_cmp(const Number& a, const Number& b);
std::partial_ordering number_partial_cmp(const Number& a, const Number& b);  // always ordered
bool number_eq(const Number& a, const Number& b);                           // same as ==
// Consistent with ==: no kind tag, every number feeds the 8 bytes (little-endian) of the binary64
// it meets other numbers at, -0.0 as 0.0; so Int 1, Float 1.0, Decimal 1 and 1.00 hash alike, and
// so do Int 2^53 + 1 and Float 2^53, which are equal.
void number_hash(const Number& n, Hasher& hasher);

// --- text ---

// The shortest digits that read back to the same float, never with an exponent ("1", "0.1",
// "-0"); "NaN", "inf", "-inf" for the non-finite ones.
std::string float_text(double d);
// The text form: Int digits, a finite Float's text followed by "f", a non-finite Float bare, a
// Decimal's text (all digits of its scale) followed by "dec".
void number_display(const Number& n, std::string& out);
std::string number_display(const Number& n);
// The same without the "f" and "dec" suffixes.
std::string number_plain_text(const Number& n);

// --- conversions ---

double number_as_float(const Number& n);
// For array indexes: an Int's bits read as unsigned; a Float truncated and clamped to 0..2^64-1
// (NaN and negatives 0); a Decimal's integer part when not negative and it fits, else 0.
std::uint64_t number_as_usize(const Number& n);
// Fixed decimal places: an Int unchanged; a Float printed with `places` digits and read back (an
// Int when that text is an integer, so 2.7 with 0 places is Int 3); a Decimal rounded with ties to
// even.
Number number_fixed(const Number& n, std::uint32_t places);

// --- arithmetic ---
//
// Result kind: Int op Int is an Int; a Float and no Decimal gives a Float (IEEE, never fails); any
// Decimal gives a Decimal, the other side converted (a float by its shortest text that reads back
// as the same float; a NaN, an infinity or a float beyond the decimal range fails). Fails with
// TryAdd/TrySub/TryMul/TryDiv carrying the operand texts: digits for two Ints, plain decimal text
// for two Decimals, the suffixed text for any other pair.

std::expected<Number, EngineError> number_try_add(const Number& a, const Number& b);
std::expected<Number, EngineError> number_try_sub(const Number& a, const Number& b);
std::expected<Number, EngineError> number_try_mul(const Number& a, const Number& b);
// Int division truncates toward zero; Int / 0 and INT64_MIN / -1 fail.
std::expected<Number, EngineError> number_try_div(const Number& a, const Number& b);
// The division of the math and vector built-ins: the same as number_try_div.
std::expected<Number, EngineError> number_div(const Number& a, const Number& b);
// Fails with TryPow carrying both operands' plain texts.
std::expected<Number, EngineError> number_try_pow(const Number& base, const Number& exponent);
// Fails with TryNeg for the smallest Int only.
std::expected<Number, EngineError> number_try_neg(const Number& n);

// --- statistics over a list sorted ascending by number_cmp (the caller sorts) ---

double median(std::span<const Number> sorted);
double percentile(std::span<const Number> sorted, const Number& p);  // p in 0..100, else NaN
double trimean(std::span<const Number> sorted);

}  // namespace tolvane::sql
