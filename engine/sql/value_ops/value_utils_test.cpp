/*
 * Checks the value helpers and the Value and Idiom members defined beside them, mostly through
 * tables that pair an input with its expected result. Small builders keep the rows short, and one
 * loop per table runs the rows. Paths are largely compared through their display text, so those
 * tests also depend on how display quotes names. Generated ids differ from run to run, so their
 * form is checked instead of their content.
 */
#include "engine/sql/value_ops/value_utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/sql/text/display.h"
#include "engine/sql/ast/function.h"
#include "engine/sql/ast/future.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/value/uuid_gen.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {
namespace engine_sql_value_ops_value_utils_test {

// The parameter type fixes the kind of number stored: num(5) holds an integer and shows as 5,
// while flt(1.5) holds a float and shows as 1.5f.
Value num(std::int64_t v) { return Value(Number(v)); }
Value flt(double v) { return Value(Number(v)); }
Value str(std::string s) { return Value(Strand{std::move(s)}); }
Part field(std::string name) { return Part(Part::Field{Ident{std::move(name)}}); }

// Rows sit on both sides of each boundary: one nanosecond of duration is already true, half a
// second after the epoch is still false, and a single NONE makes an array true because its
// elements are not examined.
TEST(Truthiness, ByKind) {
  struct Case {
    Value v;
    bool want;
  } cases[] = {
      {Value(), false},
      {Value(Value::Null{}), false},
      {Value(true), true},
      {Value(false), false},
      {num(0), false},
      {num(-3), true},
      {flt(0.0), false},
      {flt(-0.0), false},
      {flt(std::nan("")), true},
      {Value(Number(*Decimal::parse("0.00"))), false},
      {Value(Number(*Decimal::parse("0.01"))), true},
      {str(""), false},
      {str("FaLsE"), false},
      {str("false "), true},
      {str("falsey"), true},
      {str("0"), true},
      {Value(Duration{0, 0}), false},
      {Value(Duration{0, 1}), true},
      {Value(Datetime{0, 500'000'000}), false},  // 1970-01-01T00:00:00.5Z
      {Value(Datetime{1, 0}), true},
      {Value(Datetime{-100, 0}), false},
      {Value(Uuid{}), true},
      {Value(Geometry(geo::Point{0, 0})), true},
      {Value(Thing{"t", Id(std::int64_t{0})}), true},
      {Value(Array{}), false},
      {Value(Array{{Value()}}), true},
      {Value(Object{}), false},
      {Value(Bytes{{1, 2, 3}}), false},
      {Value(Param{Ident{"x"}}), false},
      {Value(Table{"t"}), false},
      {Value(Constant::MathPi), false},
  };
  for (const Case& c : cases) {
    // Every row fails on the same source line, so the displayed value in the trace is what tells
    // which one it was.
    SCOPED_TRACE(display(c.v));
    EXPECT_EQ(c.v.is_truthy(), c.want);
  }
}

TEST(RawText, WithoutQuotes) {
  Uuid u{};
  // Setting just the last byte shows the byte order of the text: ab must appear as the final two
  // digits.
  u.bytes[15] = 0xab;
  struct Case {
    Value v;
    const char* want;
  } cases[] = {
      {str("it's"), "it's"},
      {num(5), "5"},
      {flt(1.5), "1.5f"},
      {Value(Datetime{0, 0}), "1970-01-01T00:00:00Z"},
      {Value(Datetime{0, 120'000'000}), "1970-01-01T00:00:00.120Z"},
      {Value(u), "00000000-0000-0000-0000-0000000000ab"},
      {Value(), "NONE"},
      {Value(Array{{str("a")}}), "['a']"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.v.as_raw_string(), c.want);
    // c is const, so the by-value parameter gets a copy. The move inside empties that copy and the
    // row stays intact for the checks.
    EXPECT_EQ(value_into_raw_string(c.v), c.want);
  }
}

TEST(ToIdiom, NamesOneFieldOrSimplifies) {
  // Two fields with an index, a condition and an all-step around them; the expected a.b shows that
  // these three go and the fields keep their order.
  const Idiom path(std::vector<Part>{field("a"), Part(Part::Index{Number(std::int64_t{0})}),
                                     Part(Part::Where{Value(true)}), field("b"), Part(Part::All{})});
  struct Case {
    Value v;
    const char* want;
  } cases[] = {
      {str("name"), "name"},
      {Value(Param{Ident{"p"}}), "p"},
      {Value(Datetime{0, 0}), "`1970-01-01 00:00:00 UTC`"},
      {Value(Future{Block()}), "future"},
      {Value(Function(Function::Normal{"count", {}})), "count"},
      {Value(Function(Function::Custom{"abc", {}})), "`fn::abc`"},
      {Value(path), "a.b"},
      {num(5), "`5`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(display(c.v));
    // Backquotes in the expected text mark a name that display has to quote. They confirm that
    // fn::abc and the datetime are single fields, while a real path shows as a.b with a bare dot.
    EXPECT_EQ(display(c.v.to_idiom()), c.want);
  }
}

TEST(Simplify, KeepsOnlyPlaceNamingParts) {
  // None of these six kinds of part is kept by simplify, so the result is an empty path, which is
  // a valid outcome and not an error.
  const Idiom only_steps(std::vector<Part>{Part(Part::All{}), Part(Part::Last{}), Part(Part::First{}),
                                           Part(Part::Flatten{}), Part(Part::Index{Number(std::int64_t{1})}),
                                           Part(Part::Method{"len", {}})});
  EXPECT_TRUE(only_steps.simplify().parts.empty());
  const Idiom start(std::vector<Part>{Part(Part::Start{Value(Thing{"t", Id(std::int64_t{1})})}),
                                      Part(Part::All{}), field("x")});
  const Idiom kept = start.simplify();
  // This must stop the test on failure, because the lines below index both parts and would read
  // past the end of a shorter list.
  ASSERT_EQ(kept.parts.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<Part::Start>(kept.parts[0]));
  EXPECT_EQ(kept.parts[1], field("x"));
}

TEST(ValueUtils, TotalOrderOptionListAndIds) {
  EXPECT_EQ(value_total_cmp(num(1), num(2)), std::weak_ordering::less);
  EXPECT_EQ(value_total_cmp(str("b"), str("a")), std::weak_ordering::greater);
  // Casts have no order among themselves: equal as keys.
  const Value unordered(Function(Function::Normal{"a", {}}));
  // Both values are functions and differ in name, yet they must compare as equivalent: this covers
  // the folding of unordered pairs.
  EXPECT_EQ(value_total_cmp(unordered, Value(Function(Function::Normal{"b", {}}))),
            std::weak_ordering::equivalent);

  EXPECT_FALSE(value_into_option(Value()).has_value());
  ASSERT_TRUE(value_into_option(Value(Value::Null{})).has_value());

  const std::vector<Value> list = {num(1), str("a"), Value()};
  EXPECT_EQ(values_comma_display(list), "1, 'a', NONE");
  // The empty braces become an empty span, which must give empty text without a stray separator.
  EXPECT_EQ(values_comma_display({}), "");

  EXPECT_EQ(value_from_id(Id(std::int64_t{7})), num(7));
  EXPECT_EQ(value_from_id(Id(std::string("x"))), str("x"));
  const Value rand = value_from_id(Id(Gen::Rand));
  // Stops the test if the id is not text, since std::get on another alternative would throw on the
  // next line.
  ASSERT_TRUE(std::holds_alternative<Strand>(rand.variant()));
  EXPECT_EQ(std::get<Strand>(rand.variant()).value.size(), 20u);
  // A uuid in text form has 32 hex digits and 4 hyphens, hence 36. There is no separate kind check
  // here: a value that is not text makes std::get throw, which also fails the test.
  EXPECT_EQ(std::get<Strand>(value_from_id(Id(Gen::Uuid)).variant()).value.size(), 36u);
}

}  // namespace engine_sql_value_ops_value_utils_test
}  // namespace tolvane::sql
