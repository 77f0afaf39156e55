/*
 * Checks the list conversions on small literal lists, comparing both results and exact error
 * texts. The failing cases hold their wrong element at different places, which shows where the
 * conversion stopped and which position it reported. The pick and count cases mix integers and
 * floats of equal value, because that is where the tie rules and the shared count show.
 */
#include "engine/sql/value_ops/list_conversions.h"

#include <gtest/gtest.h>

#include "engine/sql/value/datetime.h"

namespace tolvane::sql {
namespace engine_sql_value_ops_list_conversions_test {

TEST(ListConversions, TextsBecomeStrandsInOrder) {
  EXPECT_EQ(texts_to_strands({"a", "b"}), (std::vector<Value>{Value(Strand{"a"}), Value(Strand{"b"})}));
  EXPECT_TRUE(texts_to_strands({}).empty());
}

TEST(ListConversions, TheFirstWrongElementFailsTheWholeList) {
  EXPECT_EQ(values_to_strings({Value(Strand{"x"}), Value(Strand{"y"})}).value(),
            (std::vector<std::string>{"x", "y"}));
  // Two elements are wrong here, 1 and 2. The message below quotes '1', so the conversion stopped
  // at the first.
  auto r = values_to_strings({Value(Number(std::int64_t{1})), Value(Strand{"a"}), Value(Number(std::int64_t{2}))});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().to_string(), "Cannot convert from '1' to 'String'");
  auto d = values_to_datetimes({Value(Datetime{}), Value(true)});
  ASSERT_FALSE(d.has_value());
  EXPECT_EQ(d.error().to_string(), "Cannot convert from 'true' to 'Datetime'");
  EXPECT_EQ(values_to_datetimes({Value(Datetime{})}).value().size(), 1u);
}

TEST(ListConversions, AVariadicArgumentNamesItsPosition) {
  auto as_string = [](Value v) -> Result<std::string> {
    // TRY hands the inner error back as the lambda's own result, and variadic_arguments then wraps
    // its text. One value in gives one text out, so front() has an element to read.
    auto one = TRY(values_to_strings({std::move(v)}));
    return one.front();
  };
  std::vector<Value> args{Value(Strand{"a"}), Value(Strand{"b"}), Value(Number(std::int64_t{3}))};
  // The list is passed as an lvalue and so copied; it is still whole for the second call below,
  // after its last element is dropped.
  auto r = variadic_arguments<std::string>("string::concat", args, as_string);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().to_string(),
            "Incorrect arguments for function string::concat(). Argument 3 was the wrong type. "
            "Cannot convert from '3' to 'String'");
  args.pop_back();
  EXPECT_EQ(variadic_arguments<std::string>("string::concat", args, as_string).value(),
            (std::vector<std::string>{"a", "b"}));
}

TEST(ListConversions, MinKeepsTheEarliestAndMaxTakesTheLatestOfEquals) {
  // The integer 1 and the float 1.0 compare equal, so only the tie rule decides between positions
  // 0 and 1.
  const std::vector<Value> equal{Value(Number(std::int64_t{1})), Value(Number(1.0))};
  EXPECT_EQ(min_pick(equal), 0u);
  EXPECT_EQ(max_pick(equal), 1u);
  // The smallest and the largest both sit inside the list, so a pick that stayed at its starting
  // position or simply took the last one would fail.
  const std::vector<Value> mixed{Value(Number(std::int64_t{3})), Value(Number(std::int64_t{1})),
                                 Value(Number(std::int64_t{5})), Value(Number(std::int64_t{2}))};
  EXPECT_EQ(min_pick(mixed), 1u);
  EXPECT_EQ(max_pick(mixed), 2u);
  EXPECT_FALSE(min_pick({}).has_value());
  EXPECT_FALSE(max_pick({}).has_value());
}

TEST(ListConversions, EqualNumbersShareOneCount) {
  const std::vector<Number> numbers{Number(std::int64_t{1}), Number(1.0), Number(std::int64_t{2})};
  const NumberCounts counts = number_counts(numbers);
  ASSERT_EQ(counts.size(), 2u);
  EXPECT_EQ(counts.at(Number(std::int64_t{1})), 2u);
  // The key went in as the integer 2 and is found through the float 2.0, since the map compares by
  // numeric value.
  EXPECT_EQ(counts.at(Number(2.0)), 1u);
}

// FOR select, update WHERE published = true: two equal pairs, each with its own condition.
TEST(ListConversions, EveryNamedActionGetsItsOwnPermission) {
  // Plain ints stand in for the actions, which works because permission_per_action is a template
  // that only copies them.
  struct Case {
    std::vector<int> actions;
    Permission permission;
  };
  const Permission where{Permission::Specific{Value(Object{{{"published", Value(true)}}})}};
  // Covers each kind of permission, actions out of numeric order (1, 0, 3), and an empty action
  // list, which must give no pairs.
  const Case cases[] = {
      {{0, 2}, where},
      {{3}, Permission::None{}},
      {{1, 0, 3}, Permission::Full{}},
      {{}, where},
  };
  for (const Case& c : cases) {
    auto pairs = permission_per_action(std::span<const int>(c.actions), c.permission);
    ASSERT_EQ(pairs.size(), c.actions.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      EXPECT_EQ(pairs[i].first, c.actions[i]);
      EXPECT_EQ(pairs[i].second, c.permission);
    }
  }
  auto pairs = permission_per_action(std::span<const int>(cases[0].actions), where);
  auto& first = std::get<Permission::Specific>(pairs[0].second).value;
  // Overwrites the condition in the first pair only; if the pairs shared it, the second would no
  // longer equal the permission they were made from.
  first = Value(false);
  EXPECT_EQ(pairs[1].second, where) << "the copies are independent";
}

}  // namespace engine_sql_value_ops_list_conversions_test
}  // namespace tolvane::sql
