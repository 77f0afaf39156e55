/*
 * Checks how value_into_thing_for_table makes a record id for a given table out of values of many
 * kinds. Integers, floats, texts, uuids, arrays and objects supply the id, an existing record id
 * is carried over to the requested table, and NONE gets a generated id. Kinds that cannot serve as
 * an id must fail with a message that quotes the value. id_of unwraps conversions that should
 * succeed, while into flattens either outcome to text for the refused ones.
 */
#include "engine/sql/value/value_into_thing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/sql/value/decimal.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/id_gen.h"

namespace tolvane::sql {
namespace engine_sql_value_value_into_thing_test {

// The record id as text, or "IdInvalid: <text>".
std::string into(Value v, std::string tb = "person", bool retable = false) {
  auto r = value_into_thing_for_table(std::move(v), Table{std::move(tb)}, retable);
  if (!r) return std::string(r.error().name()) + ": " + r.error().to_string();
  return display(*r);
}

Id id_of(Value v, std::string tb = "person") { return value_into_thing_for_table(std::move(v), Table{tb}, false).value().id; }

TEST(ValueIntoThing, NumbersTextsAndContainers) {
  EXPECT_EQ(id_of(Value(Number{std::int64_t{42}})), Id{std::int64_t{42}});
  // The fraction is cut toward zero: -3.9 gives -3, where rounding down would give -4.
  EXPECT_EQ(id_of(Value(Number{3.9})), Id{std::int64_t{3}});
  EXPECT_EQ(id_of(Value(Number{-3.9})), Id{std::int64_t{-3}});
  // Floats beyond the int64 range clamp to its nearest end; a plain C++ cast of 1e300 would be
  // undefined.
  EXPECT_EQ(id_of(Value(Number{1e300})), Id{std::numeric_limits<std::int64_t>::max()});
  EXPECT_EQ(id_of(Value(Number{-1e300})), Id{std::numeric_limits<std::int64_t>::min()});
  EXPECT_EQ(id_of(Value(Number{std::nan("")})), Id{std::int64_t{0}});
  EXPECT_EQ(id_of(Value(Strand{"diror"})), Id{std::string("diror")});
  const Uuid u{{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}};
  EXPECT_EQ(id_of(Value(u)), Id{std::string("01234567-89ab-cdef-0123-456789abcdef")});
  Array a{{Value(Number{std::int64_t{1}}), Value(Number{std::int64_t{2}})}};
  EXPECT_EQ(id_of(Value(a)), Id{a});
  Object o;
  o.entries.emplace("a", Value(Number{std::int64_t{1}}));
  EXPECT_EQ(id_of(Value(o)), Id{o});
}

TEST(ValueIntoThing, RecordIdsAndRetable) {
  const Thing t{"person", Id{std::string("diror")}};
  EXPECT_EQ(value_into_thing_for_table(Value(t), Table{"person"}, false).value(), t);
  // The requested table wins over the one in the record id, under either value of retable; only
  // the id part survives.
  EXPECT_EQ(value_into_thing_for_table(Value(t), Table{"user"}, false).value(), (Thing{"user", Id{std::string("diror")}}));
  EXPECT_EQ(value_into_thing_for_table(Value(t), Table{"person"}, true).value(), t);
  EXPECT_EQ(value_into_thing_for_table(Value(t), Table{"user"}, true).value(), (Thing{"user", Id{std::string("diror")}}));
}

TEST(ValueIntoThing, NoneMakesAFreshRandomId) {
  const Thing a = value_into_thing_for_table(Value(), Table{"person"}, false).value();
  const Thing b = value_into_thing_for_table(Value(), Table{"person"}, false).value();
  EXPECT_EQ(a.tb, "person");
  const auto& text = std::get<std::string>(a.id);
  EXPECT_EQ(text.size(), 20u);
  EXPECT_EQ(text.find_first_not_of(kRandomIdAlphabet), std::string::npos);
  EXPECT_NE(a, b);
}

TEST(ValueIntoThing, RefusedValuesShowTheirText) {
  // Integers and floats convert, yet a decimal is refused, so being a Number is not enough.
  for (Value v : {Value(Value::Null{}), Value(true), Value(Strand{""}), Value(Duration{60, 0}),
                  Value(Table{"person"}), Value(Number{Decimal::one()})}) {
    EXPECT_EQ(into(v), "IdInvalid: Found " + display(v) + " for the Record ID but this is not a valid id");
  }
}

}  // namespace engine_sql_value_value_into_thing_test
}  // namespace tolvane::sql
