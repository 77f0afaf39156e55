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

}  // namespace tolvane::fnc
