// Checked arithmetic on numbers. The result kind follows the operands: Int with Int stays an Int,
// a Float without a Decimal is IEEE arithmetic, and any Decimal pulls the other side into decimal.
#include <bit>
#include <cmath>
#include <limits>
#include <optional>

#include "engine/err/result.h"
#include "engine/sql/value/number.h"

namespace tolvane::sql {
namespace {

enum class Op { Add, Sub, Mul, Div };

// The operand texts of a failure: digits for two Ints, plain text for two Decimals, the suffixed
// text for a mixed pair; always as the operands were before any conversion.
EngineError arith_error(Op op, const Number& a, const Number& b) {
  const bool same_plain = a.index() == b.index() && a.index() != 1;
  std::string l = same_plain ? number_plain_text(a) : number_display(a);
  std::string r = same_plain ? number_plain_text(b) : number_display(b);
  switch (op) {
    case Op::Add:
      return err::TryAdd{std::move(l), std::move(r)};
    case Op::Sub:
      return err::TrySub{std::move(l), std::move(r)};
    case Op::Mul:
      return err::TryMul{std::move(l), std::move(r)};
    default:
      return err::TryDiv{std::move(l), std::move(r)};
  }
}

std::optional<std::int64_t> int_op(Op op, std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  switch (op) {
    case Op::Add:
      if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
      return r;
    case Op::Sub:
      if (__builtin_sub_overflow(a, b, &r)) return std::nullopt;
      return r;
    case Op::Mul:
      if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
      return r;
    default:
      if (b == 0 || (a == std::numeric_limits<std::int64_t>::min() && b == -1)) return std::nullopt;
      return a / b;
  }
}

double float_op(Op op, double a, double b) {
  switch (op) {
    case Op::Add:
      return a + b;
    case Op::Sub:
      return a - b;
    case Op::Mul:
      return a * b;
    default:
      return a / b;
  }
}

std::optional<Decimal> decimal_op(Op op, const Decimal& a, const Decimal& b) {
  switch (op) {
    case Op::Add:
      return a.checked_add(b);
    case Op::Sub:
      return a.checked_sub(b);
    case Op::Mul:
      return a.checked_mul(b);
    default:
      return a.checked_div(b);
  }
}

// An Int exactly; a Float by its shortest text that reads back as the same float, so that 0.1
// meets 0.1dec as 0.1 and not as its binary value 0.1000000000000000055511151231...; none for a
// NaN, an infinity or a float beyond the decimal range.
std::optional<Decimal> to_decimal(const Number& n) {
  switch (n.index()) {
    case 0:
      return Decimal::from_i64(std::get<0>(n));
    case 1: {
      const double d = std::get<1>(n);
      if (!std::isfinite(d)) return std::nullopt;
      auto r = Decimal::from_str(float_text(d));
      if (!r) return std::nullopt;
      return *r;
    }
    default:
      return std::get<2>(n);
  }
}

Result<Number> arith(Op op, const Number& a, const Number& b) {
  if (a.index() == 0 && b.index() == 0) {
    if (auto r = int_op(op, std::get<0>(a), std::get<0>(b))) return Number(*r);
    return fail(arith_error(op, a, b));
  }
  if (a.index() != 2 && b.index() != 2)
    return Number(float_op(op, number_as_float(a), number_as_float(b)));
  const auto x = to_decimal(a);
  const auto y = to_decimal(b);
  if (x && y)
    if (auto r = decimal_op(op, *x, *y)) return Number(*r);
  return fail(arith_error(op, a, b));
}

// Int to the power of an Int: only -1, 0 and 1 take negative exponents.
std::optional<std::int64_t> int_pow(std::int64_t base, std::int64_t exp) {
  if (base == -1) return (exp % 2 == 0) ? 1 : -1;
  if (base == 1) return 1;
  if (base == 0) {
    if (exp < 0) return std::nullopt;
    return exp == 0 ? 1 : 0;
  }
  if (exp < 0 || exp > 4294967295LL) return std::nullopt;
  std::int64_t result = 1;
  std::int64_t b = base;
  std::uint64_t e = static_cast<std::uint64_t>(exp);
  // |base| >= 2, so any exponent of 64 or more overflows; the loop stops at the first overflow.
  while (e != 0) {
    if ((e & 1) != 0 && __builtin_mul_overflow(result, b, &result)) return std::nullopt;
    e >>= 1;
    if (e != 0 && __builtin_mul_overflow(b, b, &b)) return std::nullopt;
  }
  return result;
}

}  // namespace

Result<Number> number_try_add(const Number& a, const Number& b) { return arith(Op::Add, a, b); }
Result<Number> number_try_sub(const Number& a, const Number& b) { return arith(Op::Sub, a, b); }
Result<Number> number_try_mul(const Number& a, const Number& b) { return arith(Op::Mul, a, b); }
Result<Number> number_try_div(const Number& a, const Number& b) { return arith(Op::Div, a, b); }
Result<Number> number_div(const Number& a, const Number& b) { return arith(Op::Div, a, b); }

Result<Number> number_try_pow(const Number& base, const Number& exponent) {
  auto failed = [&] {
    return fail(err::TryPow{number_plain_text(base), number_plain_text(exponent)});
  };
  if (base.index() == 2) {
    const Decimal& d = std::get<2>(base);
    std::optional<Decimal> r;
    switch (exponent.index()) {
      case 0:
        r = d.checked_powi(std::get<0>(exponent));
        break;
      case 1:
        // A fractional float exponent meets the decimal by its shortest text, as in arith.
        if (const auto e = to_decimal(exponent)) {
          r = d.checked_powd(*e);
        } else {
          r = d.checked_powf(std::get<1>(exponent));
        }
        break;
      default:
        r = d.checked_powd(std::get<2>(exponent));
    }
    if (r) return Number(*r);
    return failed();
  }
  if (base.index() == 0 && exponent.index() == 0) {
    if (auto r = int_pow(std::get<0>(base), std::get<0>(exponent))) return Number(*r);
    return failed();
  }
  return Number(std::pow(number_as_float(base), number_as_float(exponent)));
}

Result<Number> number_try_neg(const Number& n) {
  switch (n.index()) {
    case 0: {
      const std::int64_t i = std::get<0>(n);
      if (i == std::numeric_limits<std::int64_t>::min()) return fail(err::TryNeg{number_plain_text(n)});
      return Number(-i);
    }
    case 1:
      // Only the sign bit changes: 0.0 becomes -0.0 and a NaN keeps its payload.
      return Number(std::bit_cast<double>(std::bit_cast<std::uint64_t>(std::get<1>(n)) ^ (1ULL << 63)));
    default:
      return Number(std::get<2>(n).neg());
  }
}

}  // namespace tolvane::sql
