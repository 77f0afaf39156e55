/*
 * Checks how decoded change records become the values SHOW CHANGES answers with, by comparing
 * whole values built with the small helpers below. The tests go from a single mutation, through
 * the changes of several tables, to a change set with its versionstamp. Where cases are listed in
 * a vector, a loop runs them under SCOPED_TRACE so that a failure names its case. The tests share
 * no state and need no datastore.
 */
#include "engine/cf/changes_value.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvane::cf {
namespace engine_cf_changes_value_test {

using sql::Value;

Value text(std::string s) { return Value(sql::Strand{std::move(s)}); }
Value num(std::int64_t n) { return Value(sql::Number(n)); }
sql::Thing thing(std::string tb, std::int64_t id) { return sql::Thing{std::move(tb), sql::Id(id)}; }

Value object(std::vector<std::pair<std::string, Value>> entries) {
  sql::Object o;
  for (auto& [k, v] : entries) o.entries.emplace(k, std::move(v));
  return Value(std::move(o));
}

Value array(std::vector<Value> values) { return Value(sql::Array{std::move(values)}); }

// Sets drop besides the name and id so that the define cases also prove what is left out: their
// expected objects hold just name and id, and a conversion that showed drop as well would not
// compare equal.
sql::DefineTableStatement table_def(std::string name, std::optional<std::uint32_t> id) {
  sql::DefineTableStatement def;
  def.name = sql::Ident{std::move(name)};
  def.id = id;
  def.drop = true;  // not shown
  return def;
}

struct MutationCase {
  const char* name;
  TableMutation mutation;
  Value expected;
};

TEST(ChangesValue, MutationShapes) {
  // A default Value() is NONE and Value::Null is a value of its own. Only NONE as the previous
  // value turns a set into a create; a set after NULL is still an update. A plain RecordSet
  // carries no previous value, so it shows as an update even for a new record.
  const std::vector<MutationCase> cases = {
      {"set", TableMutation::RecordSet{thing("person", 1), text("new")}, object({{"update", text("new")}})},
      {"delete", TableMutation::RecordDelete{thing("person", 1)},
       object({{"delete", object({{"id", Value(thing("person", 1))}})}})},
      {"define with id", TableMutation::TableDefine{table_def("person", 7)},
       object({{"define_table", object({{"name", text("person")}, {"id", num(7)}})}})},
      {"define without id", TableMutation::TableDefine{table_def("person", std::nullopt)},
       object({{"define_table", object({{"name", text("person")}})}})},
      {"set after NONE is a create", TableMutation::RecordSetWithPrevious{thing("person", 1), Value(), text("new")},
       object({{"create", text("new")}})},
      {"set after NULL is an update",
       TableMutation::RecordSetWithPrevious{thing("person", 1), Value(Value::Null{}), text("new")},
       object({{"update", text("new")}})},
      {"set after a value is an update",
       TableMutation::RecordSetWithPrevious{thing("person", 1), text("old"), text("new")},
       object({{"update", text("new")}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases are const, so the conversion, which consumes its argument, gets a copy here.
    EXPECT_EQ(table_mutation_to_value(c.mutation), c.expected);
  }
}

// Table a has two changes and b has three, so the flat array has five entries. The delete between
// two sets of b shows that changes keep their place and are not grouped by kind.
TEST(ChangesValue, TablesFlattenIntoOneArrayInOrder) {
  DatabaseChanges changes;
  changes.tables.push_back(TableMutations{"a", {TableMutation::RecordSet{thing("a", 1), num(1)},
                                                TableMutation::RecordSet{thing("a", 2), num(2)}}});
  changes.tables.push_back(TableMutations{"b", {TableMutation::RecordSet{thing("b", 1), num(3)},
                                                TableMutation::RecordDelete{thing("b", 2)},
                                                TableMutation::RecordSet{thing("b", 3), num(5)}}});
  const Value got = database_changes_to_value(changes);
  const Value expected = array({object({{"update", num(1)}}), object({{"update", num(2)}}), object({{"update", num(3)}}),
                                object({{"delete", object({{"id", Value(thing("b", 2))}})}}),
                                object({{"update", num(5)}})});
  EXPECT_EQ(got, expected);
  // A set without tables gives an empty array, not NONE.
  EXPECT_EQ(database_changes_to_value(DatabaseChanges{}), array({}));
}

struct StampCase {
  kvs::Versionstamp stamp;
  std::int64_t expected;
};

TEST(ChangesValue, VersionstampIsTheLowSixtyFourBits) {
  // The number is read from bytes 2 to 9, so byte 7 has two bytes below it and counts 256 * 256 =
  // 65536; a 2 there gives 131072. With 0x80 in byte 2 the sign bit alone is set, which is the
  // smallest signed value, and eight 0xFF bytes give -1.
  const std::vector<StampCase> cases = {
      {{0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, 65536},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
      {{0, 0, 0, 0, 0, 0, 0, 2, 0, 0}, 131072},
      {{0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 1}, 1},  // the two leading bytes are not part of it
      {{0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0}, std::numeric_limits<std::int64_t>::min()},
      {{0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    VersionedChanges changes{c.stamp, {}};
    EXPECT_EQ(changes_to_value(changes), object({{"changes", array({})}, {"versionstamp", num(c.expected)}}));
  }
}

TEST(ChangesValue, AChangeSetShowsItsChangesBeforeItsVersionstamp) {
  VersionedChanges changes{{0, 0, 0, 0, 0, 0, 0, 3, 0, 0}, {}};
  changes.changes.tables.push_back(TableMutations{"person", {TableMutation::RecordDelete{thing("person", 9)}}});
  const Value got = changes_to_value(std::move(changes));
  const auto* obj = std::get_if<sql::Object>(&got.variant());
  ASSERT_NE(obj, nullptr);
  // Fatal on purpose: begin() and rbegin() below may not be dereferenced on an empty object.
  ASSERT_EQ(obj->entries.size(), 2u);
  EXPECT_EQ(obj->entries.begin()->first, "changes");
  EXPECT_EQ(obj->entries.rbegin()->first, "versionstamp");
  EXPECT_EQ(obj->entries.at("versionstamp"), num(3 * 65536));
}

}  // namespace engine_cf_changes_value_test
}  // namespace tolvane::cf
