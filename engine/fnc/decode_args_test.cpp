/*
 * Pins the error messages and conversions of the built-in functions' argument decoding. The tests
 * move from the count wording, through whole calls with fixed and with optional parameters, down
 * to single kinds called without a function name. Values are built with the short helpers and
 * errors compared as text, so a change in wording or in the order of checks shows up here.
 */
#include "engine/fnc/decode_args.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/sql/value/error_payloads.h"

namespace tolvane::fnc {
namespace engine_fnc_decode_args_test {

using sql::Value;

// num and flt differ in the type stored in the Number, integer or floating point, which matters
// because conversions and messages treat them differently.
Value num(std::int64_t n) { return Value(sql::Number{n}); }
Value flt(double f) { return Value(sql::Number{f}); }
Value str(const char* s) { return Value(sql::Strand{s}); }
Value arr(std::vector<Value> v) { return Value(sql::Array{std::move(v)}); }

// A template because each parameter list yields its own tuple type. Success becomes "ok", which
// matches no expected message, so an unexpected success fails the comparison instead of reading a
// missing error.
template <class R>
std::string error_of(const R& r) {
  return r ? std::string("ok") : r.error().to_string();
}

// The arguments are the least and greatest accepted counts. Equal values give a single number,
// with the singular noun only for 1; otherwise each count in the range is listed.
TEST(DecodeArgs, CountMessages) {
  EXPECT_EQ(arity_message(0, 0), "Expected no arguments.");
  EXPECT_EQ(arity_message(1, 1), "Expected 1 argument.");
  EXPECT_EQ(arity_message(3, 3), "Expected 3 arguments.");
  EXPECT_EQ(arity_message(0, 1), "Expected 0 or 1 arguments.");
  EXPECT_EQ(arity_message(1, 2), "Expected 1 or 2 arguments.");
  EXPECT_EQ(arity_message(2, 3), "Expected 2 or 3 arguments.");
  EXPECT_EQ(arity_message(1, 3), "Expected 1, 2, or 3 arguments.");
  EXPECT_EQ(arity_message(0, 2), "Expected 0, 1, or 2 arguments.");
}

// Without optional parameters the count is compared before any argument is converted, so two
// arguments for one Array parameter report the count even though the first is a string.
TEST(DecodeArgs, FixedShapesCountFirst) {
  const std::string head = "Incorrect arguments for function f(). ";
  EXPECT_EQ(error_of(decode_args<arg::Any>("f", {})), head + "Expected 1 argument.");
  EXPECT_EQ(error_of(decode_args<arg::Any, arg::Any, arg::Any>("f", {num(1), num(2), num(3), num(4)})),
            head + "Expected 3 arguments.");
  // The count is checked before any type.
  EXPECT_EQ(error_of(decode_args<arg::Array>("f", {str("abc"), num(2)})), head + "Expected 1 argument.");
  // NONE is a value like any other.
  auto none = decode_args<arg::Any>("type::bool", {Value()});
  // Stops the test on failure, as the next line dereferences the result.
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(std::get<0>(*none), Value());
  // The first refusal is the one reported.
  EXPECT_EQ(error_of(decode_args<arg::Datetime, arg::Duration>("f", {num(5), num(6)})),
            head + "Argument 1 was the wrong type. Expected a datetime but found 5");
  // Arguments 1 and 2 convert, so the number reported is the position of the refused argument,
  // counted from 1.
  EXPECT_EQ(error_of(decode_args<arg::Text, arg::Any, arg::Text>("f", {str("a"), num(1), num(2)})),
            head + "Argument 3 was the wrong type. Expected a string but found 2");
  EXPECT_EQ(error_of(decode_args<arg::Num, arg::Num>("f", {str("1"), num(1)})),
            head + "Argument 1 was the wrong type. Expected a number but found '1'");
  // The pattern "(" is an unclosed group. Only the start of the message is compared, which leaves
  // the regular expression detail after it open.
  EXPECT_TRUE(error_of(decode_args<arg::Text, arg::Pattern>("f", {str("a"), str("(")}))
                  .starts_with(head + "Argument 2 was the wrong type. Invalid regular expression: "));
}

TEST(DecodeArgs, OptionalShapesGoPositionByPosition) {
  const std::string head = "Incorrect arguments for function f(). ";
  // A refused earlier argument is reported before too many arguments.
  EXPECT_EQ(error_of(decode_args<arg::Array, arg::Opt<arg::Any>>("f", {str("abc"), num(1), num(2)})),
            head + "Argument 1 was the wrong type. Expected a array but found 'abc'");
  // Differs from the case before only in a valid first argument: both parameters now convert, and
  // the surplus third value is what gets reported.
  EXPECT_EQ(error_of(decode_args<arg::Array, arg::Opt<arg::Any>>("f", {arr({}), num(1), num(2)})),
            head + "Expected 1 or 2 arguments.");
  // A NONE that is written out counts as given, so the Integer conversion runs and refuses it
  // instead of treating the parameter as absent.
  EXPECT_EQ(error_of(decode_args<arg::Array, arg::Opt<arg::Integer>, arg::Opt<arg::Integer>>("f", {arr({}), Value()})),
            head + "Argument 2 was the wrong type. Expected a i64 but found NONE");
  // Position 2 is required and missing, so the count message appears although nothing given was
  // wrong.
  EXPECT_EQ(error_of(decode_args<arg::Array, arg::Any, arg::Opt<arg::Integer>>("f", {arr({})})),
            head + "Expected 2 or 3 arguments.");
  auto absent = decode_args<arg::Opt<arg::Any>>("count", {});
  ASSERT_TRUE(absent.has_value());
  // The tuple element is itself an optional. It is empty here because the argument was left out,
  // while an explicit NONE below leaves it filled.
  EXPECT_FALSE(std::get<0>(*absent).has_value());
  auto present = decode_args<arg::Opt<arg::Any>>("count", {Value()});
  ASSERT_TRUE(present.has_value());
  EXPECT_TRUE(std::get<0>(*present).has_value());
  // The bare form hands back the optional argument's refusal itself.
  EXPECT_EQ(error_of(decode_args_bare<arg::Any, arg::Opt<arg::Unsigned>>("f", {num(1), str("x")})),
            "Expected a u64 but found 'x'");
  // The bare form changes only a refused optional argument; a missing required one still carries
  // the function's name.
  EXPECT_EQ(error_of(decode_args_bare<arg::Any, arg::Opt<arg::Unsigned>>("f", {})),
            head + "Expected 1 or 2 arguments.");
}

// Calls take() on each kind directly, so the messages have neither a function name nor an argument
// position.
TEST(DecodeArgs, Kinds) {
  constexpr auto kI64Max = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(*arg::Integer::take(flt(1.0)), 1);
  // A whole float beyond the 64-bit range is clamped to the largest integer rather than refused.
  EXPECT_EQ(*arg::Integer::take(flt(1e300)), kI64Max);
  EXPECT_EQ(error_of(arg::Integer::take(flt(1.5))), "Expected a i64 but found 1.5f");
  EXPECT_EQ(*arg::Unsigned::take(num(3)), 3u);
  EXPECT_EQ(*arg::Unsigned::take(flt(3.0)), 3u);
  // A negative whole float clamps to 0, unlike the negative integer below, which is refused.
  EXPECT_EQ(*arg::Unsigned::take(flt(-1.0)), 0u);
  EXPECT_EQ(error_of(arg::Unsigned::take(flt(3.5))), "Expected a u64 but found 3.5f");
  // A negative count is refused rather than read as 2^64 - 1.
  EXPECT_EQ(error_of(arg::Unsigned::take(num(-1))), "Expected a u64 but found -1");
  EXPECT_EQ(*arg::Float::take(num(2)), 2.0);
  // Text accepts more than strings: a datetime is converted to its ISO form, whereas a bool is
  // refused.
  EXPECT_EQ(*arg::Text::take(Value(sql::Datetime{1'704'067'200, 0})), "2024-01-01T00:00:00Z");
  EXPECT_EQ(error_of(arg::Text::take(Value(true))), "Expected a string but found true");
  EXPECT_EQ(error_of(arg::Record::take(str("person:1"))), "Expected a record but found s'person:1'");
  // A bad element is reported by itself against the full array type. When the value is no array at
  // all, as in the next case, the message names just "array".
  EXPECT_EQ(error_of(arg::Datetimes::take(arr({Value(sql::Datetime{}), str("x")}))),
            "Expected a array<datetime> but found 'x'");
  EXPECT_EQ(error_of(arg::Datetimes::take(str("x"))), "Expected a array but found 'x'");
  EXPECT_EQ(error_of(arg::Numbers::take(arr({num(1), str("2")}))), "Expected a array<number> but found '2'");
  EXPECT_EQ(error_of(arg::Texts::take(arr({str("a"), num(1)}))), "Expected a array<string> but found 1");
  EXPECT_EQ(error_of(arg::Object::take(arr({}))), "Expected a object but found []");
  EXPECT_EQ(error_of(arg::Bytes::take(str("a"))), "Expected a bytes but found 'a'");
}

}  // namespace engine_fnc_decode_args_test
}  // namespace tolvane::fnc
