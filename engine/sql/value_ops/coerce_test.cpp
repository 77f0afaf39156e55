/*
 * Checks strict coercion by parsing query text, computing it and comparing the outcome with an
 * expected text. The fixture parses through syn::parse_query and computes through the eval of its
 * base class; shown_result then folds success and failure into one string, so a table row can
 * state either. ByKind drives coerce_to through cast syntax, while the later tests call the
 * fixed-target functions, matches_geometry_names and coerce_to_array_type directly. Expected texts
 * include the display form, so a change in how values are displayed breaks these tests too.
 */
#include "engine/sql/value_ops/coerce.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "engine/eval/compute.h"
#include "engine/sql/ast/cast.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/error_payloads.h"
#include "engine/syn/frame/entries.h"
#include "testing/compute_fixture.h"

namespace tolvane::sql {
namespace engine_sql_value_ops_coerce_test {

// One row: the query text, and either the displayed result or the error's name, a colon and its
// message.
struct Case {
  const char* text;
  const char* expected;
};

// The error name is put before the message because a message alone would not tell a CoerceTo from
// a LengthInvalid.
std::string shown_result(const Result<Value>& r) {
  if (!r) return std::string(r.error().name()) + ": " + r.error().to_string();
  return display(*r);
}

class CoerceTest : public test::ComputeTest {
 protected:
  // The computed value of one expression.
  Value value(const std::string& text) {
    // The text must parse to a bare value expression as its first statement, since std::get<Value>
    // throws for any other kind of statement.
    auto q = syn::parse_query(text);
    EXPECT_TRUE(q.has_value()) << text;
    return eval(std::get<Value>(q->value.statements.at(0))).value();
  }
  // "<kind> expression" read as a cast; the expression is computed and coerced to the kind.
  std::string coerce(const std::string& text) {
    auto q = syn::parse_query(text);
    if (!q) return "parse error: " + q.error().to_string();
    // The outer cast is taken apart and never computed: its kind and its inner expression are used
    // separately, so the coercion rules are tested and not those of a cast. Casts further in are
    // computed as usual, which is how <int> <float> 'nan' gets a NaN to refuse.
    const auto& cast = *std::get<Box<Cast>>(std::get<Value>(q->value.statements.at(0)).variant());
    Result<Value> inner = eval(cast.value);
    // An error from computing the inner expression is shown in the same form, so a row whose input
    // fails does not pass for a coercion result.
    if (!inner) return shown_result(inner);
    return shown_result(coerce_to(std::move(*inner), cast.kind));
  }
};

TEST_F(CoerceTest, ByKind) {
  // Some rows pin an order of steps. set<int, 2> takes [1, 1, 2] because duplicates go before the
  // length is measured, and array<int, 2> refuses [1, 'a', 3] for its element 'a' although three
  // items are too many as well. Others pin the edges of int: the float 1e300 saturates to
  // 9223372036854775807, while the decimal 9223372036854775808, one above that bound, is refused.
  const Case cases[] = {
      {"<any> NONE", "NONE"},
      {"<null> NULL", "NULL"},
      {"<null> NONE", "CoerceTo: Expected a null but found NONE"},
      {"<bool> true", "true"},
      {"<bool> 'true'", "CoerceTo: Expected a bool but found 'true'"},
      {"<bool> 1", "CoerceTo: Expected a bool but found 1"},
      {"<bytes> <bytes> 'a'", "encoding::base64::decode(\"YQ\")"},
      {"<bytes> 'a'", "CoerceTo: Expected a bytes but found 'a'"},
      // int
      {"<int> 3", "3"},
      {"<int> 3.0", "3"},
      {"<int> -0.0", "0"},
      {"<int> 3.5", "CoerceTo: Expected a int but found 3.5f"},
      {"<int> 1e300", "9223372036854775807"},
      {"<int> -1e300", "-9223372036854775808"},
      {"<int> math::inf", "CoerceTo: Expected a int but found inf"},
      {"<int> -math::inf", "CoerceTo: Expected a int but found -inf"},
      {"<int> <float> 'nan'", "CoerceTo: Expected a int but found NaN"},
      {"<int> 2.00dec", "2"},
      {"<int> 2.5dec", "CoerceTo: Expected a int but found 2.5dec"},
      {"<int> 9223372036854775808dec", "CoerceTo: Expected a int but found 9223372036854775808dec"},
      {"<int> '5'", "CoerceTo: Expected a int but found '5'"},
      // float, decimal, number
      {"<float> 2", "2f"},
      {"<float> 1.25dec", "1.25f"},
      {"<float> 79228162514264337593543950335dec", "79228162514264340000000000000f"},
      {"<float> '2'", "CoerceTo: Expected a float but found '2'"},
      {"<decimal> 7", "7dec"},
      {"<decimal> 0.5", "0.5dec"},
      {"<decimal> <float> 'nan'", "CoerceTo: Expected a decimal but found NaN"},
      {"<decimal> 1e30", "CoerceTo: Expected a decimal but found 1000000000000000000000000000000f"},
      {"<number> 1.5dec", "1.5dec"},
      {"<number> '1'", "CoerceTo: Expected a number but found '1'"},
      // the kinds that never read text
      {"<datetime> d'2024-01-02T03:04:05Z'", "'2024-01-02T03:04:05Z'"},
      {"<datetime> s'2024-01-02T03:04:05Z'", "CoerceTo: Expected a datetime but found s'2024-01-02T03:04:05Z'"},
      {"<duration> 1h", "1h"},
      {"<duration> '1h'", "CoerceTo: Expected a duration but found '1h'"},
      {"<uuid> s'e2b1ad24-4bd6-4bd6-9fd4-c1a48d3a4a11'",
       "CoerceTo: Expected a uuid but found s'e2b1ad24-4bd6-4bd6-9fd4-c1a48d3a4a11'"},
      {"<record> person:one", "person:one"},
      {"<record> s'person:one'", "CoerceTo: Expected a record but found s'person:one'"},
      {"<object> {}", "{  }"},
      {"<object> []", "CoerceTo: Expected a object but found []"},
      // string
      {"<string> 'a'", "'a'"},
      {"<string> 42", "CoerceTo: Expected a string but found 42"},
      {"<string> u'E2B1AD24-4BD6-4BD6-9FD4-C1A48D3A4A11'", "s'e2b1ad24-4bd6-4bd6-9fd4-c1a48d3a4a11'"},
      {"<string> d'2024-01-02T03:04:03.120Z'", "s'2024-01-02T03:04:03.120Z'"},
      {"<string> d'2024-01-02T03:04:03.000Z'", "s'2024-01-02T03:04:03Z'"},
      {"<string> d'2024-01-02T03:04:03.000120Z'", "s'2024-01-02T03:04:03.000120Z'"},
      // record and geometry lists
      {"<record<user>> person:one", "CoerceTo: Expected a record<user> but found person:one"},
      {"<record<person | user>> person:one", "person:one"},
      {"<record<user>> User:one", "CoerceTo: Expected a record<user> but found User:one"},
      {"<geometry<feature>> (1, 2)", "(1, 2)"},
      {"<point> (1, 2)", "(1, 2)"},
      {"<point> { type: 'MultiPoint', coordinates: [[1, 2]] }",
       "CoerceTo: Expected a point but found { type: 'MultiPoint', coordinates: [[1, 2]] }"},
      {"<geometry<point | polygon>> { type: 'Polygon', coordinates: [[[0, 0], [1, 0], [1, 1], [0, 0]]] }",
       "{ type: 'Polygon', coordinates: [[[0, 0], [1, 0], [1, 1], [0, 0]]] }"},
      {"<geometry<line>> (1, 2)", "CoerceTo: Expected a geometry<line> but found (1, 2)"},
      {"<geometry> [1, 2]", "CoerceTo: Expected a geometry but found [1, 2]"},
      // option and either
      {"<option<int>> NONE", "NONE"},
      {"<option<int>> 2.0", "2"},
      {"<option<int>> NULL", "CoerceTo: Expected a option<int> but found NULL"},
      {"<int | string> true", "CoerceTo: Expected a int | string but found true"},
      {"<int | string> 1.5", "CoerceTo: Expected a int | string but found 1.5f"},
      {"<int | string> 'a'", "'a'"},
      {"<array<int> | array<string>> ['a', 'b']", "['a', 'b']"},
      {"<array<int> | string> [1, 'a']", "CoerceTo: Expected a array<int> | string but found [1, 'a']"},
      // set and array
      {"<set<int>> [1, 1, 2]", "[1, 2]"},
      {"<set<int, 2>> [1, 1, 2]", "[1, 2]"},
      {"<set<int>> [1, 1.0, 1.5]", "CoerceTo: Expected a set<int> but found 1.5f"},
      {"<set<int, 1>> [1, 2]", "LengthInvalid: Expected a set<int, 1> but the array had 2 items"},
      {"<array<int, 2>> [1, 2, 3]", "LengthInvalid: Expected a array<int, 2> but the array had 3 items"},
      {"<array<int, 2>> [1, 2]", "[1, 2]"},
      {"<array<int, 2>> [1, 'a', 3]", "CoerceTo: Expected a array<int, 2> but found 'a'"},
      {"<array<int>> [1, 'a']", "CoerceTo: Expected a array<int> but found 'a'"},
      {"<array> 'a'", "CoerceTo: Expected a array but found 'a'"},
      {"<set<string>> 'a'", "CoerceTo: Expected a set<string> but found 'a'"},
      {"<array<option<int>>> [NONE, 1.0]", "[NONE, 1]"},
  };
  // The row's text is streamed into the message because all rows share this one assertion.
  for (const Case& c : cases) EXPECT_EQ(coerce(c.text), c.expected) << c.text;
}

TEST_F(CoerceTest, RefusedValueComesBackUntouched) {
  // given is const, so the call below works on a copy and the original stays available to compare
  // with the refused value.
  const Value given = value("{ a: [1, 2], b: 'x' }");
  Result<Value> r = coerce_to(given, Kind(Kind::Int{}));
  ASSERT_FALSE(r.has_value());
  const auto* c = r.error().get_if<err::CoerceTo>();
  // ASSERT stops the test here, since the next lines read through c.
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->from.get<Value>(), given);
  EXPECT_EQ(c->into, "int");
}

TEST_F(CoerceTest, FixedTargets) {
  // Takes a Result of differing types. A string comes back raw, so coerce_to_string is compared
  // without the quotes that display would add; numbers go through fmt, which is why the float 3
  // shows as "3" and not "3f".
  const auto shown_of = [](auto r) -> std::string {
    if (!r) return std::string(r.error().name()) + ": " + r.error().to_string();
    if constexpr (std::is_same_v<std::decay_t<decltype(*r)>, std::string>) {
      return *r;
    } else {
      return fmt::format("{}", *r);
    }
  };
  constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();
  // The number's form decides what a negative gives: the integer -1 is reread as unsigned, 2^64 -
  // 1, the float -3.0 saturates to 0, and the decimal -3 is refused because it does not fit.
  EXPECT_EQ(shown_of(coerce_to_u64(value("-1"))), std::to_string(kU64Max));
  EXPECT_EQ(shown_of(coerce_to_u64(value("-3.0"))), "0");
  EXPECT_EQ(shown_of(coerce_to_u64(value("1e30"))), std::to_string(kU64Max));
  EXPECT_EQ(shown_of(coerce_to_u64(value("-3dec"))), "CoerceTo: Expected a u64 but found -3dec");
  EXPECT_EQ(shown_of(coerce_to_u64(value("3.5"))), "CoerceTo: Expected a u64 but found 3.5f");
  EXPECT_EQ(shown_of(coerce_to_u64(value("'3'"))), "CoerceTo: Expected a u64 but found '3'");
  EXPECT_EQ(shown_of(coerce_to_i64(value("-3.0"))), "-3");
  // 18446744073709551615 is 2^64 - 1, which would fit u64 but lies above the i64 maximum, and a
  // decimal does not saturate.
  EXPECT_EQ(shown_of(coerce_to_i64(value("18446744073709551615dec"))),
            "CoerceTo: Expected a i64 but found 18446744073709551615dec");
  EXPECT_EQ(shown_of(coerce_to_i64(value("true"))), "CoerceTo: Expected a i64 but found true");
  EXPECT_EQ(shown_of(coerce_to_f64(value("3dec"))), "3");
  EXPECT_EQ(shown_of(coerce_to_f64(value("NULL"))), "CoerceTo: Expected a f64 but found NULL");
  // Half a second is written with three digits, .500, in the text form.
  EXPECT_EQ(shown_of(coerce_to_string(value("d'2024-01-02T03:04:05.5Z'"))), "2024-01-02T03:04:05.500Z");
  EXPECT_EQ(shown_of(coerce_to_string(value("1"))), "CoerceTo: Expected a string but found 1");

  EXPECT_EQ(coerce_to_record(value("person:one"))->tb, "person");
  EXPECT_EQ(coerce_to_record(value("'x'")).error().to_string(), "Expected a record but found 'x'");
  EXPECT_TRUE(coerce_to_geometry(value("(1, 2)")).has_value());
  EXPECT_EQ(coerce_to_geometry(value("1")).error().to_string(), "Expected a geometry but found 1");

  EXPECT_EQ(coerce_to_regex(value("'a+b'"))->pattern(), "a+b");
  EXPECT_EQ(coerce_to_regex(value("/x*/"))->pattern(), "x*");
  // The unclosed group makes the pattern fail to compile, so the error is InvalidRegex and not a
  // CoerceTo: the string was an acceptable type, its content was not.
  Result<Regex> broken = coerce_to_regex(value("'a('"));
  ASSERT_FALSE(broken.has_value());
  EXPECT_TRUE(broken.error().is<err::InvalidRegex>()) << broken.error().debug();
  EXPECT_EQ(coerce_to_regex(value("1")).error().to_string(), "Expected a regex but found 1");
}

TEST_F(CoerceTest, GeometryNames) {
  const Value point = value("(1, 2)");
  // other fails on both names: "Point" differs in case from "point", and "line" is another type.
  const std::vector<std::string> feature = {"feature"}, own = {"point"}, other = {"Point", "line"};
  EXPECT_TRUE(matches_geometry_names(point, feature));
  EXPECT_TRUE(matches_geometry_names(point, own));
  EXPECT_FALSE(matches_geometry_names(point, other));
  // [1, 2] looks like a coordinate pair but is an array, so even "feature" does not match it.
  EXPECT_FALSE(matches_geometry_names(value("[1, 2]"), feature));
  // With no names there is nothing to match. The reading of an empty list as any geometry belongs
  // to the geometry kind in coerce_to, not to this function.
  EXPECT_FALSE(matches_geometry_names(point, {}));
}

TEST_F(CoerceTest, ArrayType) {
  const Kind integer = Kind(Kind::Int{});
  // The float 2.0 is whole and comes back as the integer 2, which shows that elements are replaced
  // and not just checked.
  EXPECT_EQ(shown_result(coerce_to_array_type(value("[1, 2.0]"), integer)), "[1, 2]");
  EXPECT_EQ(shown_result(coerce_to_array_type(value("[1, 'a']"), integer)),
            "CoerceTo: Expected a array<int> but found 'a'");
  // A value that is no array is refused as plain "array", without the element kind.
  EXPECT_EQ(shown_result(coerce_to_array_type(value("1"), integer)), "CoerceTo: Expected a array but found 1");
}

}  // namespace engine_sql_value_ops_coerce_test
}  // namespace tolvane::sql
