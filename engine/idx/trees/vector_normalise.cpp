/*
 * Scales a vector to unit length in doubles. vector_normalised takes the norm first, answers zeros
 * where that norm cannot be divided by, and otherwise hands the elements to the divide function
 * for their type; those functions share one template.
 */
#include "engine/idx/trees/vector_normalise.h"

#include <cmath>

namespace tolvane::idx {

namespace {

template <class T>
std::vector<double> normalise_divide(std::span<const T> elements, double magnitude) {
  std::vector<double> out;
  out.reserve(elements.size());
  for (T e : elements) out.push_back(static_cast<double>(e) / magnitude);
  return out;
}

}  // namespace

std::vector<double> vector_divide_f64(std::span<const double> e, double m) { return normalise_divide(e, m); }
std::vector<double> vector_divide_f32(std::span<const float> e, double m) { return normalise_divide(e, m); }
std::vector<double> vector_divide_i64(std::span<const std::int64_t> e, double m) { return normalise_divide(e, m); }
std::vector<double> vector_divide_i32(std::span<const std::int32_t> e, double m) { return normalise_divide(e, m); }
std::vector<double> vector_i16_normalise(std::span<const std::int16_t> e, double m) { return normalise_divide(e, m); }

double vector_norm(const Vector& vector) {
  return std::visit(
      [](const auto& elements) {
        double sum = 0.0;
        // Both factors are widened before multiplying: the square of an i32 element of 100000 is
        // 10^10, which does not fit in 32 bits.
        for (auto e : elements) sum += static_cast<double>(e) * static_cast<double>(e);
        return std::sqrt(sum);
      },
      vector.elements);
}

std::vector<double> vector_normalised(const Vector& vector) {
  const double norm = vector_norm(vector);
  // Dividing a zero vector by its norm would give 0/0 = NaN in every element; zeros make its dot
  // product with a finite vector 0. An empty vector also has norm 0 and comes back empty.
  if (norm == 0.0 || std::isnan(norm)) return std::vector<double>(vector.len(), 0.0);
  return std::visit(
      [&](const auto& elements) -> std::vector<double> {
        using T = typename std::remove_cvref_t<decltype(elements)>::value_type;
        const std::span<const T> s(elements);
        if constexpr (std::is_same_v<T, double>) return vector_divide_f64(s, norm);
        else if constexpr (std::is_same_v<T, float>) return vector_divide_f32(s, norm);
        else if constexpr (std::is_same_v<T, std::int64_t>) return vector_divide_i64(s, norm);
        else if constexpr (std::is_same_v<T, std::int32_t>) return vector_divide_i32(s, norm);
        else return vector_i16_normalise(s, norm);
      },
      vector.elements);
}

}  // namespace tolvane::idx
