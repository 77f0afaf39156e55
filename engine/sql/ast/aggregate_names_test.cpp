/*
 * Checks the aggregate name tables from outside: the names that must match, near misses that must
 * not, and the rule that custom and script calls never count. The GROUP BY set and the smaller
 * view set are tested separately, on bare names and on built Function values.
 */
#include "engine/sql/ast/aggregate_names.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/sql/ast/function.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {
namespace engine_sql_ast_aggregate_names_test {

TEST(AggregateNames, ExactNamesOnly) {
  EXPECT_TRUE(is_aggregate_name("count"));
  EXPECT_TRUE(is_aggregate_name("math::mean"));
  EXPECT_TRUE(is_aggregate_name("time::min"));
  EXPECT_TRUE(is_aggregate_name("math::sample"));
  EXPECT_FALSE(is_aggregate_name("COUNT"));
  EXPECT_FALSE(is_aggregate_name("string::len"));
}

TEST(AggregateNames, OnlyBuiltInCallsAggregate) {
  EXPECT_TRUE(is_group_aggregate(Function{Function::Normal{"count", {}}}));
  // Same name as the line above, so only the kind of call can make the answer differ.
  EXPECT_FALSE(is_group_aggregate(Function{Function::Custom{"count", {}}}));
  EXPECT_FALSE(is_group_aggregate(Function{Function::Normal{"string::len", {}}}));
}

// Every name of the GROUP table, its neighbours and letter-case variants.
TEST(AggregateNames, Table) {
  // Written out again by hand instead of shared with the code, so dropping or misspelling a name
  // in the table fails here. A name added to the table goes unnoticed unless it is among the
  // rejected ones below.
  const std::vector<std::string_view> yes = {
      "array::distinct", "array::first", "array::flatten", "array::group", "array::last", "count",
      "math::bottom", "math::interquartile", "math::max", "math::mean", "math::median", "math::midhinge",
      "math::min", "math::mode", "math::nearestrank", "math::percentile", "math::sample", "math::spread",
      "math::stddev", "math::sum", "math::top", "math::trimean", "math::variance", "time::max", "time::min"};
  for (std::string_view n : yes) EXPECT_TRUE(is_aggregate_name(n)) << n;
  // Near misses: other functions of the same families, changed letter case, a trailing space and a
  // bare prefix. A search that trimmed, folded case or matched prefixes would fail on one of them.
  for (std::string_view n : {"math::product", "math::pow", "math::abs", "array::len", "time::now", "Count", "math::Sum",
                             "count ", "math::", ""}) {
    EXPECT_FALSE(is_aggregate_name(n)) << n;
  }
  EXPECT_FALSE(is_group_aggregate(Function{Function::Script{}}));
}

TEST(AggregateNames, ViewAggregatesAreTheSevenFoldedPerRecord) {
  // Builds a built-in call with one argument, the number 1, whatever the name; the answer depends
  // on the name alone.
  const auto call = [](std::string name) { return Function{Function::Normal{std::move(name), {Value(Number{1})}}}; };
  for (std::string n : {"count", "math::max", "math::mean", "math::min", "math::sum", "time::max", "time::min"}) {
    EXPECT_TRUE(is_view_aggregate(call(n))) << n;
  }
  // The first three are GROUP BY aggregates that views do not fold, which shows that the two
  // tables differ; the last two differ from listed names only by letter case.
  for (std::string n : {"math::median", "array::group", "math::stddev", "Math::sum", "COUNT"}) {
    EXPECT_FALSE(is_view_aggregate(call(n))) << n;
  }
  EXPECT_FALSE(is_view_aggregate(Function{Function::Custom{"count", {}}}));
  EXPECT_FALSE(is_view_aggregate(Function{Function::Script{}}));
}

}  // namespace engine_sql_ast_aggregate_names_test
}  // namespace tolvane::sql
