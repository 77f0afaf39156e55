#include "engine/fnc/vector_support.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/fnc/args.h"

namespace tolvane::fnc {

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

Result<sql::Number> guarded_div(const sql::Number& n, const sql::Number& d) {
  if (is_float_nan(n) || is_float_nan(d) || is_zero(d)) return sql::Number(std::numeric_limits<double>::quiet_NaN());
  return sql::number_div(n, d);
}

Result<sql::Number> vector_dot_product(const NumberVector& a, const NumberVector& b) {
  sql::Number acc(std::int64_t{0});
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    sql::Number product = TRY(sql::number_try_mul(a[i], b[i]));
    acc = TRY(sql::number_try_add(acc, product));
  }
  return acc;
}

double vector_magnitude_of(const NumberVector& a) {
  double s = 0.0;
  for (const sql::Number& x : a) {
    const double f = sql::number_as_float(x);
    s += f * f;
  }
  if (std::isnan(s) || (std::isfinite(s) && s >= std::numeric_limits<double>::min())) return std::sqrt(s);
  // The squares overflow or underflow: the elements are taken over the largest first.
  double largest = 0.0;
  for (const sql::Number& x : a) largest = std::max(largest, std::fabs(sql::number_as_float(x)));
  if (largest == 0.0 || !std::isfinite(largest)) return largest;
  double scaled = 0.0;
  for (const sql::Number& x : a) {
    const double f = sql::number_as_float(x) / largest;
    scaled += f * f;
  }
  return largest * std::sqrt(scaled);
}

}  // namespace tolvane::fnc
