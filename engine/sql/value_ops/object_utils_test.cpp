/*
 * Checks the object helpers: finding a record id under "id", refusing values that still need
 * evaluation, spotting a star projection, building live statements, and turning uuids into text
 * and back. The tests share no state; each builds its inputs from the small literal makers below.
 * Failures are compared by error name or text, after an ASSERT has shown that an error is there to
 * read.
 */
#include "engine/sql/value_ops/object_utils.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/sql/ast/cond.h"
#include "engine/sql/ast/expression.h"
#include "engine/sql/ast/fetch.h"
#include "engine/sql/ast/field.h"
#include "engine/sql/ast/statements/live.h"
#include "engine/sql/value/uuid_gen.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {
namespace engine_sql_value_ops_object_utils_test {

Value num(std::int64_t v) { return Value(Number(v)); }
Value str(std::string s) { return Value(Strand{std::move(s)}); }

Object obj(std::initializer_list<std::pair<std::string, Value>> entries) { return Object{entries}; }

TEST(ObjectUtils, IdEntryIsARecordIdOnly) {
  const Thing one{"person", Id(std::string("one"))};
  // Only a record id value counts: the text "person:one" looks like one but is not parsed, so it
  // gives the same nullopt as a missing entry.
  EXPECT_EQ(object_id_entry(obj({{"id", Value(one)}, {"name", str("x")}})), one);
  EXPECT_EQ(object_id_entry(obj({{"id", str("person:one")}})), std::nullopt);
  EXPECT_EQ(object_id_entry(obj({{"name", str("x")}})), std::nullopt);
}

TEST(ObjectUtils, ComputedCheck) {
  EXPECT_TRUE(object_validate_computed(obj({{"a", num(1)}, {"b", Value(Array{{num(1), Value(obj({{"c", str("x")}}))}})}})));
  // The expression 1 + 1 is held unevaluated; below it sits in an object inside an array, so the
  // check must descend through both.
  const Value sum(Expression(Expression::Binary{num(1), Operator(Operator::Add{}), num(1)}));
  const Object bad[] = {
      obj({{"a", Value(Param{Ident{"param"}})}}),
      obj({{"a", Value(Array{{num(1), Value(obj({{"b", sum}}))}})}}),
      obj({{"t", Value(Table{"person"})}}),
      obj({{"r", Value(*Regex::compile("a"))}}),
  };
  for (const Object& o : bad) {
    const auto r = object_validate_computed(o);
    ASSERT_FALSE(r.has_value());
    // The message is the same for a parameter, an expression, a table and a regex, and does not
    // name the offending value.
    EXPECT_EQ(r.error().to_string(), "Found a non-computed value where they are not allowed");
  }
  EXPECT_FALSE(array_validate_computed(Array{{num(1), Value(Param{Ident{"p"}})}}));
  // Two arrays deep still counts.
  EXPECT_FALSE(array_validate_computed(Array{{Value(Array{{Value(Array{{Value(Param{Ident{"p"}})}})}})}}));
  EXPECT_TRUE(array_validate_computed(Array{}));
}

TEST(ObjectUtils, StarProjectionAndLiveStatements) {
  Fields star;
  star.fields.push_back(Field(Field::All{}));
  star.fields.push_back(Field(Field::Single{Value(Idiom()), std::nullopt}));
  Fields named;
  named.fields.push_back(Field(Field::Single{str("name"), std::nullopt}));
  EXPECT_TRUE(fields_contain_all(star));
  EXPECT_FALSE(fields_contain_all(named));

  const LiveStatement a = live_statement_build(star, Value(Table{"t"}), std::nullopt, std::nullopt);
  const LiveStatement b = live_statement_build(star, Value(Table{"t"}), std::nullopt, std::nullopt);
  // Equal arguments must still give fresh ids, so two identical live queries stay distinct.
  EXPECT_NE(a.id, b.id);
  EXPECT_NE(a.node, b.node);
  EXPECT_NE(a.id, a.node);
  // The high four bits of byte 6 hold the uuid version: 0x4b >> 4 is 4.
  EXPECT_EQ(a.id.bytes[6] >> 4, 4) << "a version 4 uuid";
  EXPECT_FALSE(a.archived.has_value() || a.session.has_value() || a.auth.has_value());
  EXPECT_EQ(a.what, Value(Table{"t"}));
}

TEST(ObjectUtils, UuidText) {
  const auto u = uuid_from_text("E2B1AD24-4bd6-4bd6-9fd4-c1a48d3a4a11");
  ASSERT_TRUE(u.has_value());
  EXPECT_EQ(uuid_text(*u), "e2b1ad24-4bd6-4bd6-9fd4-c1a48d3a4a11");
  EXPECT_EQ(uuid_from_text("e2b1ad244bd64bd69fd4c1a48d3a4a11"), u);
  // In order: empty, one digit short in the last group, a letter where a hyphen belongs, and a
  // non-hex digit.
  for (std::string_view bad : {"", "e2b1ad24-4bd6-4bd6-9fd4-c1a48d3a4a1", "e2b1ad24x4bd6-4bd6-9fd4-c1a48d3a4a11",
                               "g2b1ad24-4bd6-4bd6-9fd4-c1a48d3a4a11"}) {
    const auto r = uuid_from_text(bad);
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_EQ(r.error().name(), "Encode");
  }
  // The size is only a reservation hint, and the library may reserve more, hence >= rather than
  // equality.
  EXPECT_EQ(value_seq_begin(std::size_t{3}).capacity() >= 3, true);
  EXPECT_TRUE(value_seq_begin(std::nullopt).empty());
}

}  // namespace engine_sql_value_ops_object_utils_test
}  // namespace tolvane::sql
