/*
 * Computes the distance between two number vectors by one of two routes. vector_distance first
 * asks vector_index_distance whether the kind has an index form; if so, and the lengths match,
 * both vectors become typed index vectors and go to idx::search_distance. Otherwise the numbers
 * are wrapped as array values and dispatched by name to the built-in, whose similarity answers are
 * then inverted. Both routes take the elements in the requested type first, and nothing is kept
 * between calls.
 */
#include "engine/fnc/vector_distance.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "engine/fnc/dispatch.h"
#include "engine/idx/trees/vector_distance.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/value.h"

namespace tolvane::fnc {
namespace {

// Indexed by the variant's index(), so the entries must stay in the order of the alternatives of
// sql::Distance; a kind added or moved there needs the same change here.
constexpr std::array<std::string_view, 8> kDistanceFunctions = {
    "vector::distance::chebyshev", "vector::similarity::cosine",  "vector::distance::euclidean",
    "vector::distance::hamming",   "vector::similarity::jaccard", "vector::distance::manhattan",
    "vector::distance::minkowski", "vector::similarity::pearson"};

sql::Value vector_value(std::vector<sql::Number> numbers) {
  sql::Array out;
  out.values.reserve(numbers.size());
  for (sql::Number& n : numbers) out.values.emplace_back(std::move(n));
  return sql::Value(std::move(out));
}

bool is_similarity(const sql::Distance& d) {
  return std::holds_alternative<sql::Distance::Cosine>(d) || std::holds_alternative<sql::Distance::Jaccard>(d) ||
         std::holds_alternative<sql::Distance::Pearson>(d);
}

// Rounding can leave a cosine just past 1: 1.0000000000000002 would give a slightly negative
// distance, while the clamped 1 gives 0. The clamp bounds a cosine's distance to 0 through 2.
sql::Number distance_of_similarity(const sql::Distance& d, const sql::Number& similarity) {
  double s = sql::number_as_float(similarity);
  if (std::holds_alternative<sql::Distance::Cosine>(d)) s = std::clamp(s, -1.0, 1.0);
  return sql::Number{1.0 - s};
}

}  // namespace

std::string_view vector_distance_function(const sql::Distance& d) { return kDistanceFunctions[d.index()]; }

// The index's form of the distances a vector index computes with.
std::optional<idx::Distance> vector_index_distance(const sql::Distance& d) {
  using K = idx::Distance::Kind;
  if (std::holds_alternative<sql::Distance::Euclidean>(d)) return idx::Distance{K::Euclidean, 0};
  if (std::holds_alternative<sql::Distance::Manhattan>(d)) return idx::Distance{K::Manhattan, 0};
  if (std::holds_alternative<sql::Distance::Cosine>(d)) return idx::Distance{K::Cosine, 0};
  if (const auto* m = std::get_if<sql::Distance::Minkowski>(&d)) {
    // An order below 1 makes no distance an index takes; the built-in answers it as it always has.
    const auto* order = std::get_if<std::int64_t>(&m->order);
    // Only an Int order qualifies. Order 3 takes the index form, while a Float 2.5 falls through
    // to nullopt and so to the built-in.
    if (order != nullptr && *order >= 1) return idx::Distance::minkowski(*order);
  }
  return std::nullopt;
}

idx::VectorHandle vector_of_type(idx::VectorType type, const std::vector<sql::Number>& v) {
  idx::Vector out = idx::Vector::with_capacity(type, v.size());
  for (const sql::Number& n : v) out.push_number(n);
  return std::make_shared<const idx::Vector>(std::move(out));
}

// The numbers as a vector of `type` holds them.
std::vector<sql::Number> numbers_as_type(idx::VectorType type, std::vector<sql::Number> v) {
  // Unconverted numbers keep their Int or Decimal kind, so the built-in can still work on them
  // exactly; the other types make a round trip through an index vector.
  if (type == idx::VectorType::F64) return v;
  return vector_of_type(type, v)->numbers();
}

Result<sql::Number> vector_distance(const dbs::Context& ctx, const sql::Distance& d, std::vector<sql::Number> a,
                                    std::vector<sql::Number> b, idx::VectorType type) {
  // Vectors of two lengths fail as the built-in fails them.
  if (const auto index_distance = vector_index_distance(d); index_distance && a.size() == b.size()) {
    return sql::Number{TRY(idx::search_distance(*index_distance, vector_of_type(type, a), vector_of_type(type, b)))};
  }
  // Reached by kinds without an index form and by vectors of unequal length, which the built-in
  // itself accepts or refuses.
  a = numbers_as_type(type, std::move(a));
  b = numbers_as_type(type, std::move(b));
  std::vector<sql::Value> args;
  args.push_back(vector_value(std::move(a)));
  args.push_back(vector_value(std::move(b)));
  // The built-ins check their argument count, so the order is passed for Minkowski alone.
  if (const auto* m = std::get_if<sql::Distance::Minkowski>(&d)) args.emplace_back(m->order);
  sql::Value out = TRY(sync_dispatch(ctx, vector_distance_function(d), std::move(args)));
  if (auto* n = std::get_if<sql::Number>(&out)) {
    if (is_similarity(d)) return distance_of_similarity(d, *n);
    return std::move(*n);
  }
  return fail(err::Internal{"the vector function " + std::string(vector_distance_function(d)) +
                            "() answered " + sql::display(out) + ", not a number"});
}

}  // namespace tolvane::fnc
