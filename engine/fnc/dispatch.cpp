#include "engine/fnc/dispatch.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "engine/fnc/builtins.h"
#include "engine/syn/expr/builtin_name.h"

namespace tolvane::fnc {
namespace {

struct Entry {
  std::string_view name;
  Builtin run;
};

// Sorted by name (checked at compile time below) for the binary search.
constexpr std::array kImplemented = {
    Entry{"array::distinct", array_distinct},
    Entry{"array::first", array_first},
    Entry{"array::flatten", array_flatten},
    Entry{"array::group", array_group},
    Entry{"array::last", array_last},
    Entry{"count", count},
    Entry{"geo::area", geo_area},
    Entry{"geo::bearing", geo_bearing},
    Entry{"geo::centroid", geo_centroid},
    Entry{"geo::distance", geo_distance},
    Entry{"geo::hash::decode", geo_hash_decode},
    Entry{"geo::hash::encode", geo_hash_encode},
    Entry{"math::bottom", math_bottom},
    Entry{"math::interquartile", math_interquartile},
    Entry{"math::max", math_max},
    Entry{"math::mean", math_mean},
    Entry{"math::median", math_median},
    Entry{"math::midhinge", math_midhinge},
    Entry{"math::min", math_min},
    Entry{"math::mode", math_mode},
    Entry{"math::nearestrank", math_nearestrank},
    Entry{"math::percentile", math_percentile},
    Entry{"math::spread", math_spread},
    Entry{"math::stddev", math_stddev},
    Entry{"math::sum", math_sum},
    Entry{"math::top", math_top},
    Entry{"math::trimean", math_trimean},
    Entry{"math::variance", math_variance},
    Entry{"not", not_},
    Entry{"time::max", time_max},
    Entry{"time::min", time_min},
    Entry{"vector::add", vector_add},
    Entry{"vector::angle", vector_angle},
    Entry{"vector::cross", vector_cross},
    Entry{"vector::distance::chebyshev", vector_distance_chebyshev},
    Entry{"vector::distance::euclidean", vector_distance_euclidean},
    Entry{"vector::distance::hamming", vector_distance_hamming},
    Entry{"vector::distance::mahalanobis", vector_distance_mahalanobis},
    Entry{"vector::distance::manhattan", vector_distance_manhattan},
    Entry{"vector::distance::minkowski", vector_distance_minkowski},
    Entry{"vector::divide", vector_divide},
    Entry{"vector::dot", vector_dot},
    Entry{"vector::magnitude", vector_magnitude},
    Entry{"vector::multiply", vector_multiply},
    Entry{"vector::normalize", vector_normalize},
    Entry{"vector::project", vector_project},
    Entry{"vector::similarity::cosine", vector_similarity_cosine},
    Entry{"vector::similarity::jaccard", vector_similarity_jaccard},
    Entry{"vector::similarity::pearson", vector_similarity_pearson},
    Entry{"vector::similarity::spearman", vector_similarity_spearman},
    Entry{"vector::subtract", vector_subtract},
};
static_assert(std::ranges::is_sorted(kImplemented, {}, &Entry::name));

const Entry* implemented(std::string_view name) {
  const auto* it = std::ranges::lower_bound(kImplemented, name, {}, &Entry::name);
  return it != kImplemented.end() && it->name == name ? it : nullptr;
}

// Every built-in name, sorted, made once from the parser's name table (thread-safe first use).
const std::vector<std::string_view>& known_names() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> all = syn::builtin_function_names();
    std::ranges::sort(all);
    return all;
  }();
  return names;
}

bool is_builtin(std::string_view name) { return std::ranges::binary_search(known_names(), name); }

std::unexpected<EngineError> not_yet(std::string_view name) {
  return fail(err::Unimplemented{fmt::format("the built-in function {}() is not available yet", name)});
}

std::unexpected<EngineError> no_such(std::string_view name) {
  return fail(err::InvalidFunction{std::string(name), "no such builtin function"});
}

bool starts_with(std::string_view name, std::string_view head) { return name.substr(0, head.size()) == head; }

}  // namespace

bool is_async_name(std::string_view name) {
  return name == "sleep" || starts_with(name, "search") || starts_with(name, "http") ||
         starts_with(name, "type::field") || starts_with(name, "crypto::argon2") ||
         starts_with(name, "crypto::bcrypt") || starts_with(name, "crypto::pbkdf2") ||
         starts_with(name, "crypto::scrypt");
}

Result<sql::Value> sync_dispatch(const dbs::Context&, std::string_view name, std::vector<sql::Value> args) {
  if (const Entry* e = implemented(name)) return e->run(name, std::move(args));
  if (is_builtin(name) && !is_async_name(name)) return not_yet(name);
  return no_such(name);
}

Result<sql::Value> async_dispatch(const dbs::Context&, std::string_view name, std::vector<sql::Value>) {
  if (is_builtin(name)) return not_yet(name);
  return no_such(name);
}

}  // namespace tolvane::fnc
