/*
 * Checks the conversions from two sides: as casts written in query text, and by calling the
 * converters directly. In the first, the fixture parses one expression, computes it and flattens
 * the outcome to a string, so one table can hold both results and errors. The direct calls look
 * inside the ConvertTo error instead, at the value it gives back and the kind it names, which a
 * displayed message would blur.
 */
#include "engine/eval/convert.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "engine/eval/compute.h"
#include "engine/sql/ast/cast.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/error_payloads.h"
#include "engine/syn/frame/entries.h"
#include "testing/compute_fixture.h"

namespace tolvane::eval {
namespace engine_eval_convert_test {

using sql::Value;

// `expected` is matched against the whole output of run(), so it holds either a displayed value or
// an error's name and message.
struct Case {
  const char* text;
  const char* expected;
};

// Adds parsing and display around the eval of ComputeTest. run() reports failures as text, while
// value() is for inputs that must succeed, as it unwraps both results unchecked.
class ConvertTest : public test::ComputeTest {
 protected:
  // A query of one expression, computed: its display, or the error's name and text.
  std::string run(const std::string& text) {
    // A parse error and a compute error come out in the same form, so a case that does not parse
    // shows up as a readable mismatch.
    Result<Value> v = expression(text);
    // Skipped when parsing failed, which leaves the parse error in `v` for the next line.
    if (v) v = eval(*v);
    if (!v) return std::string(v.error().name()) + ": " + v.error().to_string();
    return sql::display(*v);
  }
  Result<Value> expression(const std::string& text) {
    auto q = syn::parse_query(text);
    if (!q) return std::unexpected(q.error());
    const auto& statements = q->value.statements;
    // Anything but one bare expression is turned down, so a case that parses as some other
    // statement fails with this error and does not pass by accident.
    if (statements.size() != 1 || !std::holds_alternative<Value>(statements[0])) {
      return fail(err::Unimplemented{"not one expression"});
    }
    // Returns a copy, since `statements` refers into the local `q`.
    return std::get<Value>(statements[0]);
  }
  // The computed value of `text`.
  Value value(const std::string& text) { return eval(expression(text).value()).value(); }
};

// The number cases mark where clamping ends: <int> 1e300 gives the largest 64-bit value, but
// infinity, an oversized decimal and an oversized text are refused. Text must match in full, so '
// 12', '1_000' and '12.0' are not ints. In <int> <string> 5.0 the inner cast gives '5f', which is
// no int text. In the math::max case the function fails first, so its own error is the one shown.
TEST_F(ConvertTest, CastsByKind) {
  // The set and array cases pin the order of steps. Duplicates go before elements are converted:
  // ['1', 1, 2] holds three different values and ends as [1, 1, 2], while [1, 1, 2] ends as [1,
  // 2]. A set's maximum counts what is left, so set<int, 1> reports 2 items. Elements convert
  // before an array's length is checked, so array<int, 2> over [1, 'x', 3] complains of 'x'. When
  // an alternative of an either fails, the next gets the original value: [1, 'x'] becomes a string
  // whole.
  const Case cases[] = {
      // any, null, bool
      {"<any> NONE", "NONE"},
      {"<null> NULL", "NULL"},
      {"<null> NONE", "ConvertTo: Expected a null but cannot convert NONE into a null"},
      {"<bool> 'true'", "true"},
      {"<bool> 'false'", "false"},
      {"<bool> 'TRUE'", "ConvertTo: Expected a bool but cannot convert 'TRUE' into a bool"},
      {"<bool> ' true'", "ConvertTo: Expected a bool but cannot convert ' true' into a bool"},
      {"<bool> 1", "ConvertTo: Expected a bool but cannot convert 1 into a bool"},
      // int
      {"<int> 3.0", "3"},
      {"<int> 3.5", "ConvertTo: Expected a int but cannot convert 3.5f into a int"},
      {"<int> 1e300", "9223372036854775807"},
      {"<int> -1e300", "-9223372036854775808"},
      {"<int> math::inf", "ConvertTo: Expected a int but cannot convert inf into a int"},
      {"<int> 2.00dec", "2"},
      {"<int> 2.5dec", "ConvertTo: Expected a int but cannot convert 2.5dec into a int"},
      {"<int> 99999999999999999999dec",
       "ConvertTo: Expected a int but cannot convert 99999999999999999999dec into a int"},
      {"<int> '12'", "12"},
      {"<int> '+12'", "12"},
      {"<int> '-12'", "-12"},
      {"<int> '9223372036854775808'",
       "ConvertTo: Expected a int but cannot convert '9223372036854775808' into a int"},
      {"<int> '1_000'", "ConvertTo: Expected a int but cannot convert '1_000' into a int"},
      {"<int> ' 12'", "ConvertTo: Expected a int but cannot convert ' 12' into a int"},
      {"<int> '12.0'", "ConvertTo: Expected a int but cannot convert '12.0' into a int"},
      {"<int> '+-1'", "ConvertTo: Expected a int but cannot convert '+-1' into a int"},
      {"<int> ''", "ConvertTo: Expected a int but cannot convert '' into a int"},
      {"<int> true", "ConvertTo: Expected a int but cannot convert true into a int"},
      // float
      {"<float> 1", "1f"},
      {"<float> 1.5dec", "1.5f"},
      {"<float> '12.5'", "12.5f"},
      {"<float> '-.5'", "-0.5f"},
      {"<float> '1.'", "1f"},
      {"<float> '2e3'", "2000f"},
      {"<float> '1e400'", "inf"},
      {"<float> '-1e400'", "-inf"},
      {"<float> '1e-400'", "0f"},
      {"<float> 'Infinity'", "inf"},
      {"<float> '-INF'", "-inf"},
      {"<float> 'NaN'", "NaN"},
      {"<float> '.'", "ConvertTo: Expected a float but cannot convert '.' into a float"},
      {"<float> '1e'", "ConvertTo: Expected a float but cannot convert '1e' into a float"},
      {"<float> '0x1p3'", "ConvertTo: Expected a float but cannot convert '0x1p3' into a float"},
      {"<float> 'abc'", "ConvertTo: Expected a float but cannot convert 'abc' into a float"},
      // decimal
      {"<decimal> 1", "1dec"},
      {"<decimal> 1.5", "1.5dec"},
      {"<decimal> '1.50'", "1.50dec"},
      {"<decimal> math::inf", "ConvertTo: Expected a decimal but cannot convert inf into a decimal"},
      {"<decimal> 'x'", "ConvertTo: Expected a decimal but cannot convert 'x' into a decimal"},
      // number
      {"<number> '12'", "12"},
      {"<number> '12.5'", "12.5f"},
      {"<number> 1.5dec", "1.5dec"},
      {"<number> 'abc'", "ConvertTo: Expected a number but cannot convert 'abc' into a number"},
      // string
      {"<string> 1", "'1'"},
      {"<string> 1.5", "'1.5f'"},
      {"<string> person:1", "s'person:1'"},
      {"<string> [1, 2]", "'[1, 2]'"},
      {"<string> d'2024-01-02T03:04:05.120Z'", "s'2024-01-02T03:04:05.120Z'"},
      {"<string> u'e2b1ad24-4bd6-4bd6-9fd4-c1a48d3a4a11'", "s'e2b1ad24-4bd6-4bd6-9fd4-c1a48d3a4a11'"},
      {"<string> NONE", "ConvertTo: Expected a string but cannot convert NONE into a string"},
      {"<string> NULL", "ConvertTo: Expected a string but cannot convert NULL into a string"},
      // datetime, duration
      {"<datetime> '2024-01-02T03:04:05Z'", "'2024-01-02T03:04:05Z'"},
      {"<datetime> '2024-01-02'", "'2024-01-02T00:00:00Z'"},
      {"<datetime> '2024-01-02T03:04:05Z x'",
       "ConvertTo: Expected a datetime but cannot convert '2024-01-02T03:04:05Z x' into a datetime"},
      {"<datetime> 5", "ConvertTo: Expected a datetime but cannot convert 5 into a datetime"},
      {"<duration> '1h30m'", "1h30m"},
      {"<duration> '1 h'", "ConvertTo: Expected a duration but cannot convert '1 h' into a duration"},
      // uuid
      {"<uuid> 'E2B1AD24-4BD6-4BD6-9FD4-C1A48D3A4A11'", "'e2b1ad24-4bd6-4bd6-9fd4-c1a48d3a4a11'"},
      {"<uuid> 'e2b1ad244bd64bd69fd4c1a48d3a4a11'", "'e2b1ad24-4bd6-4bd6-9fd4-c1a48d3a4a11'"},
      {"<uuid> '{e2b1ad24-4bd6-4bd6-9fd4-c1a48d3a4a11}'", "'e2b1ad24-4bd6-4bd6-9fd4-c1a48d3a4a11'"},
      {"<uuid> 'urn:uuid:e2b1ad24-4bd6-4bd6-9fd4-c1a48d3a4a11'", "'e2b1ad24-4bd6-4bd6-9fd4-c1a48d3a4a11'"},
      {"<uuid> 'URN:UUID:e2b1ad24-4bd6-4bd6-9fd4-c1a48d3a4a11'",
       "ConvertTo: Expected a uuid but cannot convert 'URN:UUID:e2b1ad24-4bd6-4bd6-9fd4-c1a48d3a4a11' into a uuid"},
      {"<uuid> 'e2b1ad24-4bd6-4bd6-9fd4-c1a48d3a4a1'",
       "ConvertTo: Expected a uuid but cannot convert 'e2b1ad24-4bd6-4bd6-9fd4-c1a48d3a4a1' into a uuid"},
      {"<uuid> 'e2b1ad24x4bd6-4bd6-9fd4-c1a48d3a4a11'",
       "ConvertTo: Expected a uuid but cannot convert 'e2b1ad24x4bd6-4bd6-9fd4-c1a48d3a4a11' into a uuid"},
      // bytes, object, point, geometry
      {"<bytes> 'ab'", "encoding::base64::decode(\"YWI\")"},
      {"<object> { a: 1 }", "{ a: 1 }"},
      {"<object> [1]", "ConvertTo: Expected a object but cannot convert [1] into a object"},
      {"<point> [1.5, 2]", "(1.5, 2)"},
      {"<point> [1, 2, 3]", "ConvertTo: Expected a point but cannot convert [1, 2, 3] into a point"},
      {"<point> [1, 'a']", "ConvertTo: Expected a point but cannot convert [1, 'a'] into a point"},
      {"<geometry> (1, 2)", "(1, 2)"},
      {"<geometry<feature>> (1, 2)", "(1, 2)"},
      {"<geometry<polygon | line>> (1, 2)",
       "ConvertTo: Expected a geometry<polygon | line> but cannot convert (1, 2) into a geometry<polygon | line>"},
      {"<geometry> [1, 2]", "ConvertTo: Expected a geometry but cannot convert [1, 2] into a geometry"},
      // record
      {"<record> s'person:1'", "person:1"},
      {"<record> 'person:1'", "person:1"},
      {"<record<person>> person:1", "person:1"},
      {"<record<user>> person:1",
       "ConvertTo: Expected a record<user> but cannot convert person:1 into a record<user>"},
      {"<record<person>> s'person:1'",
       "ConvertTo: Expected a record<person> but cannot convert s'person:1' into a record<person>"},
      {"<record> 'not a record'", "ConvertTo: Expected a record but cannot convert 'not a record' into a record"},
      // option, either
      {"<option<int>> NONE", "NONE"},
      {"<option<int>> '5'", "5"},
      {"<option<int>> NULL", "ConvertTo: Expected a option<int> but cannot convert NULL into a option<int>"},
      {"<option<int>> 'abc'", "ConvertTo: Expected a option<int> but cannot convert 'abc' into a option<int>"},
      {"<int | bool> 'true'", "true"},
      {"<int | bool> '7'", "7"},
      {"<int | bool> 'x'", "ConvertTo: Expected a int | bool but cannot convert 'x' into a int | bool"},
      // set, array
      {"<set<int>> [1, 1, 2]", "[1, 2]"},
      {"<set<int>> ['1', 1, 2]", "[1, 1, 2]"},
      {"<set<int, 1>> [1, 1, 2]", "LengthInvalid: Expected a set<int, 1> but the array had 2 items"},
      {"<set<int, 2>> [1, 1, 2]", "[1, 2]"},
      {"<array<int, 3>> [1, 2, 3]", "[1, 2, 3]"},
      {"<array<int, 2>> [1, 2, 3]", "LengthInvalid: Expected a array<int, 2> but the array had 3 items"},
      {"<array<int, 2>> [1, 'x', 3]",
       "ConvertTo: Expected a array<int, 2> but cannot convert 'x' into a array<int, 2>"},
      {"<array<int>> [1, 'x']", "ConvertTo: Expected a array<int> but cannot convert 'x' into a array<int>"},
      {"<array<int | string>> [1, 'x']", "[1, 'x']"},
      {"<array<string>> ['a', 2]", "['a', '2']"},
      {"<array> 1", "ConvertTo: Expected a array but cannot convert 1 into a array"},
      {"<set> 'a'", "ConvertTo: Expected a set but cannot convert 'a' into a set"},
      {"<array<int> | string> [1, 'x']", "\"[1, 'x']\""},
      {"<array<array<int>>> [[1], ['y']]",
       "ConvertTo: Expected a array<array<int>> but cannot convert 'y' into a array<array<int>>"},
      // the cast converts the computed value, and nested casts apply inside out
      {"<string> (1 + 2)", "'3'"},
      {"<int> <string> 5.0", "ConvertTo: Expected a int but cannot convert '5f' into a int"},
      {"<float> <int> '5'", "5f"},
      {"<int> math::max('x')",
       "InvalidArguments: Incorrect arguments for function math::max(). Argument 1 was the wrong type. "
       "Expected a array but found 'x'"},
  };
  // EXPECT lets the loop go on after a mismatch, and the streamed text tells which cast failed.
  for (const Case& c : cases) EXPECT_EQ(run(c.text), c.expected) << c.text;
}

// An either with no alternatives has nothing that could accept a value, so even a plain bool must
// come back as a refusal.
TEST_F(ConvertTest, EmptyEitherRefusesEverything) {
  const sql::Kind none_of = sql::Kind(sql::Kind::Either{});
  // Goes straight to convert_to, as the kind is built by hand and not parsed from a cast.
  Result<Value> r = convert_to(Value(true), none_of);
  ASSERT_FALSE(r.has_value());
  const auto* c = r.error().get_if<err::ConvertTo>();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->from.get<Value>(), Value(true));
  // Compared with what display gives for this kind, so the test does not fix how an empty either
  // is written.
  EXPECT_EQ(c->into, sql::display(none_of));
}

// Called directly, a converter has no enclosing kind to name, so the error must carry its own
// word. NONE serves as the input because none of the listed converters accepts it.
TEST_F(ConvertTest, ConvertersNameTheirOwnWord) {
  struct One {
    // The shared signature lets the converters sit in one table. convert_to_string returns a
    // std::string and does not fit, so it is checked after the loop.
    Result<Value> (*convert)(Value);
    const char* word;
  };
  const One converters[] = {
      {convert_to_bool, "bool"},         {convert_to_int, "int"},       {convert_to_float, "float"},
      {convert_to_decimal, "decimal"},   {convert_to_number, "number"}, {convert_to_strand, "string"},
      {convert_to_datetime, "datetime"}, {convert_to_duration, "duration"}, {convert_to_point, "point"},
      {convert_to_record, "record"},     {convert_to_geometry, "geometry"},
  };
  for (const One& one : converters) {
    Result<Value> r = one.convert(Value(sql::Value::None{}));
    ASSERT_FALSE(r.has_value()) << one.word;
    const auto* c = r.error().get_if<err::ConvertTo>();
    // Stops the test if the error is of another type, before the pointer is used below.
    ASSERT_NE(c, nullptr) << one.word;
    EXPECT_EQ(c->into, one.word);
    // A default Value is NONE, so this checks that the refused input came back as it was given.
    EXPECT_EQ(c->from.get<Value>(), Value()) << one.word;
  }
  // A value that is not a text yields its raw form, here the record id as written.
  EXPECT_EQ(convert_to_string(value("person:one")).value(), "person:one");
  // The string's own characters come back, without the quotes its display would add.
  EXPECT_EQ(convert_to_string(value("'x'")).value(), "x");
  // Bytes are refused even when they were made from a text, as they are not read back into one.
  EXPECT_FALSE(convert_to_string(value("<bytes> 'x'")).has_value());
}

// A refused value comes back whole inside the error, so a caller can try it again.
TEST_F(ConvertTest, RefusedValueComesBackWhole) {
  // The value is nested so that a part lost on the way would show in the comparison. It is const,
  // so convert_to works on a copy and the original is left to compare with.
  const Value given = value("{ a: [1, 2], b: 'x' }");
  // An object has no reading as an int, so the refusal is certain and comes from the leaf step.
  Result<Value> r = convert_to(given, sql::Kind(sql::Kind::Int{}));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().get_if<err::ConvertTo>()->from.get<Value>(), given);
}

}  // namespace engine_eval_convert_test
}  // namespace tolvane::eval
