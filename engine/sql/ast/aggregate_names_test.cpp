#include "engine/sql/ast/aggregate_names.h"

#include <gtest/gtest.h>

#include "engine/sql/ast/function.h"

namespace tolvane::sql {
namespace {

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
  EXPECT_FALSE(is_group_aggregate(Function{Function::Custom{"count", {}}}));
  EXPECT_FALSE(is_group_aggregate(Function{Function::Normal{"string::len", {}}}));
}

}  // namespace
}  // namespace tolvane::sql
