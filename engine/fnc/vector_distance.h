// The distance of a KNN comparison made without an index: the built-in vector function of the
// distance kind over the two vectors, in the order given.
//
//   Chebyshev  vector::distance::chebyshev      Cosine   vector::similarity::cosine
//   Euclidean  vector::distance::euclidean      Hamming  vector::distance::hamming
//   Jaccard    vector::similarity::jaccard      Manhattan vector::distance::manhattan
//   Minkowski  vector::distance::minkowski, with the kind's order as third argument
//   Pearson    vector::similarity::pearson
//
// A similarity grows as the vectors get closer, so the nearest records would be the least alike;
// the three similarities are turned into the distance 1 - similarity (a Float). The four
// distances a vector index computes with (Euclidean, Manhattan, Minkowski and Cosine, over vectors
// of one length) are the index's own (idx::distance_between over F64 vectors), not the
// built-ins', so that a search through the index and a comparison rank, tie and fail alike: a
// distance past the largest number is +infinity (idx::search_distance), and the comparison passes
// that record over, as an index never holds it. A failure of the function passes on unchanged; an
// answer that is not a number is refused as an internal fault. Pure apart from the call.
#pragma once

#include <string_view>
#include <vector>

#include "engine/dbs/fwd.h"
#include "engine/err/result.h"
#include "engine/idx/trees/vector.h"
#include "engine/sql/ast/distance.h"
#include "engine/sql/value/number.h"

namespace tolvane::fnc {

// The built-in function the distance kind computes with.
std::string_view vector_distance_function(const sql::Distance& d);

// `type`: the element type both vectors are taken in first, as a vector index of that type holds
// them (idx::Vector::push_number), so that a comparison ranks what the index ranks.
Result<sql::Number> vector_distance(const dbs::Context& ctx, const sql::Distance& d, std::vector<sql::Number> a,
                                    std::vector<sql::Number> b, idx::VectorType type = idx::VectorType::F64);

}  // namespace tolvane::fnc
