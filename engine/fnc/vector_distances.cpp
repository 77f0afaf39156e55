// The vector::distance:: and vector::similarity:: built-ins over arrays of numbers. Differences are
// taken in the number arithmetic and read as doubles; the Hamming distance is an Int and the
// Manhattan distance keeps the element kind (an Int result past 64 bits is the Float it would be,
// never wrapped, as the nearest-neighbour operator reads it; so is a Decimal one past the decimal
// range). The cosine similarity's dot product and quotient take products, sums and quotients past
// their range the same way (vector_support.h). Degenerate inputs give NaN rather than errors.
#include <cmath>
#include <limits>
#include <utility>

#include "engine/fnc/args.h"
#include "engine/fnc/builtins.h"
#include "engine/fnc/vector_support.h"
#include "engine/idx/trees/vector_distance.h"

namespace tolvane::fnc {
namespace {

using sql::Number;
using sql::Value;

constexpr double kVectorNaN = std::numeric_limits<double>::quiet_NaN();

Result<std::pair<NumberVector, NumberVector>> same_length_vectors(std::string_view name, Args args) {
  auto pair = TRY(two_vectors(name, std::move(args)));
  TRY(same_dimension(name, pair.first, pair.second));
  return pair;
}

// Where a decimal's difference or sum passes the decimal range: the Float of the two as doubles,
// as the nearest-neighbour operator and the index read decimals.
bool decimal_in(const Number& a, const Number& b) {
  return std::holds_alternative<sql::Decimal>(a) || std::holds_alternative<sql::Decimal>(b);
}

// The difference of two elements in the number arithmetic, except that two integers whose
// difference passes 64 bits give it as the nearest Float, and decimals whose difference passes the
// decimal range the Float difference, as the index and the other distances read them, rather
// than failing.
Result<Number> element_difference(const Number& a, const Number& b) {
  const auto* x = std::get_if<std::int64_t>(&a);
  const auto* y = std::get_if<std::int64_t>(&b);
  if (x == nullptr || y == nullptr) {
    auto d = sql::number_try_sub(a, b);
    if (!d && decimal_in(a, b)) return Number(sql::number_as_float(a) - sql::number_as_float(b));
    return d;
  }
  std::int64_t d = 0;
  if (!__builtin_sub_overflow(*x, *y, &d)) return Number(d);
  return Number(static_cast<double>(static_cast<__int128>(*x) - static_cast<__int128>(*y)));
}

// a + b in the number arithmetic; two integers whose sum passes 64 bits give the Float sum, and so
// do decimals whose sum passes the decimal range.
Result<Number> element_sum(const Number& a, const Number& b) {
  const auto* x = std::get_if<std::int64_t>(&a);
  const auto* y = std::get_if<std::int64_t>(&b);
  if (x == nullptr || y == nullptr) {
    auto s = sql::number_try_add(a, b);
    if (!s && decimal_in(a, b)) return Number(sql::number_as_float(a) + sql::number_as_float(b));
    return s;
  }
  std::int64_t s = 0;
  if (!__builtin_add_overflow(*x, *y, &s)) return Number(s);
  return Number(static_cast<double>(static_cast<__int128>(*x) + static_cast<__int128>(*y)));
}

// The absolute value in the number's own kind (the least integer's as a Float).
Result<Number> vector_abs(const Number& n) {
  if (const auto* f = std::get_if<double>(&n)) return Number(std::fabs(*f));
  if (const auto* i = std::get_if<std::int64_t>(&n); i != nullptr && *i == std::numeric_limits<std::int64_t>::min()) {
    return Number(-static_cast<double>(*i));
  }
  if (sql::number_cmp(n, Number(std::int64_t{0})) < 0) return sql::number_try_neg(n);
  return n;
}

// Distinct elements by number equality, in first-seen order.
NumberVector vector_distinct(const NumberVector& v) {
  NumberVector out;
  for (const Number& x : v) {
    bool seen = false;
    for (const Number& y : out) seen = seen || sql::number_eq(x, y);
    if (!seen) out.push_back(x);
  }
  return out;
}

bool vector_contains(const NumberVector& v, const Number& x) {
  for (const Number& y : v)
    if (sql::number_eq(x, y)) return true;
  return false;
}

}  // namespace

Result<Value> vector_distance_chebyshev(std::string_view name, Args args) {
  auto [a, b] = TRY(same_length_vectors(name, std::move(args)));
  double best = std::numeric_limits<double>::lowest();
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double t = std::fabs(sql::number_as_float(a[i]) - sql::number_as_float(b[i]));
    if (t > best) best = t;
  }
  return Value(Number(best));
}

Result<Value> vector_distance_euclidean(std::string_view name, Args args) {
  auto [a, b] = TRY(same_length_vectors(name, std::move(args)));
  std::vector<double> diffs;
  diffs.reserve(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) diffs.push_back(sql::number_as_float(TRY(element_difference(a[i], b[i]))));
  // The norm the nearest-neighbour operator and the index take: no square overflows or underflows.
  return Value(Number(idx::euclidean_norm(diffs)));
}

Result<Value> vector_distance_hamming(std::string_view name, Args args) {
  auto [a, b] = TRY(same_length_vectors(name, std::move(args)));
  std::int64_t n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) n += sql::number_eq(a[i], b[i]) ? 0 : 1;
  return Value(Number(n));
}

Result<Value> vector_distance_manhattan(std::string_view name, Args args) {
  auto [a, b] = TRY(same_length_vectors(name, std::move(args)));
  Number acc(std::int64_t{0});
  for (std::size_t i = 0; i < a.size(); ++i) {
    Number d = TRY(vector_abs(TRY(element_difference(a[i], b[i]))));
    acc = TRY(element_sum(acc, d));
  }
  return Value(std::move(acc));
}

Result<Value> vector_distance_minkowski(std::string_view name, Args args) {
  TRY(expect_args(name, args, 3));
  NumberVector a = TRY(numbers_arg(name, 1, std::move(args[0])));
  NumberVector b = TRY(numbers_arg(name, 2, std::move(args[1])));
  const Number order = TRY(number_arg(name, 3, std::move(args[2])));
  TRY(same_dimension(name, a, b));
  const double p = sql::number_as_float(order);
  std::vector<double> diffs;
  diffs.reserve(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) diffs.push_back(sql::number_as_float(a[i]) - sql::number_as_float(b[i]));
  return Value(Number(idx::minkowski_norm(diffs, p)));
}

Result<Value> vector_distance_mahalanobis(std::string_view name, Args args) {
  TRY(two_vectors(name, std::move(args)));
  return fail(err::FeatureNotYetImplemented{"vector::distance::mahalanobis() function"});
}

Result<Value> vector_similarity_cosine(std::string_view name, Args args) {
  auto [a, b] = TRY(same_length_vectors(name, std::move(args)));
  const double length_a = vector_magnitude_of(a);
  const double length_b = vector_magnitude_of(b);
  const Number m = TRY(sql::number_try_mul(Number(length_a), Number(length_b)));
  if (length_a == 0 || length_b == 0) return Value(Number(kVectorNaN));
  // Products and sums past their range are Floats: the nearest-neighbour operator's cosine over
  // the same vectors answers, and so does this.
  const Number dot = TRY(vector_dot_past_range(a, b));
  const double product = sql::number_as_float(m);
  if (std::isfinite(product) && product >= std::numeric_limits<double>::min() &&
      std::isfinite(sql::number_as_float(dot))) {
    return Value(TRY(vector_quotient_past_range(dot, product)));
  }
  // The product of the lengths, or of the elements, overflows or underflows: each element is
  // taken over its vector's length first, so vectors of any magnitude keep their angle.
  double scaled = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    scaled += (sql::number_as_float(a[i]) / length_a) * (sql::number_as_float(b[i]) / length_b);
  }
  return Value(Number(scaled));
}

Result<Value> vector_similarity_jaccard(std::string_view name, Args args) {
  auto [a, b] = TRY(two_vectors(name, std::move(args)));
  const NumberVector sa = vector_distinct(a);
  const NumberVector sb = vector_distinct(b);
  const NumberVector& small = sa.size() <= sb.size() ? sa : sb;
  const NumberVector& large = sa.size() <= sb.size() ? sb : sa;
  std::size_t common = 0;
  for (const Number& x : small) common += vector_contains(large, x) ? 1 : 0;
  const std::size_t all = large.size() + (small.size() - common);
  return Value(Number(static_cast<double>(common) / static_cast<double>(all)));
}

Result<Value> vector_similarity_pearson(std::string_view name, Args args) {
  auto [a, b] = TRY(same_length_vectors(name, std::move(args)));
  const double n = static_cast<double>(a.size());
  double sum_a = 0.0, sum_b = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    sum_a += sql::number_as_float(a[i]);
    sum_b += sql::number_as_float(b[i]);
  }
  const double mean_a = sum_a / n, mean_b = sum_b / n;
  double cov = 0.0, dev_a = 0.0, dev_b = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double x = sql::number_as_float(a[i]) - mean_a;
    const double y = sql::number_as_float(b[i]) - mean_b;
    cov += y * x;
    dev_a += x * x;
    dev_b += y * y;
  }
  cov /= n;
  double sd_a = 0.0, var_b = 0.0;
  if (a.size() != 1) {
    sd_a = std::sqrt(dev_a / n);
    var_b = dev_b / n;
  }
  return Value(Number(cov / (std::sqrt(var_b) * sd_a)));
}

Result<Value> vector_similarity_spearman(std::string_view name, Args args) {
  TRY(two_vectors(name, std::move(args)));
  return fail(err::FeatureNotYetImplemented{"vector::similarity::spearman() function"});
}

}  // namespace tolvane::fnc
