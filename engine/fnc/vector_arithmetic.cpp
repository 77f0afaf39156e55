// The vector:: arithmetic built-ins over arrays of numbers. Elements keep their number kind where
// the operation allows it (Int with Int stays an Int); an Int result that would overflow fails
// with the arithmetic's own error rather than wrapping. Division by a zero or NaN quantity gives
// NaN for that place only. The angle, the projection and the normalised vector are ratios: where
// the exact kind passes its range on the way, they are computed as Floats (vector_support.h).
#include <cmath>
#include <utility>

#include "engine/fnc/args.h"
#include "engine/fnc/builtins.h"
#include "engine/fnc/vector_support.h"

namespace tolvane::fnc {
namespace {

using sql::Number;
using sql::Value;

Value vector_numbers_value(std::vector<Number> numbers) {
  sql::Array out;
  out.values.reserve(numbers.size());
  for (Number& n : numbers) out.values.emplace_back(std::move(n));
  return Value(std::move(out));
}

template <class Op>
Result<Value> vector_elementwise(std::string_view name, Args args, Op&& op) {
  auto [a, b] = TRY(two_vectors(name, std::move(args)));
  TRY(same_dimension(name, a, b));
  std::vector<Number> out;
  out.reserve(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) out.push_back(TRY(op(a[i], b[i])));
  return vector_numbers_value(std::move(out));
}

}  // namespace

Result<Value> vector_add(std::string_view name, Args args) {
  return vector_elementwise(name, std::move(args), [](const Number& x, const Number& y) { return sql::number_try_add(x, y); });
}

Result<Value> vector_subtract(std::string_view name, Args args) {
  return vector_elementwise(name, std::move(args), [](const Number& x, const Number& y) { return sql::number_try_sub(x, y); });
}

Result<Value> vector_multiply(std::string_view name, Args args) {
  return vector_elementwise(name, std::move(args), [](const Number& x, const Number& y) { return sql::number_try_mul(x, y); });
}

Result<Value> vector_divide(std::string_view name, Args args) {
  return vector_elementwise(name, std::move(args), [](const Number& x, const Number& y) { return guarded_div(x, y); });
}

Result<Value> vector_dot(std::string_view name, Args args) {
  auto [a, b] = TRY(two_vectors(name, std::move(args)));
  TRY(same_dimension(name, a, b));
  return Value(TRY(vector_dot_product(a, b)));
}

Result<Value> vector_cross(std::string_view name, Args args) {
  auto [a, b] = TRY(two_vectors(name, std::move(args)));
  if (a.size() != 3 || b.size() != 3) return fail(invalid_arguments(name, "Both vectors must have a dimension of 3."));
  auto term = [&](std::size_t i, std::size_t j) -> Result<Number> {
    Number left = TRY(sql::number_try_mul(a[i], b[j]));
    Number right = TRY(sql::number_try_mul(a[j], b[i]));
    return sql::number_try_sub(left, right);
  };
  std::vector<Number> out;
  out.push_back(TRY(term(1, 2)));
  out.push_back(TRY(term(2, 0)));
  out.push_back(TRY(term(0, 1)));
  return vector_numbers_value(std::move(out));
}

Result<Value> vector_magnitude(std::string_view name, Args args) {
  std::vector<Number> a = TRY(one_vector(name, std::move(args)));
  return Value(Number(vector_magnitude_of(a)));
}

Result<Value> vector_normalize(std::string_view name, Args args) {
  std::vector<Number> a = TRY(one_vector(name, std::move(args)));
  const Number m(vector_magnitude_of(a));
  std::vector<Number> out;
  out.reserve(a.size());
  for (const Number& x : a) out.push_back(TRY(vector_quotient_past_range(x, sql::number_as_float(m))));
  return vector_numbers_value(std::move(out));
}

Result<Value> vector_project(std::string_view name, Args args) {
  auto [a, b] = TRY(two_vectors(name, std::move(args)));
  TRY(same_dimension(name, a, b));
  const Number d = TRY(vector_dot_past_range(a, b));
  double s = 0.0;
  for (const Number& y : b) s += sql::number_as_float(y) * sql::number_as_float(y);
  const Number k = TRY(vector_quotient_past_range(d, s));
  std::vector<Number> out;
  out.reserve(b.size());
  for (const Number& y : b) out.push_back(TRY(vector_product_past_range(k, y)));
  return vector_numbers_value(std::move(out));
}

Result<Value> vector_angle(std::string_view name, Args args) {
  auto [a, b] = TRY(two_vectors(name, std::move(args)));
  TRY(same_dimension(name, a, b));
  const Number d = TRY(vector_dot_past_range(a, b));
  const double m = vector_magnitude_of(a) * vector_magnitude_of(b);
  return Value(Number(std::acos(sql::number_as_float(TRY(vector_quotient_past_range(d, m))))));
}

}  // namespace tolvane::fnc
