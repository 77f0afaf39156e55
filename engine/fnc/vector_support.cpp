/*
 * Decodes the arguments of the vector functions and does their element arithmetic. The past_range
 * functions stay in the exact number kinds while a result fits and move to doubles once it does
 * not, with the dot product built on the element product. The magnitude works in doubles
 * throughout and rescales when squares leave the double range. No state is shared, so calls are
 * independent.
 */
#include "engine/fnc/vector_support.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/fnc/args.h"

namespace tolvane::fnc {

// The count check has to come first, because the elements of args are then indexed without a
// further test.
Result<std::pair<NumberVector, NumberVector>> two_vectors(std::string_view name, std::vector<sql::Value> args) {
  TRY(expect_args(name, args, 2));
  NumberVector a = TRY(numbers_arg(name, 1, std::move(args[0])));
  NumberVector b = TRY(numbers_arg(name, 2, std::move(args[1])));
  return std::pair{std::move(a), std::move(b)};
}

Result<NumberVector> one_vector(std::string_view name, std::vector<sql::Value> args) {
  TRY(expect_args(name, args, 1));
  return numbers_arg(name, 1, std::move(args[0]));
}

Result<void> same_dimension(std::string_view name, const NumberVector& a, const NumberVector& b) {
  if (a.size() != b.size()) return fail(invalid_arguments(name, "The two vectors must be of the same dimension."));
  return {};
}

bool is_float_nan(const sql::Number& n) {
  const auto* f = std::get_if<double>(&n);
  return f && std::isnan(*f);
}

bool is_zero(const sql::Number& n) { return sql::number_eq(n, sql::Number(std::int64_t{0})); }

// A zero divisor is caught before number_div sees it, so 1 / 0 answers NaN.
Result<sql::Number> guarded_div(const sql::Number& n, const sql::Number& d) {
  if (is_float_nan(n) || is_float_nan(d) || is_zero(d)) return sql::Number(std::numeric_limits<double>::quiet_NaN());
  return sql::number_div(n, d);
}

// The strict form: a product or sum that fails ends the loop with its error. For [1, 2] and [3, 4]
// the sum runs 0, 3, 11 and stays an Int. Elements past the shorter vector are ignored.
Result<sql::Number> vector_dot_product(const NumberVector& a, const NumberVector& b) {
  sql::Number acc(std::int64_t{0});
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    sql::Number product = TRY(sql::number_try_mul(a[i], b[i]));
    acc = TRY(sql::number_try_add(acc, product));
  }
  return acc;
}

namespace {

// Whether a decimal result stands for the exact `value` it was computed for: not rounded away
// past its last place (a decimal keeps 28 fraction digits).
bool decimal_faithful(const sql::Number& got, double value) {
  // The tolerance is relative, so a tiny value rounded to 0 is caught: for 1e-30 the error is
  // 1e-30, far above the 1e-42 allowed. A value of 0 demands exactly 0.
  return std::fabs(sql::number_as_float(got) - value) <= 1e-12 * std::fabs(value);
}

bool is_decimal(const sql::Number& n) { return std::holds_alternative<sql::Decimal>(n); }

}  // namespace

Result<sql::Number> vector_product_past_range(const sql::Number& a, const sql::Number& b) {
  const double as_floats = sql::number_as_float(a) * sql::number_as_float(b);
  const auto* x = std::get_if<std::int64_t>(&a);
  const auto* y = std::get_if<std::int64_t>(&b);
  if (x != nullptr && y != nullptr) {
    std::int64_t p = 0;
    // 4000000000 * 4000000000 is 1.6e19, past 64 bits, and so comes back as a Float.
    if (!__builtin_mul_overflow(*x, *y, &p)) return sql::Number(p);
    // Exact in 128 bits, then rounded once.
    return sql::Number(static_cast<double>(static_cast<__int128>(*x) * static_cast<__int128>(*y)));
  }
  auto p = sql::number_try_mul(a, b);
  // For decimals the double product is both the yardstick and the fallback; without a decimal, the
  // result or error of number_try_mul is returned as it is.
  if (is_decimal(a) || is_decimal(b)) {
    if (!p || !decimal_faithful(*p, as_floats)) return sql::Number(as_floats);
  }
  return p;
}

Result<sql::Number> vector_dot_past_range(const NumberVector& a, const NumberVector& b) {
  sql::Number acc(std::int64_t{0});
  bool as_floats = false;
  double float_acc = 0.0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const sql::Number p = TRY(vector_product_past_range(a[i], b[i]));
    // A Float product of two elements that are not Floats shows that it left its kind's range.
    // Products with a Float element are ordinary and stay on the path through number_try_add.
    const bool passed = std::holds_alternative<double>(p) && !std::holds_alternative<double>(a[i]) &&
                        !std::holds_alternative<double>(b[i]);
    // The switch is one-way: the exact sum so far is converted once, and later terms are added as
    // doubles even if the total comes back into range.
    if (!as_floats && passed) {
      as_floats = true;
      float_acc = sql::number_as_float(acc);
    }
    if (as_floats) {
      float_acc += sql::number_as_float(p);
      continue;
    }
    const std::int64_t* x = std::get_if<std::int64_t>(&acc);
    const std::int64_t* y = std::get_if<std::int64_t>(&p);
    std::int64_t s = 0;
    // Two Int terms of 9e18 each land here: their sum 1.8e19 is formed in 128 bits and rounded
    // once. When nothing overflows, s is dropped and the sum is made again below.
    if (x != nullptr && y != nullptr && __builtin_add_overflow(*x, *y, &s)) {
      as_floats = true;
      float_acc = static_cast<double>(static_cast<__int128>(*x) + static_cast<__int128>(*y));
      continue;
    }
    auto sum = sql::number_try_add(acc, p);
    // Only a failed sum involving a decimal falls back to doubles; another failure is returned by
    // the TRY below.
    if (!sum && (is_decimal(acc) || is_decimal(p))) {
      as_floats = true;
      float_acc = sql::number_as_float(acc) + sql::number_as_float(p);
      continue;
    }
    acc = TRY(std::move(sum));
  }
  return as_floats ? sql::Number(float_acc) : acc;
}

Result<sql::Number> vector_quotient_past_range(const sql::Number& n, double d) {
  if (is_float_nan(n) || std::isnan(d) || d == 0.0) return sql::Number(std::numeric_limits<double>::quiet_NaN());
  const double as_floats = sql::number_as_float(n) / d;
  if (!is_decimal(n)) return sql::number_div(n, sql::Number(d));
  // The float meets the decimal as the decimal of its shortest text: past the range, or with
  // digits below the decimal's last place, it would not be itself.
  const auto held = sql::Decimal::from_f64(d);
  // A divisor of 1e-30 cannot survive as a decimal with 28 fraction digits, so the double quotient
  // is used.
  if (!held || !decimal_faithful(sql::Number(*held), d)) return sql::Number(as_floats);
  auto q = sql::number_div(n, sql::Number(d));
  // The quotient can be lost even when the divisor is held: a decimal 1e-20 over 1e10 is 1e-30,
  // below the last place.
  if (!q || !decimal_faithful(*q, as_floats)) return sql::Number(as_floats);
  return q;
}

double vector_magnitude_of(const NumberVector& a) {
  double s = 0.0;
  for (const sql::Number& x : a) {
    const double f = sql::number_as_float(x);
    s += f * f;
  }
  // [3, 4] sums to 25 and returns 5 here. A sum below the smallest normal double has lost digits
  // and takes the scaled path, while a NaN passes straight through.
  if (std::isnan(s) || (std::isfinite(s) && s >= std::numeric_limits<double>::min())) return std::sqrt(s);
  // The squares overflow or underflow: the elements are taken over the largest first.
  double largest = 0.0;
  for (const sql::Number& x : a) largest = std::max(largest, std::fabs(sql::number_as_float(x)));
  // An empty or all-zero vector gives 0 and an infinite element gives infinity; dividing by either
  // below would produce NaN.
  if (largest == 0.0 || !std::isfinite(largest)) return largest;
  double scaled = 0.0;
  for (const sql::Number& x : a) {
    // Each ratio is at most 1, so its square cannot overflow. [3e200, 4e200] gives 0.75 and 1, a
    // sum of 1.5625 with root 1.25, and a length of 5e200.
    const double f = sql::number_as_float(x) / largest;
    scaled += f * f;
  }
  return largest * std::sqrt(scaled);
}

}  // namespace tolvane::fnc
