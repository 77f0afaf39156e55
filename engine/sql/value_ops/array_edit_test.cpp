/*
 * Checks the array edits by comparing the display text of each result with the expected text, in
 * one table whose rows are computed as the table is built.
 */
#include "engine/sql/value_ops/array_edit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "engine/sql/text/display.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {
namespace engine_sql_value_ops_array_edit_test {

// An empty list gives an empty array, used for the row that adds nothing.
Array ints(std::initializer_list<std::int64_t> xs) {
  Array a;
  for (std::int64_t x : xs) a.values.emplace_back(Number(x));
  return a;
}

std::string text(const Array& a) { return display(Value(a)); }

// Subtracting [1, 1] from [1] covers a removal that finds the array already empty. The row with
// 1.0 shows that a float removes an equal integer.
TEST(ArrayEdit, AddAndSubtract) {
  struct Case {
    const char* what;
    Array got;
    const char* want;
  };
  const Case cases[] = {
      {"value appended", array_add_value(ints({1}), Value(Number(std::int64_t{2}))), "[1, 2]"},
      {"array value nests", array_add_value(ints({1}), Value(ints({2}))), "[1, [2]]"},
      {"array elements appended", array_add_array(ints({1}), ints({2})), "[1, 2]"},
      {"empty array adds nothing", array_add_array(ints({1}), ints({})), "[1]"},
      {"missing value leaves it", array_sub_value(ints({1, 2}), Value(Number(std::int64_t{3}))), "[1, 2]"},
      {"first equal goes", array_sub_value(ints({1, 2, 1}), Value(Number(std::int64_t{1}))), "[2, 1]"},
      {"equal across number kinds", array_sub_value(ints({1, 2}), Value(Number(1.0))), "[2]"},
      {"one removal per element", array_sub_array(ints({1, 1, 2}), ints({1, 3})), "[1, 2]"},
      {"more removals than elements", array_sub_array(ints({1}), ints({1, 1})), "[]"},
  };
  // The row's description is printed on failure, since the texts alone don't tell which edit ran.
  for (const Case& c : cases) EXPECT_EQ(text(c.got), c.want) << c.what;
}

}  // namespace engine_sql_value_ops_array_edit_test
}  // namespace tolvane::sql
