#include "engine/fnc/vector_distance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/fnc/dispatch.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/value.h"
#include "testing/iteration_fixture.h"

namespace tolvane::fnc {
namespace engine_fnc_vector_distance_test {

using sql::Distance;
using sql::Number;

std::string shown(const Result<sql::Value>& r) {
  if (!r) return std::string(r.error().name()) + ": " + r.error().to_string();
  return sql::display(*r);
}

class VectorDistanceTest : public test::IterationTest {};

TEST_F(VectorDistanceTest, EachKindCallsItsBuiltinWithTheVectorsInOrder) {
  struct Case {
    Distance distance;
    const char* function;
  };
  const Case cases[] = {
      {Distance::Chebyshev{}, "vector::distance::chebyshev"},
      {Distance::Cosine{}, "vector::similarity::cosine"},
      {Distance::Euclidean{}, "vector::distance::euclidean"},
      {Distance::Hamming{}, "vector::distance::hamming"},
      {Distance::Jaccard{}, "vector::similarity::jaccard"},
      {Distance::Manhattan{}, "vector::distance::manhattan"},
      {Distance::Minkowski{Number{std::int64_t{3}}}, "vector::distance::minkowski"},
      {Distance::Pearson{}, "vector::similarity::pearson"},
  };
  const std::vector<Number> a = {Number{std::int64_t{1}}, Number{2.5}};
  const std::vector<Number> b = {Number{std::int64_t{4}}, Number{std::int64_t{6}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    EXPECT_EQ(vector_distance_function(c.distance), c.function);
    // The same answer, result or failure, as the built-in called directly.
    std::vector<sql::Value> args = {sql::Value(sql::Array{{sql::Value(a[0]), sql::Value(a[1])}}),
                                    sql::Value(sql::Array{{sql::Value(b[0]), sql::Value(b[1])}})};
    if (const auto* m = std::get_if<Distance::Minkowski>(&c.distance)) args.emplace_back(m->order);
    const std::string direct = shown(sync_dispatch(ctx_, c.function, std::move(args)));
    const auto got = vector_distance(ctx_, c.distance, a, b);
    const std::string through = got ? sql::display(sql::Value(*got)) : std::string(got.error().name()) + ": " + got.error().to_string();
    EXPECT_EQ(through, direct);
  }
}

}  // namespace engine_fnc_vector_distance_test
}  // namespace tolvane::fnc
