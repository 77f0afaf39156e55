// The unit-length copies of vectors that the cosine distance compares: every element as a double
// divided by the vector's norm (the square root of the sum of the squared elements, as doubles).
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/idx/trees/vector.h"

namespace tolvane::idx {

// Each element as a double, divided by `magnitude` (which the caller has checked is neither zero
// nor NaN); the result has the input's length.
std::vector<double> vector_divide_f64(std::span<const double> elements, double magnitude);
std::vector<double> vector_divide_f32(std::span<const float> elements, double magnitude);
std::vector<double> vector_divide_i64(std::span<const std::int64_t> elements, double magnitude);
std::vector<double> vector_divide_i32(std::span<const std::int32_t> elements, double magnitude);
std::vector<double> vector_i16_normalise(std::span<const std::int16_t> elements, double magnitude);

// The norm of a vector, its elements read as doubles.
double vector_norm(const Vector& vector);

// The vector divided by its norm, or zeros of its length when the norm is zero or NaN.
std::vector<double> vector_normalised(const Vector& vector);

}  // namespace tolvane::idx
