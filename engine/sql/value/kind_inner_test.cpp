/*
 * Checks three helpers against literal expectations: the element kinds of list kinds, the values
 * of named constants, and a record range assembled from its parts. The tests share no state.
 */
#include "engine/sql/value/kind_inner.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/sql/value/constant_value.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/range_ser_end.h"

namespace tolvane::sql {
namespace engine_sql_value_kind_inner_test {

Kind array_of(Kind k) { return Kind(Kind::Array{std::move(k), std::nullopt}); }

TEST(KindInner, ElementKinds) {
  // The option is looked through to its set. The first either keeps Int from its array and drops
  // String, yet remains an Either of one member; the second has no list member and so gives
  // nothing.
  const std::pair<Kind, std::optional<Kind>> cases[] = {
      {array_of(Kind(Kind::String{})), Kind(Kind::String{})},
      {Kind(Kind::Option{Kind(Kind::Set{Kind(Kind::Int{}), 3})}), Kind(Kind::Int{})},
      {Kind(Kind::Either{{array_of(Kind(Kind::Int{})), Kind(Kind::String{})}}),
       Kind(Kind::Either{{Kind(Kind::Int{})}})},
      {Kind(Kind::Either{{Kind(Kind::Int{}), Kind(Kind::String{})}}), std::nullopt},
      {Kind(Kind::Int{}), std::nullopt},
      {Kind(Kind::Record{}), std::nullopt},
  };
  for (const auto& [kind, inner] : cases) EXPECT_EQ(kind_inner(kind), inner) << display(kind);
}

TEST(ConstantValue, FloatsAndEpoch) {
  // Compared exactly, without a tolerance, so each literal has to be the very double that the
  // constant yields.
  EXPECT_EQ(std::get<double>(constant_value(Constant::MathPi)), 3.141592653589793);
  EXPECT_EQ(std::get<double>(constant_value(Constant::MathFrac1Sqrt2)), 0.7071067811865476);
  EXPECT_EQ(std::get<double>(constant_value(Constant::MathFracPi3)), 1.0471975511965979);
  EXPECT_EQ(std::get<double>(constant_value(Constant::MathFracPi6)), 0.5235987755982989);
  EXPECT_EQ(std::get<double>(constant_value(Constant::MathTau)), 6.283185307179586);
  EXPECT_TRUE(std::isinf(std::get<double>(constant_value(Constant::MathInf))));
  EXPECT_EQ(std::get<Datetime>(constant_value(Constant::TimeEpoch)), (Datetime{0, 0}));
}

TEST(RangeSerEnd, NeedsAllThreeFields) {
  // An unbounded start counts as given and prints as nothing before the two dots, whereas the
  // absent end below is an error.
  auto ok = range_ser_end("person", Bound(Bound::Unbounded{}), Bound(Bound::Included{Id(std::int64_t{5})}));
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(display(*ok), "person:..=5");
  auto missing = range_ser_end("person", Bound(Bound::Unbounded{}), std::nullopt);
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().to_string().find("`Range` missing required field(s)"), std::string::npos);
}

}  // namespace engine_sql_value_kind_inner_test
}  // namespace tolvane::sql
