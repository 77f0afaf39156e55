#include "engine/fnc/vector_distance.h"

#include <algorithm>
#include <array>
#include <utility>

#include "engine/fnc/dispatch.h"
#include "engine/idx/trees/vector_distance.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/value.h"

namespace tolvane::fnc {
namespace {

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

sql::Number distance_of_similarity(const sql::Distance& d, const sql::Number& similarity) {
  double s = sql::number_as_float(similarity);
  if (std::holds_alternative<sql::Distance::Cosine>(d)) s = std::clamp(s, -1.0, 1.0);
  return sql::Number{1.0 - s};
}

}  // namespace

std::string_view vector_distance_function(const sql::Distance& d) { return kDistanceFunctions[d.index()]; }

std::vector<double> vector_as_doubles(const std::vector<sql::Number>& v) {
  std::vector<double> out;
  out.reserve(v.size());
  for (const sql::Number& n : v) out.push_back(sql::number_as_float(n));
  return out;
}

Result<sql::Number> vector_distance(const dbs::Context& ctx, const sql::Distance& d, std::vector<sql::Number> a,
                                    std::vector<sql::Number> b) {
  // The cosine distance is the vector index's own, so both paths rank (and tie) alike; vectors of
  // two lengths fail as the built-in fails them.
  if (std::holds_alternative<sql::Distance::Cosine>(d) && a.size() == b.size()) {
    return sql::Number{idx::cosine_distance(vector_as_doubles(a), vector_as_doubles(b))};
  }
  std::vector<sql::Value> args;
  args.push_back(vector_value(std::move(a)));
  args.push_back(vector_value(std::move(b)));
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
