/*
 * Pins down the exact text that display returns for scalars, arrays, objects, record ids and
 * paths. The tests build their values directly in memory and compare whole strings, so a changed
 * space, quote or suffix fails. Scalars and record ids run through tables of value and expected
 * text, where a new form needs only a new row.
 */
#include "engine/sql/text/display.h"

#include <gtest/gtest.h>

#include "engine/sql/ast/idiom.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {
namespace engine_sql_text_display_test {

Value integer(std::int64_t i) { return Value(Number(i)); }

TEST(Display, ScalarValues) {
  struct Case {
    Value value;
    std::string text;
  };
  // The decimal row is 1050 at scale 2 with the sign set, hence -10.50 with its last zero kept.
  // 93'784 seconds are 86'400 + 7'200 + 180 + 4, giving 1d2h3m4s. Second -1 plus half a second of
  // nanoseconds lands at 23:59:59.500, since the fraction counts forward even before 1970.
  const Case cases[] = {
      {Value(), "NONE"},
      {Value(Value::Null{}), "NULL"},
      {Value(true), "true"},
      {Value(false), "false"},
      {integer(5), "5"},
      {integer(-12), "-12"},
      {Value(Number(1.5)), "1.5f"},
      {Value(Number(1e20)), "100000000000000000000f"},
      {Value(Number(0.001)), "0.001f"},
      {Value(Number(*Decimal::from_parts(1050, 0, 0, true, 2))), "-10.50dec"},
      {Value(Strand{"hello"}), "'hello'"},
      {Value(Strand{"it's"}), "\"it's\""},
      {Value(Strand{"a\\b"}), "'a\\\\b'"},
      {Value(Duration{0, 0}), "0ns"},
      {Value(Duration{90, 0}), "1m30s"},
      {Value(Duration{8 * 86'400, 0}), "1w1d"},
      {Value(Duration{93'784, 4'005'006}), "1d2h3m4s4ms5\u00b5s6ns"},
      {Value(Datetime{1'704'164'645, 0}), "'2024-01-02T03:04:05Z'"},
      {Value(Datetime{-1, 500'000'000}), "'1969-12-31T23:59:59.500Z'"},
      {Value(Uuid{{0x01, 0x8d, 0, 0, 0, 0, 0x70, 0, 0x80, 0, 0, 0, 0, 0, 0, 0xff}}),
       "'018d0000-0000-7000-8000-0000000000ff'"},
      {Value(Table{"my-table"}), "`my-table`"},
      {Value(Array{{integer(1), integer(2)}}), "[1, 2]"},
  };
  for (const auto& c : cases) EXPECT_EQ(display(c.value), c.text);
}

TEST(Display, ObjectsQuoteKeysThatAreNotPlain) {
  Object o;
  o.entries.emplace("a", integer(1));
  o.entries.emplace("b c", integer(2));
  o.entries.emplace("123", integer(3));
  // Entries come out in key order, not in the order they were added.
  EXPECT_EQ(display(Value(o)), "{ 123: 3, a: 1, \"b c\": 2 }");
}

TEST(Display, RecordIds) {
  struct Case {
    Thing thing;
    std::string text;
  };
  // Text made only of digits is bracketed so that it stays distinct from an integer id.
  const Case cases[] = {
      {{"person", Id(std::int64_t{1})}, "person:1"},
      {{"person", Id(std::int64_t{-5})}, "person:-5"},
      {{"person", Id(std::string("alpha"))}, "person:alpha"},
      {{"person", Id(std::string("123"))}, "person:\u27e8123\u27e9"},
      {{"my-table", Id(std::string("a\u27e9b"))}, "\u27e8my-table\u27e9:\u27e8a\\\u27e9b\u27e9"},
      {{"t", Id(Gen::Rand)}, "t:rand()"},
      {{"t", Id(Gen::Ulid)}, "t:ulid()"},
      {{"t", Id(Gen::Uuid)}, "t:uuid()"},
      {{"t", Id(Array{{integer(1), Value(Strand{"x"})}})}, "t:[1, 'x']"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(display(c.thing), c.text);
    EXPECT_EQ(display(Value(c.thing)), c.text);
  }
}

TEST(Display, Paths) {
  Idiom path{{Part(Part::Field{Ident{"a"}}), Part(Part::Field{Ident{"b-c"}}), Part(Part::All{}),
              Part(Part::First{}), Part(Part::Index{Number(std::int64_t{2})}),
              Part(Part::Where{Value(true)}), Part(Part::Method{"len", {}})}};
  // The first field takes no leading dot, and First prints as [0], just as an index would.
  EXPECT_EQ(display(path), "a.`b-c`[*][0][2][WHERE true].len()");
  EXPECT_EQ(display(Idiom{}), "");
}

}  // namespace engine_sql_text_display_test
}  // namespace tolvane::sql
