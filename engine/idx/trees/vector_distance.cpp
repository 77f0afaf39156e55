#include "engine/idx/trees/vector_distance.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "engine/idx/trees/vector_normalise.h"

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

template <class T>
double distance_euclidean_of(const std::vector<T>& a, const std::vector<T>& b) {
  double s = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = distance_element_diff(a[i], b[i]);
    s += d * d;
  }
  return std::sqrt(s);
}

template <class T>
double distance_manhattan_of(const std::vector<T>& a, const std::vector<T>& b) {
  double s = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) s += std::fabs(distance_element_diff(a[i], b[i]));
  return s;
}

template <class T>
double distance_minkowski_of(const std::vector<T>& a, const std::vector<T>& b, std::int64_t order) {
  const double q = static_cast<double>(order);
  double s = 0.0;
  if constexpr (std::is_same_v<T, float>) {
    // Single precision throughout the sum, as the elements are.
    const float qf = static_cast<float>(q);
    float sf = 0.0f;
    for (std::size_t i = 0; i < a.size(); ++i) sf += std::pow(std::fabs(a[i] - b[i]), qf);
    s = sf;
  } else if constexpr (std::is_same_v<T, double>) {
    for (std::size_t i = 0; i < a.size(); ++i) s += std::pow(std::fabs(a[i] - b[i]), q);
  } else {
    // Integer terms take the order's whole part (its low 32 bits, unsigned) as the power.
    const auto e = static_cast<double>(static_cast<std::uint32_t>(order));
    for (std::size_t i = 0; i < a.size(); ++i) s += std::pow(std::fabs(distance_element_diff(a[i], b[i])), e);
  }
  return std::pow(s, 1.0 / q);
}

std::vector<double> distance_as_doubles(const Vector& v) {
  return std::visit(
      [](const auto& elements) {
        std::vector<double> out;
        out.reserve(elements.size());
        for (auto e : elements) out.push_back(static_cast<double>(e));
        return out;
      },
      v.elements);
}

double distance_cosine_of(const Vector& a, const Vector& b) {
  if (a.type() != b.type()) return std::nan("");
  return cosine_distance(distance_as_doubles(a), distance_as_doubles(b));
}

// The elements over their length; a zero length, or one that is not a number, gives zeros.
std::vector<double> distance_unit(std::span<const double> v) {
  double sum = 0.0;
  for (double e : v) sum += e * e;
  const double norm = std::sqrt(sum);
  if (norm == 0.0 || std::isnan(norm)) return std::vector<double>(v.size(), 0.0);
  return vector_divide_f64(v, norm);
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

}  // namespace

double cosine_distance(std::span<const double> a, std::span<const double> b) {
  if (std::ranges::equal(a, b)) return 0.0;
  const std::vector<double> x = distance_unit(a);
  const std::vector<double> y = distance_unit(b);
  double dot = 0.0;
  for (std::size_t i = 0; i < std::min(x.size(), y.size()); ++i) dot += x[i] * y[i];
  double c = dot < -1.0 ? -1.0 : dot;
  c = c > 1.0 ? 1.0 : c;
  return 1.0 - c;
}

Result<double> distance_between(const Distance& distance, const VectorHandle& a, const VectorHandle& b) {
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
  if (!std::isfinite(d)) return fail(err::InvalidVectorDistance{a, b, d});
  return d;
}

}  // namespace tolvane::idx
