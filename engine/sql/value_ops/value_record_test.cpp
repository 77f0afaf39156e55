/*
 * Checks which results count as a record, covering a bare id, an object's id, nested one-element
 * arrays and the shapes that give none.
 */
#include "engine/sql/value_ops/value_record.h"

#include <gtest/gtest.h>

#include "engine/sql/value/value.h"

namespace tolvane::sql {
namespace engine_sql_value_ops_value_record_test {

// The extra name entry shows that other fields do not affect the answer.
Value with_id(Value id) {
  Object o;
  o.entries.emplace("id", std::move(id));
  o.entries.emplace("name", Value(Strand{"x"}));
  return Value(std::move(o));
}

TEST(ValueRecord, RecordOfResults) {
  const Thing one{"person", Id(std::string("one"))};
  const Thing two{"person", Id(std::string("two"))};
  EXPECT_EQ(value_record(Value(one)), one);
  EXPECT_EQ(value_record(with_id(Value(one))), one);
  // Text that looks like a record id stays text; it is not parsed into one.
  EXPECT_EQ(value_record(with_id(Value(Strand{"person:one"}))), std::nullopt);
  EXPECT_EQ(value_record(Value(Object{})), std::nullopt);
  EXPECT_EQ(value_record(Value(Array{{with_id(Value(one))}})), one);
  EXPECT_EQ(value_record(Value(Array{{Value(Array{{Value(two)}})}})), two);
  // Two elements give no record, even though each would give one alone.
  EXPECT_EQ(value_record(Value(Array{{with_id(Value(one)), with_id(Value(two))}})), std::nullopt);
  EXPECT_EQ(value_record(Value(Array{})), std::nullopt);
  EXPECT_EQ(value_record(Value(Strand{"person:one"})), std::nullopt);
  EXPECT_EQ(value_record(Value()), std::nullopt);
}

}  // namespace engine_sql_value_ops_value_record_test
}  // namespace tolvane::sql
