#include "engine/idx/trees/vector_distance.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <type_traits>

namespace tolvane::idx {

namespace {

// The exact difference of two elements, as a double (integers: taken in 128 bits, so it never
// wraps; floats: as doubles).
template <class T>
double distance_element_diff(T x, T y) {
  if constexpr (std::is_floating_point_v<T>) {
    return static_cast<double>(x) - static_cast<double>(y);
  } else {
    return static_cast<double>(static_cast<__int128>(x) - static_cast<__int128>(y));
  }
}

// The norm of the `n` differences `diff(i)` in precision F, each raised by `power` and the sum
// taken back by `root`: the plain sum where it is a normal finite number (exact for small
// integers, so equal distances tie), otherwise the differences over the largest of them, so that
// no power overflows or underflows on the way to a distance that is itself a number.
template <class F, class Diff, class Power, class Root>
double distance_norm_of(std::size_t n, Diff diff, Power power, Root root) {
  F s = 0;
  for (std::size_t i = 0; i < n; ++i) s += power(std::fabs(diff(i)));
  if (std::isnan(s) || (std::isfinite(s) && s >= std::numeric_limits<F>::min())) return root(s);
  F largest = 0;
  for (std::size_t i = 0; i < n; ++i) largest = std::max(largest, static_cast<F>(std::fabs(diff(i))));
  if (largest == 0 || !std::isfinite(largest)) return largest;
  F scaled = 0;
  for (std::size_t i = 0; i < n; ++i) scaled += power(static_cast<F>(std::fabs(diff(i)) / largest));
  return static_cast<double>(largest) * root(scaled);
}

template <class T>
double distance_euclidean_of(const VectorElements<T>& a, const VectorElements<T>& b) {
  return distance_norm_of<double>(
      a.size(), [&](std::size_t i) { return distance_element_diff(a[i], b[i]); }, [](double x) { return x * x; },
      [](double s) { return std::sqrt(s); });
}

template <class T>
double distance_manhattan_of(const VectorElements<T>& a, const VectorElements<T>& b) {
  double s = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) s += std::fabs(distance_element_diff(a[i], b[i]));
  return s;
}

template <class T>
double distance_minkowski_of(const VectorElements<T>& a, const VectorElements<T>& b, std::int64_t order) {
  const double q = static_cast<double>(order);
  if constexpr (std::is_same_v<T, float>) {
    // Single precision throughout the sum, as the elements are.
    const float qf = static_cast<float>(q);
    return distance_norm_of<float>(
        a.size(), [&](std::size_t i) { return std::fabs(a[i] - b[i]); }, [&](float x) { return std::pow(x, qf); },
        [&](float s) { return std::pow(static_cast<double>(s), 1.0 / q); });
  } else if constexpr (std::is_same_v<T, double>) {
    return distance_norm_of<double>(
        a.size(), [&](std::size_t i) { return a[i] - b[i]; }, [&](double x) { return std::pow(x, q); },
        [&](double s) { return std::pow(s, 1.0 / q); });
  } else {
    // Integer terms take the order's whole part (its low 32 bits, unsigned) as the power.
    const auto e = static_cast<double>(static_cast<std::uint32_t>(order));
    return distance_norm_of<double>(
        a.size(), [&](std::size_t i) { return distance_element_diff(a[i], b[i]); },
        [&](double x) { return std::pow(x, e); }, [&](double s) { return std::pow(s, 1.0 / q); });
  }
}

// The length of a run of elements read as doubles, computed as the distance from zero is.
template <class T>
double distance_length_of(std::span<const T> v) {
  return distance_norm_of<double>(
      v.size(), [&](std::size_t i) { return static_cast<double>(v[i]); }, [](double x) { return x * x; },
      [](double s) { return std::sqrt(s); });
}

// The cosine distance of two runs of elements read as doubles, without copying them: each element
// is taken over its run's norm (zero when that norm is zero or NaN) as it is multiplied, so the
// result is the dot product of the two unit vectors, held within [-1, 1] and taken from 1.
template <class T>
double distance_cosine_elements(std::span<const T> a, std::span<const T> b) {
  const auto as_double = [](T e) { return static_cast<double>(e); };
  if (std::ranges::equal(a, b, {}, as_double, as_double)) return 0.0;
  // Lengths that neither overflow nor underflow, so a huge or a tiny vector keeps its direction.
  const double a_norm = distance_length_of(a);
  const double b_norm = distance_length_of(b);
  const bool a_zero = a_norm == 0.0 || std::isnan(a_norm);
  const bool b_zero = b_norm == 0.0 || std::isnan(b_norm);
  double dot = 0.0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    const double x = a_zero ? 0.0 : as_double(a[i]) / a_norm;
    const double y = b_zero ? 0.0 : as_double(b[i]) / b_norm;
    dot += x * y;
  }
  double c = dot < -1.0 ? -1.0 : dot;
  c = c > 1.0 ? 1.0 : c;
  return 1.0 - c;
}

double distance_cosine_of(const Vector& a, const Vector& b) {
  if (a.type() != b.type()) return std::nan("");
  return std::visit(
      [&](const auto& x) {
        using T = typename std::remove_cvref_t<decltype(x)>::value_type;
        const auto& y = std::get<std::remove_cvref_t<decltype(x)>>(b.elements);
        return distance_cosine_elements(std::span<const T>(x), std::span<const T>(y));
      },
      a.elements);
}

// Runs `f` over the two vectors' elements of one type, after the length and type checks.
template <class F>
Result<double> distance_same_shape(const Vector& a, const Vector& b, std::string_view function, std::string_view step, F&& f) {
  if (a.len() != b.len())
    return fail(err::InvalidArguments{std::string(function), "The two vectors must be of the same dimension."});
  if (a.type() != b.type()) return fail(err::Unreachable{std::string(step)});
  return std::visit(
      [&](const auto& x) -> double {
        const auto& y = std::get<std::remove_cvref_t<decltype(x)>>(b.elements);
        return f(x, y);
      },
      a.elements);
}

// The length of a vector under a norm distance: its distance from the zero vector of its type.
Result<double> distance_length(const Distance& distance, const Vector& v) {
  Vector zero = Vector::with_capacity(v.type(), v.len());
  for (std::size_t i = 0; i < v.len(); ++i) zero.push_number(sql::Number(std::int64_t{0}));
  return std::visit(
      [&](const auto& x) -> double {
        const auto& y = std::get<std::remove_cvref_t<decltype(x)>>(zero.elements);
        if (distance.kind == Distance::Kind::Manhattan) return distance_manhattan_of(x, y);
        if (distance.kind == Distance::Kind::Minkowski) return distance_minkowski_of(x, y, distance.order);
        return distance_euclidean_of(x, y);
      },
      v.elements);
}

}  // namespace

double euclidean_norm(std::span<const double> diffs) {
  return distance_norm_of<double>(
      diffs.size(), [&](std::size_t i) { return diffs[i]; }, [](double x) { return x * x; },
      [](double s) { return std::sqrt(s); });
}

double minkowski_norm(std::span<const double> diffs, double order) {
  return distance_norm_of<double>(
      diffs.size(), [&](std::size_t i) { return diffs[i]; }, [&](double x) { return std::pow(x, order); },
      [&](double s) { return std::pow(s, 1.0 / order); });
}

Result<void> distance_within_range(const Distance& distance, const VectorHandle& v) {
  const bool norm = distance.kind == Distance::Kind::Euclidean || distance.kind == Distance::Kind::Manhattan ||
                    distance.kind == Distance::Kind::Minkowski;
  if (!norm) return {};
  const double length = TRY(distance_length(distance, *v));
  if (length <= kLargestIndexedLength) return {};
  return fail(err::InvalidVectorValue{
      v->debug() + " lies too far from zero for a vector index: its distance to another vector could pass the "
                   "largest number"});
}

double cosine_distance(std::span<const double> a, std::span<const double> b) {
  return distance_cosine_elements(a, b);
}

namespace {

// The distance as its formula gives it, finite or not.
Result<double> distance_as_computed(const Distance& distance, const VectorHandle& a, const VectorHandle& b) {
  if (a == b || *a == *b) return 0.0;
  double d = 0.0;
  switch (distance.kind) {
    case Distance::Kind::Chebyshev:
    case Distance::Kind::Hamming:
    case Distance::Kind::Jaccard:
    case Distance::Kind::Pearson:
      return fail(err::UnsupportedDistance{distance});
    case Distance::Kind::Cosine:
      d = distance_cosine_of(*a, *b);
      break;
    case Distance::Kind::Euclidean:
      d = TRY(distance_same_shape(*a, *b, "vector::distance::euclidean", "Vector::euclidean_distance",
                         [](const auto& x, const auto& y) { return distance_euclidean_of(x, y); }));
      break;
    case Distance::Kind::Manhattan:
      d = TRY(distance_same_shape(*a, *b, "vector::distance::manhattan", "Vector::manhattan_distance",
                         [](const auto& x, const auto& y) { return distance_manhattan_of(x, y); }));
      break;
    case Distance::Kind::Minkowski:
      d = TRY(distance_same_shape(*a, *b, "vector::distance::minkowski", "Vector::minkowski_distance",
                         [&](const auto& x, const auto& y) { return distance_minkowski_of(x, y, distance.order); }));
      break;
  }
  return d;
}

}  // namespace

Result<double> distance_between(const Distance& distance, const VectorHandle& a, const VectorHandle& b) {
  const double d = TRY(distance_as_computed(distance, a, b));
  if (!std::isfinite(d)) return fail(err::InvalidVectorDistance{a, b, d});
  return d;
}

Result<double> search_distance(const Distance& distance, const VectorHandle& a, const VectorHandle& b) {
  const double d = TRY(distance_as_computed(distance, a, b));
  return std::isfinite(d) ? d : std::numeric_limits<double>::infinity();
}

}  // namespace tolvane::idx
