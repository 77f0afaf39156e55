// The distance between two vectors of a vector index under the index's Distance: Euclidean,
// Manhattan, Minkowski and Cosine (1 minus the clamped dot product of the unit-length vectors).
// The other kinds are refused with UnsupportedDistance unless the vectors are equal.
//
// Float vectors compute in their own precision (F32 Minkowski terms in single precision); integer
// vectors take exact differences and add in doubles, so a large element never wraps the sum. Where
// the plain sum of squares (or powers) would overflow or underflow, the differences are taken over
// the largest first: huge and tiny vectors, and high MINKOWSKI orders, still have their distance.
// A result that is not finite fails with InvalidVectorDistance, holding both vectors (shared);
// search_distance answers it as +infinity for a comparison made without an index. Pure; any thread.
#pragma once

#include <span>

#include "engine/err/result.h"
#include "engine/idx/trees/vector.h"

namespace tolvane::idx {

// The cosine distance of two vectors of the same length, as doubles: 1 minus the dot product of
// the unit-length vectors, clamped to [-1, 1]; 0 for equal vectors. A zero vector (or one whose
// length is not a number) has no direction: it lies at 1 from every other vector, as one at a
// right angle does. The one formula of the index and of the comparison without one, so both rank
// and tie alike.
double cosine_distance(std::span<const double> a, std::span<const double> b);

// 0.0 for the same or equal vectors, whatever the kind. Euclidean, Manhattan and Minkowski need
// equal lengths (InvalidArguments naming the vector::distance:: function) and then one type
// (Unreachable); Cosine over two types is NaN, so InvalidVectorDistance.
Result<double> distance_between(const Distance& distance, const VectorHandle& a, const VectorHandle& b);

// distance_between for a comparison made without an index: a result that is not finite (two
// vectors farther apart than the largest number) is +infinity instead of a failure, and the
// comparison passes that record over, so one far record never fails the statement that looks for
// the nearest. (A tree holds no vector that far from zero, nor takes a query that far.)
Result<double> search_distance(const Distance& distance, const VectorHandle& a, const VectorHandle& b);

// The norms the distances take of the differences, as distance_between takes them: where the
// plain sum of powers would overflow or underflow, over the largest difference first. Not checked
// for finiteness (the built-ins answer an infinity or a NaN as it comes).
double euclidean_norm(std::span<const double> diffs);
double minkowski_norm(std::span<const double> diffs, double order);

// The largest length (distance from the zero vector) a vector of an index measuring by a norm
// (Euclidean, Manhattan, Minkowski) may have: a quarter of the largest double, so that the
// distance of any two such vectors, at most half of it, is a number however it rounds.
inline constexpr double kLargestIndexedLength = 0x1.fffffffffffffp+1021;

// Whether `v` lies within kLargestIndexedLength under `distance` (any vector does under the other
// distances); otherwise InvalidVectorValue naming the vector.
Result<void> distance_within_range(const Distance& distance, const VectorHandle& v);

}  // namespace tolvane::idx
