/*
 * Checks vector_distance against the built-ins it stands for, called directly through
 * sync_dispatch, and against distances worked out by hand. The cases cover the route through the
 * index's arithmetic and the route through dispatch, the inversion of similarities, and the error
 * for vectors of unequal length.
 */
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

// Gives a failed result as text too, so an assertion message can show either outcome.
std::string shown(const Result<sql::Value>& r) {
  if (!r) return std::string(r.error().name()) + ": " + r.error().to_string();
  return sql::display(*r);
}

// Adds nothing of its own; the ctx_ that the tests pass on comes from the base fixture.
class VectorDistanceTest : public test::IterationTest {};

TEST_F(VectorDistanceTest, EachKindCallsItsBuiltinWithTheVectorsInOrder) {
  struct Case {
    Distance distance;
    const char* function;
    bool similarity;
  };
  const Case cases[] = {
      {Distance::Chebyshev{}, "vector::distance::chebyshev", false},
      {Distance::Cosine{}, "vector::similarity::cosine", true},
      {Distance::Euclidean{}, "vector::distance::euclidean", false},
      {Distance::Hamming{}, "vector::distance::hamming", false},
      {Distance::Jaccard{}, "vector::similarity::jaccard", true},
      {Distance::Manhattan{}, "vector::distance::manhattan", false},
      {Distance::Minkowski{Number{std::int64_t{3}}}, "vector::distance::minkowski", false},
      {Distance::Pearson{}, "vector::similarity::pearson", true},
  };
  // The differences are -3 and -3.5, so Chebyshev gives 3.5, Manhattan 6.5 and Hamming 2. No
  // element is shared, so the Jaccard similarity is 0 and its distance 1.
  const std::vector<Number> a = {Number{std::int64_t{1}}, Number{2.5}};
  const std::vector<Number> b = {Number{std::int64_t{4}}, Number{std::int64_t{6}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    EXPECT_EQ(vector_distance_function(c.distance), c.function);
    // The built-in's answer; a similarity becomes 1 minus it, so nearer means smaller.
    std::vector<sql::Value> args = {sql::Value(sql::Array{{sql::Value(a[0]), sql::Value(a[1])}}),
                                    sql::Value(sql::Array{{sql::Value(b[0]), sql::Value(b[1])}})};
    if (const auto* m = std::get_if<Distance::Minkowski>(&c.distance)) args.emplace_back(m->order);
    const auto direct = sync_dispatch(ctx_, c.function, std::move(args));
    ASSERT_TRUE(direct) << shown(direct);
    const auto got = vector_distance(ctx_, c.distance, a, b);
    ASSERT_TRUE(got) << got.error().to_string();
    if (c.similarity) {
      // Cosine is computed by the index's code here and by the built-in in the direct call, so the
      // comparison allows for a few units of rounding.
      EXPECT_DOUBLE_EQ(sql::number_as_float(*got), 1.0 - sql::number_as_float(std::get<Number>(direct->variant())));
    } else {
      EXPECT_EQ(sql::display(sql::Value(*got)), shown(direct));
    }
  }
}

// Jaccard treats the vectors as sets, so only shared elements count, whereas cosine and Pearson
// react to direction.
TEST_F(VectorDistanceTest, SimilaritiesBecomeDistancesThatGrowAsVectorsDiffer) {
  const std::vector<Number> q = {Number{1.0}, Number{0.0}};
  const std::vector<Number> same = {Number{2.0}, Number{0.0}};
  const std::vector<Number> apart = {Number{0.0}, Number{1.0}};
  const std::vector<Number> opposite = {Number{-1.0}, Number{0.0}};
  const std::vector<Number> disjoint = {Number{5.0}, Number{6.0}};
  // A fatal assertion cannot be used in a lambda that returns a value, so a failure is recorded
  // and -99.0 returned, which matches none of the distances expected below.
  const auto d = [&](const Distance& kind, const std::vector<Number>& v) {
    auto r = vector_distance(ctx_, kind, q, v);
    EXPECT_TRUE(r) << r.error().to_string();
    return r ? sql::number_as_float(*r) : -99.0;
  };
  // Parallel, perpendicular and opposed vectors have cosines 1, 0 and -1, hence distances 0, 1 and
  // 2; the length of the second vector plays no part.
  EXPECT_DOUBLE_EQ(d(Distance::Cosine{}, same), 0.0);
  EXPECT_DOUBLE_EQ(d(Distance::Cosine{}, apart), 1.0);
  EXPECT_DOUBLE_EQ(d(Distance::Cosine{}, opposite), 2.0);
  EXPECT_DOUBLE_EQ(d(Distance::Jaccard{}, q), 0.0);
  EXPECT_DOUBLE_EQ(d(Distance::Jaccard{}, disjoint), 1.0);
  // The correlations are about 1 and -1, so the distances compared are about 0 and 2.
  EXPECT_LT(d(Distance::Pearson{}, same), d(Distance::Pearson{}, opposite));
}

// Both kinds have an index form, so this also holds vector_distance to its length check: sizes 2
// and 1 must reach the built-in, whose message is looked for. For cosine, the error has to return
// before the similarity is inverted.
TEST_F(VectorDistanceTest, AFailureOfTheBuiltinPassesOnUnchanged) {
  const std::vector<Number> a = {Number{1.0}, Number{2.0}};
  const std::vector<Number> b = {Number{1.0}};
  for (const Distance& kind : {Distance{Distance::Cosine{}}, Distance{Distance::Euclidean{}}}) {
    const auto got = vector_distance(ctx_, kind, a, b);
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().to_string().find("The two vectors must be of the same dimension."), std::string::npos)
        << got.error().to_string();
  }
}

}  // namespace engine_fnc_vector_distance_test
}  // namespace tolvane::fnc
