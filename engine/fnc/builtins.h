// The built-in functions that are implemented, each a plain function of the function's name (for
// its argument errors) and the evaluated arguments, which it owns. The dispatch (dispatch.cpp)
// finds them by exact name. Each file of this folder holds one family; the rule of each function
// is written beside its body. Pure functions; any thread.
#pragma once

#include <string_view>
#include <vector>

#include "engine/err/result.h"
#include "engine/sql/value/value.h"

namespace tolvane::fnc {

using Args = std::vector<sql::Value>;
using Builtin = Result<sql::Value> (*)(std::string_view name, Args args);

// count.cpp
Result<sql::Value> count(std::string_view name, Args args);

// array_aggregates.cpp
Result<sql::Value> array_distinct(std::string_view name, Args args);
Result<sql::Value> array_first(std::string_view name, Args args);
Result<sql::Value> array_flatten(std::string_view name, Args args);
Result<sql::Value> array_group(std::string_view name, Args args);
Result<sql::Value> array_last(std::string_view name, Args args);

// geo.cpp
Result<sql::Value> geo_area(std::string_view name, Args args);
Result<sql::Value> geo_bearing(std::string_view name, Args args);
Result<sql::Value> geo_centroid(std::string_view name, Args args);
Result<sql::Value> geo_distance(std::string_view name, Args args);
Result<sql::Value> geo_hash_decode(std::string_view name, Args args);
Result<sql::Value> geo_hash_encode(std::string_view name, Args args);

// math_aggregates.cpp
Result<sql::Value> math_bottom(std::string_view name, Args args);
Result<sql::Value> math_interquartile(std::string_view name, Args args);
Result<sql::Value> math_max(std::string_view name, Args args);
Result<sql::Value> math_mean(std::string_view name, Args args);
Result<sql::Value> math_median(std::string_view name, Args args);
Result<sql::Value> math_midhinge(std::string_view name, Args args);
Result<sql::Value> math_min(std::string_view name, Args args);
Result<sql::Value> math_mode(std::string_view name, Args args);
Result<sql::Value> math_nearestrank(std::string_view name, Args args);
Result<sql::Value> math_percentile(std::string_view name, Args args);
Result<sql::Value> math_spread(std::string_view name, Args args);
Result<sql::Value> math_stddev(std::string_view name, Args args);
Result<sql::Value> math_sum(std::string_view name, Args args);
Result<sql::Value> math_top(std::string_view name, Args args);
Result<sql::Value> math_trimean(std::string_view name, Args args);
Result<sql::Value> math_variance(std::string_view name, Args args);

// time_aggregates.cpp
Result<sql::Value> time_max(std::string_view name, Args args);
Result<sql::Value> time_min(std::string_view name, Args args);

// not.cpp
Result<sql::Value> not_(std::string_view name, Args args);

// vector_arithmetic.cpp
Result<sql::Value> vector_add(std::string_view name, Args args);
Result<sql::Value> vector_angle(std::string_view name, Args args);
Result<sql::Value> vector_cross(std::string_view name, Args args);
Result<sql::Value> vector_divide(std::string_view name, Args args);
Result<sql::Value> vector_dot(std::string_view name, Args args);
Result<sql::Value> vector_magnitude(std::string_view name, Args args);
Result<sql::Value> vector_multiply(std::string_view name, Args args);
Result<sql::Value> vector_normalize(std::string_view name, Args args);
Result<sql::Value> vector_project(std::string_view name, Args args);
Result<sql::Value> vector_subtract(std::string_view name, Args args);

// vector_distances.cpp
Result<sql::Value> vector_distance_chebyshev(std::string_view name, Args args);
Result<sql::Value> vector_distance_euclidean(std::string_view name, Args args);
Result<sql::Value> vector_distance_hamming(std::string_view name, Args args);
Result<sql::Value> vector_distance_mahalanobis(std::string_view name, Args args);
Result<sql::Value> vector_distance_manhattan(std::string_view name, Args args);
Result<sql::Value> vector_distance_minkowski(std::string_view name, Args args);
Result<sql::Value> vector_similarity_cosine(std::string_view name, Args args);
Result<sql::Value> vector_similarity_jaccard(std::string_view name, Args args);
Result<sql::Value> vector_similarity_pearson(std::string_view name, Args args);
Result<sql::Value> vector_similarity_spearman(std::string_view name, Args args);

}  // namespace tolvane::fnc
