// What the vector:: built-ins share: decoding their vector arguments (arrays of Number values)
// and the element rules of the family (guarded division, dot product, magnitude). Pure; any
// thread.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "engine/err/result.h"
#include "engine/sql/value/value.h"

namespace tolvane::fnc {

using NumberVector = std::vector<sql::Number>;

// Exactly two arguments ("Expected 2 arguments."), each an array of numbers, the first first.
Result<std::pair<NumberVector, NumberVector>> two_vectors(std::string_view name, std::vector<sql::Value> args);
// Exactly one argument, an array of numbers.
Result<NumberVector> one_vector(std::string_view name, std::vector<sql::Value> args);
// InvalidArguments "The two vectors must be of the same dimension." when the lengths differ.
Result<void> same_dimension(std::string_view name, const NumberVector& a, const NumberVector& b);

bool is_float_nan(const sql::Number& n);
// The Int 0, a Float zero of either sign, a Decimal equal to 0.
bool is_zero(const sql::Number& n);

// NaN when either side is a Float NaN or the divisor is zero; otherwise the number division.
Result<sql::Number> guarded_div(const sql::Number& n, const sql::Number& d);
// The sum from the Int 0 of the element products, in order.
Result<sql::Number> vector_dot_product(const NumberVector& a, const NumberVector& b);
// The dot product of the built-ins whose answer is a ratio (the cosine, the angle, the
// projection): in the number arithmetic from the Int 0, but a product or sum that passes its
// kind's range (an Int past 64 bits, a Decimal past its range or rounded away below its last
// place) is taken as the Float it is, and the sum goes on as Floats, as the nearest-neighbour
// operator reads the vectors.
Result<sql::Number> vector_dot_past_range(const NumberVector& a, const NumberVector& b);
// a * b in the number arithmetic, or the Float product where the exact kind cannot hold it.
Result<sql::Number> vector_product_past_range(const sql::Number& a, const sql::Number& b);
// n / d in the number arithmetic, or the Float quotient where n is a Decimal and d, or the
// quotient, lies past what a decimal holds (beyond its range, or finer than its last place).
// NaN where either is a NaN or d is zero, as guarded_div.
Result<sql::Number> vector_quotient_past_range(const sql::Number& n, double d);
// The square root of the sum of the squared elements read as doubles; where the squares
// overflow or underflow, the same length reached without them.
double vector_magnitude_of(const NumberVector& a);

}  // namespace tolvane::fnc
