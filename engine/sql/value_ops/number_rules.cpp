/*
 * Converts a Number to a 64-bit integer or a Decimal, trying the Int, then the Float, and taking
 * Decimal as what remains. A value that does not fit the rule comes back as nullopt, while whole
 * floats beyond the integer range are clamped before the cast.
 */
#include "engine/sql/value_ops/number_rules.h"

#include <cmath>
#include <limits>
#include <variant>

namespace tolvane::sql {
namespace {

// Above 2^63 (or 2^64) no float is in range; the casts below are defined only inside it.
constexpr double kTwo63 = 9223372036854775808.0;
constexpr double kTwo64 = 18446744073709551616.0;

// For 2.5 the difference is 0.5. For NaN and the infinities it is NaN, which equals nothing, so
// they count as not whole.
bool float_whole(double f) { return f - std::trunc(f) == 0.0; }

}  // namespace

std::optional<std::int64_t> whole_i64(const Number& n) {
  if (const auto* i = std::get_if<std::int64_t>(&n)) return *i;
  if (const auto* f = std::get_if<double>(&n)) {
    if (!float_whole(*f)) return std::nullopt;
    // The bound itself is included, since 2^63 is one more than the largest int64.
    if (*f >= kTwo63) return std::numeric_limits<std::int64_t>::max();
    // Strict, because -2^63 is exactly the smallest int64 and casts without clamping.
    if (*f < -kTwo63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(*f);
  }
  const Decimal& d = std::get<Decimal>(n);
  if (!d.is_integer()) return std::nullopt;
  return d.to_i64();
}

std::optional<std::uint64_t> whole_u64(const Number& n) {
  // The bits are kept, so -1 becomes 2^64 - 1 and is not refused.
  if (const auto* i = std::get_if<std::int64_t>(&n)) return static_cast<std::uint64_t>(*i);
  if (const auto* f = std::get_if<double>(&n)) {
    if (!float_whole(*f)) return std::nullopt;
    if (*f >= kTwo64) return std::numeric_limits<std::uint64_t>::max();
    if (*f <= 0.0) return 0;
    return static_cast<std::uint64_t>(*f);
  }
  const Decimal& d = std::get<Decimal>(n);
  // The zero test lets a zero with a negative sign through as 0.
  if (!d.is_integer() || (d.is_sign_negative() && !d.is_zero())) return std::nullopt;
  return d.to_u64();
}

std::optional<Decimal> exact_decimal(const Number& n) {
  if (const auto* i = std::get_if<std::int64_t>(&n)) return Decimal::from_i64(*i);
  if (const auto* f = std::get_if<double>(&n)) return Decimal::from_f64(*f);
  return std::get<Decimal>(n);
}

}  // namespace tolvane::sql
