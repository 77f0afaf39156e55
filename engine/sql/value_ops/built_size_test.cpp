#include "engine/sql/value_ops/built_size.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane::sql {
namespace engine_sql_value_ops_built_size_test {

Value str(std::string s) { return Value(Strand{std::move(s)}); }
Value list(std::vector<Value> v) { return Value(Array{std::move(v)}); }
Value thing(std::string tb, Id id) { return Value(Thing{std::move(tb), std::move(id)}); }

// Every value counts its payload and eight bytes besides; a record id its table and its key.
TEST(BuiltSize, ValuesCountTheirPayloads) {
  Object fields;
  fields.entries.emplace("key", str(std::string(10, 'v')));
  Array key_list;
  key_list.values = {str(std::string(100, 'k')), Value(Number(std::int64_t{1}))};
  const geo::Line line{{geo::Point{0, 0}, geo::Point{1, 1}, geo::Point{2, 2}}};
  const struct {
    const char* what;
    Value value;
    std::uint64_t size;
  } cases[] = {
      {"number", Value(Number(std::int64_t{7})), 8},
      {"text", str(std::string(1000, 'a')), 8 + 1000},
      {"bytes", Value(Bytes{std::vector<std::uint8_t>(300, 1)}), 8 + 300},
      {"list", list({str("ab"), str("c")}), 8 + (8 + 2) + (8 + 1)},
      {"object", Value(fields), 8 + (8 + 3) + 10},
      {"id with a number", thing("person", std::int64_t{1}), 8 + 6},
      {"id with a text", thing("t", std::string(1'000'000, 'a')), 8 + 1 + 1'000'000},
      {"id with a list", thing("t", key_list), 8 + 1 + (8 + 100) + 8},
      {"id with an object", thing("tb", fields), 8 + 2 + (8 + 3) + 10},
      {"ids in a list", list({thing("t", std::string(500, 'a')), thing("t", std::string(500, 'b'))}),
       8 + 2 * (8 + 1 + 500)},
      {"geometry", Value(Geometry(line)), 8 + 3 * 16},
      {"table", Value(Table{"person"}), 8 + 6},
  };
  for (const auto& c : cases) EXPECT_EQ(built_size_up_to(c.value, 1u << 30), c.size) << c.what;
}

// The walk stops once the limit is passed, and answers limit + 1; at the limit it answers the size.
TEST(BuiltSize, TheWalkStopsPastTheLimit) {
  const Value id = thing("t", std::string(1000, 'a'));
  const Value ids = list(std::vector<Value>(8, id));
  const std::uint64_t size = 8 + 8 * (8 + 1 + 1000);
  EXPECT_EQ(built_size_up_to(ids, size), size);
  EXPECT_EQ(built_size_up_to(ids, size - 1), size);
  EXPECT_FALSE(built_size_exceeds(ids, size));
  EXPECT_TRUE(built_size_exceeds(ids, size - 1));
  // A list of lists of ids: refused before its elements are all walked.
  EXPECT_EQ(built_size_up_to(list(std::vector<Value>(1000, ids)), 100), 101u);

  std::uint64_t used = 0;
  EXPECT_TRUE(built_size_add(used, id, 3, 2 * (3 + 8 + 1 + 1000)));
  EXPECT_TRUE(built_size_add(used, id, 3, 2 * (3 + 8 + 1 + 1000)));
  EXPECT_EQ(used, 2 * (3 + 8 + 1 + 1000));
  EXPECT_FALSE(built_size_add(used, str(""), 0, used + 7));
}

// What a value holds in memory counts each value's own place and each object entry's key in
// place: a list of small numbers holds far more than its payloads.
TEST(BuiltSize, HeldSizeCountsEachValuesPlace) {
  constexpr std::uint64_t slot = sizeof(Value);
  Object fields;
  fields.entries.emplace("key", str(std::string(10, 'v')));
  EXPECT_EQ(held_size_up_to(Value(Number(std::int64_t{7})), 1u << 30), slot);
  EXPECT_EQ(held_size_up_to(list(std::vector<Value>(1000, Value(Number(std::int64_t{1})))), 1u << 30), 1001 * slot);
  EXPECT_EQ(held_size_up_to(Value(fields), 1u << 30), slot + (slot + sizeof(std::string) + 3) + 10);
  EXPECT_EQ(held_size_up_to(str(std::string(1000, 'a')), 1u << 30), slot + 1000);
  // Past the limit the walk stops, as the other measure's does.
  EXPECT_EQ(held_size_up_to(list(std::vector<Value>(100000, Value(Number(std::int64_t{1})))), 1000), 1001u);
}

}  // namespace engine_sql_value_ops_built_size_test
}  // namespace tolvane::sql
