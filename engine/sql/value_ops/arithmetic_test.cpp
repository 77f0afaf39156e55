/*
 * Runs the arithmetic operators and the typed extractors against expected results, mostly through
 * tables whose rows hold an operator, two operands and the wanted outcome. A shared helper turns a
 * success or a failure into one string, so a single comparison covers both and a mismatch prints
 * as readable text. Large texts, shortened error operands, negation and extraction are checked
 * call by call. The leap second test adds a sweep over pairs of instants that undoes the
 * differences it has just computed.
 */
#include "engine/sql/value_ops/arithmetic.h"

#include <gtest/gtest.h>

#include <vector>

#include <limits>
#include <string>

#include "engine/sql/text/display.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {
namespace engine_sql_value_ops_arithmetic_test {

// The 64-bit integer parameter makes this an Int number; rows that need a float build Number(0.5)
// themselves.
Value num(std::int64_t v) { return Value(Number(v)); }
Value str(std::string s) { return Value(Strand{std::move(s)}); }

// The error's name goes in beside its message, so a TryAdd can't pass for a TrySub. Display text
// also tells number kinds apart: a float two shows as "2f" and an integer two as "2", so a result
// of the wrong kind fails the comparison.
std::string shown(const Result<Value>& r) {
  return r ? display(*r) : "error " + std::string(r.error().name()) + ": " + r.error().to_string();
}

// Integer division drops the fraction, so 7 / 2 is 3, while a float operand makes the result a
// float. 2 ^ 63 is one past the largest Int, 9223372036854775807, and must be refused rather than
// wrapped.
TEST(ValueArith, NumbersAndRefusedOperands) {
  Datetime dt{0, 0};
  Uuid u{};
  // Byte 15 is the last one written, so the uuid's text ends in 01; this pins the byte order of
  // the raw text in the error.
  u.bytes[15] = 1;
  struct Case {
    char op;
    Value a, b;
    const char* want;
  } cases[] = {
      {'*', num(2), num(3), "6"},
      {'*', str("a"), num(3), "error TryMul: Cannot perform multiplication with 'a' and '3'"},
      {'*', str("it's"), num(3), "error TryMul: Cannot perform multiplication with 'it's' and '3'"},
      {'*', num(std::numeric_limits<std::int64_t>::max()), num(2),
       "error TryMul: Cannot perform multiplication with '9223372036854775807' and '2'"},
      {'/', Value(), num(2), "error TryDiv: Cannot perform division with 'NONE' and '2'"},
      {'/', num(7), num(2), "3"},
      {'/', num(5), num(0), "error TryDiv: Cannot perform division with '5' and '0'"},
      {'/', num(1), Value(Number(0.5)), "2f"},
      {'^', num(2), str("x"), "error TryPow: Cannot raise the value '2' with 'x'"},
      {'^', num(2), num(10), "1024"},
      {'^', num(2), num(63), "error TryPow: Cannot raise the value '2' with '63'"},
      {'^', Value(dt), num(1),
       "error TryPow: Cannot raise the value '1970-01-01T00:00:00Z' with '1'"},
      {'*', Value(u), Value(Value::Null{}),
       "error TryMul: Cannot perform multiplication with '00000000-0000-0000-0000-000000000001' "
       "and 'NULL'"},
  };
  // The operands are lvalues here, so the by-value parameters take copies and the row keeps its
  // own.
  for (auto& c : cases) {
    SCOPED_TRACE(display(c.a) + " " + c.op + " " + display(c.b));
    Result<Value> r = c.op == '*'   ? value_try_mul(c.a, c.b)
                      : c.op == '/' ? value_try_div(c.a, c.b)
                                    : value_try_pow(c.a, c.b);
    EXPECT_EQ(shown(r), c.want);
  }
}

TEST(ValueArith, AdditionAndSubtraction) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // Duration seconds are unsigned 64-bit, so this is the longest whole-second part. With
  // 500'000'000 ns on it, adding 600'000'000 ns carries a second that no longer fits; starting one
  // second lower, the same carry lands exactly on this value with 100'000'000 ns left.
  constexpr std::uint64_t kSecsMax = std::numeric_limits<std::uint64_t>::max();
  // This is 1970-01-02T00:00:00Z with no nanoseconds, so taking one nanosecond away has to borrow
  // a second: 86399 s and 999'999'999 ns.
  const Datetime day{86400, 0};
  struct Case {
    char op;
    Value a, b;
    // A Result rather than a string lets a row state an expected error by its operands, and the
    // wanted side is rendered by the same helper as the actual one.
    Result<Value> want;
  } cases[] = {
      {'+', num(2), num(3), num(5)},
      {'+', num(kMax), num(1), fail(err::TryAdd{"9223372036854775807", "1"})},
      {'+', str("ab"), str("c"), str("abc")},
      {'+', Value(Duration{1, 600'000'000}), Value(Duration{2, 500'000'000}), Value(Duration{4, 100'000'000})},
      // A sum past the longest duration fails as an Int sum past the largest Int does.
      {'+', Value(Duration{kSecsMax, 0}), Value(Duration{1, 0}),
       fail(err::TryAdd{Value(Duration{kSecsMax, 0}).as_raw_string(), "1s"})},
      {'+', Value(Duration{kSecsMax, 500'000'000}), Value(Duration{0, 600'000'000}),
       fail(err::TryAdd{Value(Duration{kSecsMax, 500'000'000}).as_raw_string(), "600ms"})},
      {'+', Value(Duration{kSecsMax - 1, 500'000'000}), Value(Duration{0, 600'000'000}),
       Value(Duration{kSecsMax, 100'000'000})},
      {'+', Value(day), Value(Duration{1, 5}), Value(Datetime{86401, 5})},
      {'+', Value(Duration{1, 5}), Value(day), Value(Datetime{86401, 5})},
      // Beyond the datetime range, and a duration longer than any range: refused, not "now".
      {'+', Value(day), Value(Duration{kSecsMax, 0}),
       fail(err::TryAdd{"1970-01-02T00:00:00Z", Value(Duration{kSecsMax, 0}).as_raw_string()})},
      {'+', str("a"), num(1), fail(err::TryAdd{"a", "1"})},
      {'+', Value(), Value(), fail(err::TryAdd{"NONE", "NONE"})},
      {'-', num(2), num(3), num(-1)},
      {'-', num(std::numeric_limits<std::int64_t>::min()), num(1),
       fail(err::TrySub{"-9223372036854775808", "1"})},
      {'-', Value(Duration{1, 0}), Value(Duration{2, 0}), Value(Duration{0, 0})},
      {'-', Value(Duration{2, 100}), Value(Duration{1, 200}), Value(Duration{0, 999'999'900})},
      {'-', Value(day), Value(Duration{0, 1}), Value(Datetime{86399, 999'999'999})},
      {'-', Value(Duration{0, 1}), Value(day), Value(Datetime{86399, 999'999'999})},
      {'-', Value(day), Value(Datetime{0, 0}), Value(Duration{86400, 0})},
      {'-', Value(Datetime{0, 0}), Value(day), Value(Duration{0, 0})},
      {'-', str("it's"), str("b"), fail(err::TrySub{"it's", "b"})},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(display(c.a) + " " + c.op + " " + display(c.b));
    Result<Value> r = c.op == '+' ? value_try_add(c.a, c.b) : value_try_sub(c.a, c.b);
    EXPECT_EQ(shown(r), shown(c.want));
  }
}

// Texts are joined past 1 MiB: only the value budget (256 MiB by default) refuses a join, as
// testing/queries/growing_values.query shows at a small budget.
TEST(ValueArith, TextsAreJoinedPastOneMiB) {
  // 2^19 bytes, half a MiB. The operands below are 524'289 and 1'048'576 bytes, 1'572'865
  // together.
  const std::string half(std::size_t{1} << 19, 'a');
  const Result<Value> whole = value_try_add(str(half + "b"), str(half + half));
  // Stops the test on a refusal, since the next line dereferences the result.
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(std::get<Strand>(whole->variant()).value.size(), 3 * half.size() + 1);
}

// An error quotes each operand up to 256 bytes, cut at a character boundary and marked "...".
TEST(ValueArith, ErrorsQuoteOperandsCutShort) {
  const std::string big(2'500'000, 'x');
  // The marker comes on top of the 256 bytes kept, so a shortened operand is 259 bytes long.
  const std::string shown_big = std::string(256, 'x') + "...";
  EXPECT_EQ(shown(value_try_add(str(big), num(1))),
            "error TryAdd: Cannot perform addition with '" + shown_big + "' and '1'");
  EXPECT_EQ(shown(value_try_sub(num(1), str(big))),
            "error TrySub: Cannot perform subtraction with '1' and '" + shown_big + "'");
  EXPECT_EQ(shown(value_try_mul(str(big), str(big))),
            "error TryMul: Cannot perform multiplication with '" + shown_big + "' and '" + shown_big + "'");
  // Negation quotes the display text, which starts with a quote of its own. That quote uses one of
  // the 256 bytes, leaving room for 255 x's; the closing quote is cut off, and the one after the
  // dots belongs to the message.
  EXPECT_EQ(shown(value_try_neg(str(big))), "error TryNeg: Cannot negate the value '" + std::string("'") + std::string(255, 'x') + "...'");
  // 255 bytes of "a", then a two-byte character across the cut: the cut goes before it.
  const std::string across = std::string(255, 'a') + "\xC3\xA9" + "tail";
  // The two-byte character would end at byte 257, so keeping it whole is impossible and only the
  // 255 bytes before it remain.
  EXPECT_EQ(shown(value_try_div(str(across), num(1))),
            "error TryDiv: Cannot perform division with '" + std::string(255, 'a') + "...' and '1'");
  // At 256 bytes an operand is quoted whole.
  EXPECT_EQ(shown(value_try_add(str(std::string(256, 'y')), num(1))),
            "error TryAdd: Cannot perform addition with '" + std::string(256, 'y') + "' and '1'");
}

// A leap second is second 59 with nanos of a second or more; S is 2016-12-31T23:59:59Z.
TEST(ValueArith, LeapSecondsGiveValidDurations) {
  constexpr std::int64_t S = 1483228799;
  const Datetime before{S - 1, 250'000'000};  // 23:59:58.25
  const Datetime last{S, 0};                  // 23:59:59
  const Datetime leap{S, 1'000'000'000};      // 23:59:60
  const Datetime leap_half{S, 1'500'000'000}; // 23:59:60.5
  const Datetime next{S + 1, 0};              // 00:00:00
  // From 23:59:60.5 to here is 1.2s: the seconds differ by 1, the leap second adds 1, and the
  // nanoseconds come to -800'000'000, which borrows one second and leaves 200'000'000.
  const Datetime later{S + 1, 700'000'000};   // 00:00:00.7
  struct Case {
    char op;
    Value a, b;
    // A plain Value is enough, as no row here expects an error; it is wrapped in a Result only for
    // the comparison.
    Value want;
  } cases[] = {
      {'-', Value(leap_half), Value(last), Value(Duration{1, 500'000'000})},
      {'-', Value(leap_half), Value(before), Value(Duration{2, 250'000'000})},
      {'-', Value(next), Value(leap_half), Value(Duration{0, 500'000'000})},
      {'-', Value(later), Value(leap_half), Value(Duration{1, 200'000'000})},
      {'-', Value(next), Value(leap), Value(Duration{1, 0})},
      {'-', Value(leap_half), Value(leap), Value(Duration{0, 500'000'000})},
      {'-', Value(leap), Value(leap_half), Value(Duration{0, 0})},
      {'+', Value(leap), Value(Duration{0, 500'000'000}), Value(leap_half)},
      {'+', Value(leap_half), Value(Duration{0, 499'999'999}), Value(Datetime{S, 1'999'999'999})},
      {'+', Value(leap_half), Value(Duration{0, 500'000'000}), Value(next)},
      {'+', Value(leap_half), Value(Duration{1, 200'000'000}), Value(later)},
      {'-', Value(leap_half), Value(Duration{0, 500'000'000}), Value(leap)},
      {'-', Value(leap_half), Value(Duration{1, 500'000'000}), Value(last)},
      {'-', Value(leap_half), Value(Duration{2, 250'000'000}), Value(before)},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(display(c.a) + " " + c.op + " " + display(c.b));
    Result<Value> r = c.op == '+' ? value_try_add(c.a, c.b) : value_try_sub(c.a, c.b);
    EXPECT_EQ(shown(r), shown(Result<Value>(c.want)));
  }
  // Every difference around the leap second is a valid duration that leads back to its end.
  std::vector<Datetime> instants;
  for (std::int64_t secs = S - 2; secs <= S + 2; ++secs) {
    // Both ends of a second, the step just after its start and a point inside, so that differences
    // borrow, carry and come out even.
    for (std::uint32_t n : {0u, 1u, 400'000'000u, 999'999'999u}) instants.push_back({secs, n});
  }
  // The same four offsets moved into the leap second, which exists only on second S.
  for (std::uint32_t n : {1'000'000'000u, 1'000'000'001u, 1'400'000'000u, 1'999'999'999u}) {
    instants.push_back({S, n});
  }
  for (const Datetime& a : instants) {
    for (const Datetime& b : instants) {
      // An earlier left side gives a zero span, which can't lead back to it. Equal instants stay
      // in and must give zero.
      if (a.secs < b.secs || (a.secs == b.secs && a.nanos < b.nanos)) continue;
      SCOPED_TRACE(display(Value(a)) + " - " + display(Value(b)));
      const Result<Value> d = value_try_sub(Value(a), Value(b));
      ASSERT_TRUE(d.has_value());
      const Duration span = std::get<Duration>(d->variant());
      // Guards the normalising of the span: 00:00:00 minus 23:59:60.5 starts at 2 s and
      // -1'500'000'000 ns and needs two borrows to reach 0.5s.
      EXPECT_LT(span.nanos, 1'000'000'000u);
      // A move that starts outside a leap second cannot know of it, so it can end in one only
      // from inside the same leap second.
      const bool a_leap = a.nanos >= 1'000'000'000;
      const bool b_leap = b.nanos >= 1'000'000'000;
      // Skipped when only the end is in the leap second: 23:59:59 plus the 1.5s span to 23:59:60.5
      // gives 00:00:00.5 instead.
      if (!a_leap || b_leap) EXPECT_EQ(shown(value_try_add(Value(b), *d)), shown(Result<Value>(Value(a))));
      // The mirror case: 00:00:00 minus the 0.5s span from 23:59:60.5 gives 23:59:59.5, so a start
      // in the leap second is checked only when the end is in it too.
      if (!b_leap || a_leap) EXPECT_EQ(shown(value_try_sub(Value(a), *d)), shown(Result<Value>(Value(b))));
    }
  }
}

TEST(ValueArith, Negation) {
  // The smallest Int has no positive counterpart in 64 bits, so negating it must fail.
  EXPECT_EQ(shown(value_try_neg(num(std::numeric_limits<std::int64_t>::min()))),
            "error TryNeg: Cannot negate the value '-9223372036854775808'");
  EXPECT_EQ(shown(value_try_neg(Value(Number(1.5)))), "-1.5f");
  // Compared as text because -0.0 == 0.0 holds for floats, and an equality check would miss a lost
  // sign.
  EXPECT_EQ(shown(value_try_neg(Value(Number(0.0)))), "-0f");
  // The inner quotes come from the string's display text, the outer ones from the message.
  EXPECT_EQ(shown(value_try_neg(str("a"))), "error TryNeg: Cannot negate the value ''a''");
}

TEST(ValueExtract, TypedPayloadOrTryFrom) {
  auto s = value_try_into_strand(str("hi"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->value, "hi");
  auto not_s = value_try_into_strand(num(1));
  ASSERT_FALSE(not_s);
  EXPECT_EQ(not_s.error().to_string(), "Cannot convert from '1' to 'String'");

  const Value five = num(5);
  // A const lvalue picks the const reference overload; the temporary string further down goes
  // through the rvalue one, which forwards to it.
  auto n = value_try_into_number(five);  // by reference: the value stays
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, Number(std::int64_t{5}));
  EXPECT_EQ(display(five), "5");
  EXPECT_EQ(value_try_into_number(str("x")).error().to_string(),
            "Cannot convert from ''x'' to 'Number'");

  auto d = value_try_into_datetime(Value(Datetime{86400, 0}));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->secs, 86400);
  EXPECT_EQ(value_try_into_datetime(Value()).error().to_string(),
            "Cannot convert from 'NONE' to 'Datetime'");
}

}  // namespace engine_sql_value_ops_arithmetic_test
}  // namespace tolvane::sql
