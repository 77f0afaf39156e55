/*
 * Checks loose equality, fuzzy matching, containment, the logical operators and the conversion of
 * an array to a vector of numbers. The first three run through tables of operand pairs with the
 * wanted answer, and the trace shows both operands when a row fails. Operand order matters in
 * these tables, since the functions choose their branch by the kind found on each side.
 */
#include "engine/sql/value_ops/operate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/text/display.h"
#include "engine/sql/value/uuid_gen.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {
namespace engine_sql_value_ops_operate_test {

Value num(std::int64_t v) { return Value(Number(v)); }
Value str(std::string s) { return Value(Strand{std::move(s)}); }
// The pattern must compile, because the result is dereferenced unchecked.
Value re(const char* pattern) { return Value(*Regex::compile(pattern)); }

Uuid sample_uuid() {
  Uuid u{};
  // Byte i becomes 0x11 * i, from 0x00 up to 0xff at i = 15, so the text starts with "00112233"
  // and a search for "0011" succeeds.
  for (std::size_t i = 0; i < 16; ++i) u.bytes[i] = static_cast<std::uint8_t>(0x10 * (i % 16) + i);
  return u;
}

TEST(LooseEquality, RegexesMatchTextsUuidsAndRecordIds) {
  const Value uuid(sample_uuid());
  const std::string uuid_str = uuid_text(sample_uuid());
  // Two regexes are equal only when their pattern texts are, so "a" and "(a)" differ although they
  // match the same strings. A number has no text to match against, so 1 and the regex "1" are
  // unequal in either order.
  struct Case {
    Value a, b;
    bool want;
  } cases[] = {
      {Value(), Value(), true},
      {Value(), Value(Value::Null{}), false},
      {Value(Value::Null{}), Value(Value::Null{}), true},
      {num(1), Value(Number(1.0)), true},
      {num(1), Value(Number(*Decimal::parse("1.00"))), true},
      {str("1"), num(1), false},
      {str("abc"), re("b"), true},
      {re("b"), str("abc"), true},
      {str("abc"), re("^b"), false},
      {uuid, re(("^" + uuid_str.substr(0, 8)).c_str()), true},
      {re("-"), uuid, true},
      {Value(Thing{"person", Id(std::int64_t{1})}), re("person"), true},
      {re("^person:1$"), Value(Thing{"person", Id(std::int64_t{1})}), true},
      {re("a"), re("a"), true},
      {re("a"), re("(a)"), false},
      {re("1"), num(1), false},
      {num(1), re("1"), false},
      {Value(Array{{re("b")}}), Value(Array{{str("abc")}}), false},  // elements compare structurally
      {Value(Array{{num(1)}}), Value(Array{{Value(Number(1.0))}}), true},
      {Value(Bytes{{1}}), Value(Bytes{{1}}), true},
      {Value(Table{"a"}), str("a"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(display(c.a) + " = " + display(c.b));
    EXPECT_EQ(value_equal(c.a, c.b), c.want);
  }
}

TEST(FuzzyMatch, SharedMatcherFindsThePattern) {
  const Value uuid(sample_uuid());
  // Pattern characters must be found in order: "wh" fails on "Hello World" because no h follows
  // the W. A uuid is matched through its text form, and a text or uuid never matches a pattern
  // that is not a text.
  struct Case {
    Value a, b;
    bool want;
  } cases[] = {
      {str("Hello World"), str("hlo"), true},
      {str("Hello World"), str("HW"), true},
      {str("Hello World"), str("wh"), false},
      {str("Hello"), str(""), false},  // the matcher finds no empty pattern
      {str("ÄBC"), str("äBC"), false},  // only ASCII letters match their other case
      {str("ÄBC"), str("Äc"), true},
      {str("a" + std::string(100, 'x') + "z"), str("az"), true},  // found, though its score is below 0
      {str("abc"), num(1), false},
      {uuid, str("0011"), true},
      {uuid, num(1), false},
      {num(1), num(1), true},  // other kinds fall back to loose equality
      {num(1), str("1"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(display(c.a) + " ~ " + display(c.b));
    EXPECT_EQ(value_fuzzy(c.a, c.b), c.want);
  }
}

TEST(Containment, ArraysTextsAndOtherKinds) {
  const Value uuid(sample_uuid());
  // An empty needle is found in any text, unlike in the fuzzy match, where an empty pattern finds
  // nothing. A number does not contain even itself, and an object holds no members, so both give
  // false rather than an error.
  struct Case {
    Value a, b;
    bool want;
  } cases[] = {
      {Value(Array{{num(1), num(2), num(3)}}), num(2), true},
      {Value(Array{{num(1), num(2), num(3)}}), Value(Number(2.0)), true},
      {Value(Array{{str("abc")}}), re("b"), true},  // the element against the pattern
      {Value(Array{}), Value(), false},
      {str("hello"), str("ll"), true},
      {str("hello"), str(""), true},
      {str("hello"), num(1), false},
      {uuid, str("0011"), true},
      {num(5), num(5), false},
      {Value(Object{}), str("a"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(display(c.a) + " CONTAINS " + display(c.b));
    const auto r = value_contains(c.a, c.b);
    // The result can carry an error from the geometric tests, so it must be checked before it is
    // dereferenced; the kinds used here do not reach them.
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, c.want);
  }
}

TEST(LogicalOperators, GiveAnOperandBack) {
  // The deciding operand comes back unconverted: 0 is not truthy, so OR yields "x" and not true.
  EXPECT_EQ(operate_or(num(0), str("x")), str("x"));
  EXPECT_EQ(operate_or(num(2), str("x")), num(2));
  EXPECT_EQ(operate_and(str("a"), num(0)), num(0));
  // AND gives back its left operand when that is not truthy, here NONE instead of false.
  EXPECT_EQ(operate_and(Value(), num(1)), Value());
  // The text "false" is itself not truthy, so its negation is true.
  EXPECT_EQ(operate_not(str("false")), Value(true));
  EXPECT_EQ(operate_not(num(1)), Value(false));
}

TEST(VectorOperand, NumbersOnly) {
  const auto ok = vector_from_value(Value(Array{{num(1), Value(Number(2.5)), Value(Number(*Decimal::parse("3")))}}));
  ASSERT_TRUE(ok.has_value());
  ASSERT_EQ(ok->size(), 3u);
  // Each number keeps its own representation; integer, float and decimal are not brought to a
  // common kind.
  EXPECT_TRUE(std::holds_alternative<std::int64_t>((*ok)[0]));
  EXPECT_TRUE(std::holds_alternative<double>((*ok)[1]));
  EXPECT_TRUE(std::holds_alternative<Decimal>((*ok)[2]));
  EXPECT_TRUE(vector_from_value(Value(Array{}))->empty());

  // A bad element is reported through the nested conversion text, while a value that is no array
  // is shown directly. The doubled quotes around a come from the displayed text, already quoted,
  // being quoted again.
  struct Case {
    Value v;
    const char* want;
  } cases[] = {
      {Value(Array{{num(1), str("a")}}),
       "The value cannot be converted to a vector: Cannot convert from ''a'' to 'Number'"},
      {num(5), "The value cannot be converted to a vector: 5"},
      {Value(Value::Null{}), "The value cannot be converted to a vector: NULL"},
  };
  for (const Case& c : cases) {
    const auto r = vector_from_value(c.v);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().name(), "InvalidVectorValue");
    EXPECT_EQ(r.error().to_string(), c.want);
  }
  // A nested list is an element that is no number, told by the same conversion text.
  const auto nested = vector_from_value(Value(Array{{num(3), Value(Array{{num(1), num(2)}})}}));
  ASSERT_FALSE(nested.has_value());
  EXPECT_EQ(nested.error().name(), "InvalidVectorValue");
  // Only the offending element is shown, [1, 2], not the whole array around it.
  EXPECT_EQ(nested.error().to_string(), "The value cannot be converted to a vector: Cannot convert from '[1, 2]' to 'Number'");
}

}  // namespace engine_sql_value_ops_operate_test
}  // namespace tolvane::sql
