/*
 * Checks the built-ins through the evaluator, so that parsing, argument evaluation, dispatch and
 * display are all exercised together. Most tests are tables of query text and expected text: eval
 * parses and computes the query in a frame made from the fixture's context, options and
 * transaction, and shown turns the value or the error into one string. Names that the parser would
 * not read are called through a function node built by hand. Tests that need rights, limits or a
 * deadline change opt_ or ctx_ before they evaluate, and GoogleTest gives each test its own
 * fixture object.
 */
#include "engine/dbs/frame.h"
#include "engine/eval/compute.h"
#include "engine/eval/current_doc.h"
#include "engine/fnc/dispatch.h"
#include "engine/iam/signin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/sql/ast/function.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/text/display.h"
#include "engine/syn/expr/builtin_name.h"
#include "engine/syn/frame/entries.h"
#include "testing/iteration_fixture.h"

namespace tolvane::fnc {
namespace engine_fnc_dispatch_test {

using sql::Value;

// An integer argument for the calls built by hand, which have no query text to take it from.
Value num(std::int64_t n) { return Value(sql::Number{n}); }

// Offers two ways into the evaluator, from text and from a function node. Both end in shown, so
// values and errors are compared in the same way.
class BuiltinTest : public test::IterationTest {
 protected:
  // The text of a query made of one expression, computed: its display, or the error's name and text.
  std::string eval(const std::string& text) {
    auto q = syn::parse_query(text);
    // Turned into text rather than a crash, so a row with a typing mistake fails on its own with a
    // readable message and the rows after it still run.
    if (!q) return "parse error: " + q.error().to_string();
    const auto& statements = q->value.statements;
    // The count is tested first, because statements[0] would be out of bounds for an empty query.
    // Anything but a single plain expression is refused with a text that no row expects.
    if (statements.size() != 1 || !std::holds_alternative<Value>(statements[0])) return "not one expression";
    // The frame is built anew for each call, so a test that assigns opt_ or changes ctx_ affects
    // the evaluations after that point. The temporary frame lives until the result has been turned
    // into text.
    return shown(eval::compute(std::get<Value>(statements[0]), dbs::Frame(ctx_, opt_, *txn_)));
  }
  // A call built by hand, for names the parser does not read.
  std::string call(sql::Function f) { return shown(eval::compute(Value(std::move(f)), dbs::Frame(ctx_, opt_, *txn_))); }
  // An error begins with its name and a colon, which lets a row tell an InvalidArguments from a
  // ConvertTo even where the messages are alike.
  static std::string shown(const Result<Value>& r) {
    if (!r) return std::string(r.error().name()) + ": " + r.error().to_string();
    // The display form carries the kind: 3 is an integer, 3f a float, 3dec a decimal and '3' a
    // string. Comparing text therefore checks the kind as well as the value.
    return sql::display(*r);
  }
};

// One row: the query to compute and the exact text that shown must give for it.
struct Case {
  const char* text;
  const char* expected;
};

// An array counts its truthy elements, and any other value counts as 1 or 0 by its own truth. In
// the long row just 1 and true count, since the strings 'false' and 'FALSE' are falsy in any case
// while 'no' is truthy. A datetime is falsy exactly at the epoch: one second later it counts. With
// no argument at all the answer is 1.
TEST_F(BuiltinTest, Count) {
  const Case cases[] = {
      {"count()", "1"},
      {"count(NONE)", "0"},
      {"count([])", "0"},
      {"count([1, 0, 'false', 'FALSE', '', [], {}, NONE, true])", "2"},
      {"count('no')", "1"},
      {"count(0.0)", "0"},
      {"count(d'1970-01-01T00:00:00Z')", "0"},
      {"count(d'1970-01-01T00:00:01Z')", "1"},
      {"count(1, 2)", "InvalidArguments: Incorrect arguments for function count(). Expected 0 or 1 arguments."},
  };
  // EXPECT lets the loop go on after a failing row, and the streamed query text says which row it
  // was.
  for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.expected) << c.text;
}

// first and last of an empty array give NONE, not an error. distinct keeps the first of equal
// elements, and 1 equals 1.0, so [1, 1.0, 'a', 'a'] keeps the integer. flatten opens one level:
// [[1, [2]], 3] becomes [1, [2], 3]. group opens one level and then removes repeats: [1, [2, 1],
// [[3]]] opens to 1, 2, 1, [3] and ends as [1, 2, [3]].
TEST_F(BuiltinTest, ArrayAggregates) {
  // The error rows separate the two ways a call can be wrong: a wrong type names the argument and
  // shows the value, while a wrong count tells just how many were expected.
  const Case cases[] = {
      {"array::first([1, 2, 3])", "1"},
      {"array::first([])", "NONE"},
      {"array::last([1, 2, 3])", "3"},
      {"array::last([])", "NONE"},
      {"array::distinct([1, 2, 1, 3, 2])", "[1, 2, 3]"},
      {"array::distinct([1, 1.0, 'a', 'a'])", "[1, 'a']"},
      {"array::distinct([])", "[]"},
      {"array::flatten([[1, [2]], 3])", "[1, [2], 3]"},
      {"array::group([1, [2, 1], [[3]]])", "[1, 2, [3]]"},
      {"array::first('abc')",
       "InvalidArguments: Incorrect arguments for function array::first(). Argument 1 was the wrong type. "
       "Expected a array but found 'abc'"},
      {"array::distinct(NONE)",
       "InvalidArguments: Incorrect arguments for function array::distinct(). Argument 1 was the wrong type. "
       "Expected a array but found NONE"},
      {"array::group([1], [2])",
       "InvalidArguments: Incorrect arguments for function array::group(). Expected 1 argument."},
      {"array::last()", "InvalidArguments: Incorrect arguments for function array::last(). Expected 1 argument."},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.expected) << c.text;
}

// The empty array has a different answer in each function: sum gives 0, mean and spread give NaN,
// max and median give NONE. When 1 and 1.0 compete, max gives the float and min the integer. A
// percentile outside 0 to 100 gives NaN. A mode with a tie gives the greater value: 2 and 3 both
// occur twice in [1, 2, 2, 3, 3], so 3 wins.
TEST_F(BuiltinTest, MathAggregates) {
  // percentile interpolates: for 50 over [1, 2, 3, 4] the position is 0.5 * 3 = 1.5, halfway
  // between 2 and 3, so 2.5. nearestrank picks an element instead, 30 out of [10, 20, 30, 40].
  // Over [1, 2, 3, 4, 5] the quartiles are 2 and 4, giving interquartile 2, midhinge 3 and trimean
  // (2 + 2 * 3 + 4) / 4 = 3. variance divides by n - 1: the squares for [1, 2, 3, 4] add up to 5,
  // and 5 / 3 is 1.666. For the eight numbers of the stddev row, it is the root of 32 / 7.
  const Case cases[] = {
      // Sums keep the kind; an Int sum past the 64-bit range is an error, never a wrapped number.
      {"math::sum([])", "0"},
      {"math::sum([1, 2, 3])", "6"},
      {"math::sum([1, 2.5])", "3.5f"},
      {"math::sum([1, 2.5dec])", "3.5dec"},
      {"math::sum([9223372036854775807, 1])", "TryAdd: Cannot perform addition with '9223372036854775807' and '1'"},
      {"math::mean([1, 2, 3, 4])", "2.5f"},
      {"math::mean([])", "NaN"},
      {"math::max([1, 1.0])", "1f"},
      {"math::max([3, 9, 2])", "9"},
      {"math::max([])", "NONE"},
      {"math::min([1, 1.0])", "1"},
      {"math::min([])", "NONE"},
      {"math::spread([2, 7, 4])", "5"},
      {"math::spread([4])", "0"},
      {"math::spread([])", "NaN"},
      {"math::median([3, 1, 2])", "2f"},
      {"math::median([4, 1, 3, 2])", "2.5f"},
      {"math::median([])", "NONE"},
      {"math::percentile([1, 2, 3, 4, 5], 50)", "3f"},
      {"math::percentile([1, 2, 3, 4], 50)", "2.5f"},
      {"math::percentile([1, 2, 3], 101)", "NaN"},
      {"math::percentile([1, 2, 3], -1)", "NaN"},
      {"math::percentile([], 50)", "NaN"},
      {"math::nearestrank([10, 20, 30, 40], 50)", "30"},
      {"math::nearestrank([10, 20, 30, 40], 100)", "40"},
      {"math::nearestrank([1.5, 2], 0)", "1.5f"},
      {"math::nearestrank([], 50)", "NaN"},
      {"math::interquartile([1, 2, 3, 4, 5])", "2f"},
      {"math::interquartile([])", "NaN"},
      {"math::midhinge([1, 2, 3, 4, 5])", "3f"},
      {"math::trimean([1, 2, 3, 4, 5])", "3f"},
      {"math::trimean([])", "NaN"},
      {"math::mode([1, 2, 2, 3, 3])", "3"},
      {"math::mode([1.0, 1, 2])", "1f"},
      {"math::mode([3, 1, 3, 1])", "3"},
      {"math::mode([])", "NaN"},
      {"math::variance([1, 2, 3, 4])", "1.6666666666666667f"},
      {"math::variance([5])", "0f"},
      {"math::variance([])", "NaN"},
      {"math::stddev([5])", "0f"},
      {"math::stddev([])", "NaN"},
      {"math::stddev([2, 4, 4, 4, 5, 5, 7, 9])", "2.138089935299395f"},
      // Heap order, not sorted.
      {"math::top([1, 5, 3, 9, 7], 3)", "[5, 7, 9]"},
      {"math::top([3, 1, 2], 5)", "[1, 3, 2]"},
      {"math::top([1, 2, 3], 2.0)", "[2, 3]"},
      {"math::bottom([5, 1, 4], 2)", "[4, 1]"},
      {"math::bottom([], 2)", "[]"},
  };
  // The rows for top and bottom compare the order too. The first element is the smallest one kept
  // by top and the largest one kept by bottom, so a change of the heap code can fail them with the
  // same elements chosen.
  for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.expected) << c.text;
}

// When several arguments are wrong the first one is named, as in math::percentile('x', 'y'). A bad
// element inside an array is reported as argument 1 with the element itself as the value found.
// The count of top and bottom is checked in two steps: 2.5 and '2' fail as not being an i64, while
// 0 and -1 have the right type and fail the test for greater than 0.
TEST_F(BuiltinTest, MathArgumentErrors) {
  // Put before each expected text by the loop, so the rows begin with the function's name.
  const std::string pre = "InvalidArguments: Incorrect arguments for function ";
  const Case cases[] = {
      {"math::sum('a')", "math::sum(). Argument 1 was the wrong type. Expected a array but found 'a'"},
      {"math::sum([1, 'a'])", "math::sum(). Argument 1 was the wrong type. Expected a array<number> but found 'a'"},
      {"math::mean([1, NONE])", "math::mean(). Argument 1 was the wrong type. Expected a array<number> but found NONE"},
      {"math::sum(1, 2)", "math::sum(). Expected 1 argument."},
      {"math::median()", "math::median(). Expected 1 argument."},
      {"math::percentile([1, 2])", "math::percentile(). Expected 2 arguments."},
      {"math::percentile([1, 2], '50')",
       "math::percentile(). Argument 2 was the wrong type. Expected a number but found '50'"},
      {"math::percentile('x', 'y')", "math::percentile(). Argument 1 was the wrong type. Expected a array but found 'x'"},
      {"math::top([1, 2, 3], 0)", "math::top(). The second argument must be an integer greater than 0."},
      {"math::bottom([1, 2, 3], -1)", "math::bottom(). The second argument must be an integer greater than 0."},
      {"math::top([1, 2, 3], 2.5)", "math::top(). Argument 2 was the wrong type. Expected a i64 but found 2.5f"},
      {"math::top([1, 2, 3], '2')", "math::top(). Argument 2 was the wrong type. Expected a i64 but found '2'"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.text), pre + c.expected) << c.text;
}

// Fractions compare by their size in time, not by their digits: .5 is 500 ms and .25 is 250 ms, so
// .5 is the later one even though 25 is greater than 5. It is shown as .500, three digits for
// milliseconds. An empty array gives NONE, and one element that is not a datetime refuses the
// whole call.
TEST_F(BuiltinTest, TimeAggregates) {
  const Case cases[] = {
      {"time::max([d'2020-01-01T00:00:00Z', d'2021-06-01T00:00:00Z', d'2019-01-01T00:00:00Z'])",
       "'2021-06-01T00:00:00Z'"},
      {"time::min([d'2020-01-01T00:00:00Z', d'2021-06-01T00:00:00Z', d'2019-01-01T00:00:00Z'])",
       "'2019-01-01T00:00:00Z'"},
      {"time::max([d'2020-01-01T00:00:00.5Z', d'2020-01-01T00:00:00.25Z'])", "'2020-01-01T00:00:00.500Z'"},
      {"time::max([])", "NONE"},
      {"time::min([])", "NONE"},
      {"time::max([d'2020-01-01T00:00:00Z', 'x'])",
       "InvalidArguments: Incorrect arguments for function time::max(). Argument 1 was the wrong type. "
       "Expected a array<datetime> but found 'x'"},
      {"time::min('x')",
       "InvalidArguments: Incorrect arguments for function time::min(). Argument 1 was the wrong type. "
       "Expected a array but found 'x'"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.expected) << c.text;
}

// The functions see results, not expressions: 1 + 1 is already 2 when math::sum adds 3 to it, and
// count is handed the 2 that math::max gave, which is truthy and counts as 1.
TEST_F(BuiltinTest, ArgumentsAreEvaluatedFirst) {
  EXPECT_EQ(eval("math::sum([1 + 1, 3])"), "5");
  EXPECT_EQ(eval("count(math::max([0, 2]))"), "1");
}

// A call built by hand skips the parser, so the dispatch itself has to refuse the name. Names one
// letter short or long matter most here, because a binary search lands next to them.
TEST_F(BuiltinTest, NamesThatAreNotImplementedOrUnknown) {
  EXPECT_EQ(eval("string::len('abc')"), "3");
  // A search function outside a statement that processes records finds no condition.
  EXPECT_EQ(call(sql::Function::Normal{"search::score", {num(1)}}), "NONE");
  // No built-in bears these names: exact spelling only.
  for (const char* name : {"math::sample", "Math::sum", "math::su", "math::summ", "", "sleepy"}) {
    // math::su stops at the row of math::sum and the empty name at the first row, and both must
    // still be refused. sleepy is not a waiting name, so it is refused by sync_dispatch. The
    // argument plays no part, since the name is looked up before arguments are decoded.
    EXPECT_EQ(call(sql::Function::Normal{name, {num(1)}}),
              std::string("InvalidFunction: There was a problem running the ") + name +
                  "() function. no such builtin function")
        << name;
  }
}

// Function nodes of the other two kinds must not fall into the built-in table. The custom function
// is called count on purpose: had it been routed by name alone, it would have answered 1.
TEST_F(BuiltinTest, DatabaseCallsLookUpTheirDefinitionAndScriptsAreRefused) {
  // A database function named like a built-in is still looked up among the definitions.
  EXPECT_EQ(call(sql::Function::Custom{"count", {}}), "FcNotFound: The function 'fn::count' does not exist");
  EXPECT_EQ(call(sql::Function::Script{sql::Script{"return 1;"}, {}}),
            "InvalidScript: Problem with embedded script function. Embedded functions are not enabled.");
  // The arguments are never evaluated: a failing one changes nothing.
  sql::Function failing = sql::Function::Normal{"math::max", {Value(sql::Strand{"x"})}};
  // The argument is itself a call that fails, so an InvalidScript answer shows that the refusal
  // comes before the arguments are computed.
  EXPECT_EQ(call(sql::Function::Script{sql::Script{"return 1;"}, {Value(std::move(failing))}}),
            "InvalidScript: Problem with embedded script function. Embedded functions are not enabled.");
}

// The name check stands in front of the dispatch, so a denied built-in gives FunctionNotAllowed
// instead of its result.
TEST_F(BuiltinTest, CapabilitiesAreCheckedByName) {
  cnf::Capabilities caps = cnf::capabilities_default();
  // Denies the whole set of functions on top of the default capabilities, so no row depends on
  // which names the defaults let through.
  caps.deny_funcs = std::make_shared<const cnf::Targets<cnf::FuncTarget>>(
      cnf::Targets<cnf::FuncTarget>{cnf::Targets<cnf::FuncTarget>::All{}});
  // Has to come before the first eval, because the frame made there works with the state ctx_ has
  // at that moment.
  ctx_.add_capabilities(caps);
  EXPECT_EQ(eval("count()"), "FunctionNotAllowed: Function 'count' is not allowed to be executed");
  // The text a byte string is written as is the decoder call it looks like, refused like any
  // other spelling of it.
  for (const char* text : {"encoding::base64::decode(\"AAEC\")", "encoding::base64::decode('AAEC')",
                           "encoding::base64::decode('AAEC' + '')", "[encoding::base64::decode(\"\")]"}) {
    // Quotes of either kind, a computed argument and a call nested in an array must all be refused
    // alike. The nested one makes the whole array fail with the same error, so no spelling can
    // turn into bytes without passing the check.
    EXPECT_EQ(eval(text), "FunctionNotAllowed: Function 'encoding::base64::decode' is not allowed to be executed")
        << text;
  }
}

// Where the decoder may run, its call in the text form of bytes computes to those bytes.
TEST_F(BuiltinTest, TheTextFormOfBytesComputesToThem) {
  // The expected text equals the query: bytes are displayed as the call that makes them, so
  // displayed bytes can be read back as a query.
  EXPECT_EQ(eval("encoding::base64::decode(\"AAEC\")"), "encoding::base64::decode(\"AAEC\")");  // bytes 0, 1, 2
  // Two characters carry 12 bits, enough for one whole byte, and the text is accepted without
  // padding.
  EXPECT_EQ(eval("bytes::len(encoding::base64::decode(\"/w\"))"), "1");
}

// Needs no fixture, because is_async_name depends on nothing but the name.
TEST(BuiltinRouting, WaitingNames) {
  // Has a name for each way of matching: sleep as a whole word, type::field as an exact head,
  // type::fields as a longer name with that head, and the others by their family.
  for (const char* name : {"sleep", "http::get", "search::score", "type::field", "type::fields",
                           "crypto::argon2::generate", "crypto::scrypt::compare"}) {
    EXPECT_TRUE(is_async_name(name)) << name;
  }
  // Near misses. searc is shorter than its head, type::float shares just type::f with type::field,
  // crypto::sha256 shares the crypto:: part but none of the password heads, and sleepy fails
  // because sleep is matched whole.
  for (const char* name : {"sleepy", "searc", "crypto::sha256", "type::float", "count", "math::sum"}) {
    EXPECT_FALSE(is_async_name(name)) << name;
  }
}

}  // namespace engine_fnc_dispatch_test
}  // namespace tolvane::fnc

namespace tolvane::fnc {
namespace engine_fnc_dispatch_test {

TEST_F(BuiltinTest, TypeCasts) {
  // type::thing with one argument needs a whole record, so 'room' alone is refused. With two, the
  // second becomes the key and keeps its kind: 1 gives room:1, while the string '1' gives
  // room:⟨1⟩, a different record. A record as second argument lends just its key, so cam_a:b gives
  // room:b. A failed cast answers ConvertTo, and a wrong number of arguments answers
  // InvalidArguments.
  const Case cases[] = {
      {"type::bool('true')", "true"},
      {"type::bool(true)", "true"},
      {"type::bool('TRUE')", "ConvertTo: Expected a bool but cannot convert 'TRUE' into a bool"},
      {"type::bool(1)", "ConvertTo: Expected a bool but cannot convert 1 into a bool"},
      {"type::int(3.0)", "3"},
      {"type::int(3.5)", "ConvertTo: Expected a int but cannot convert 3.5f into a int"},
      {"type::int('+7')", "7"},
      {"type::int(' 7')", "ConvertTo: Expected a int but cannot convert ' 7' into a int"},
      {"type::int('7.0')", "ConvertTo: Expected a int but cannot convert '7.0' into a int"},
      {"type::int(1e300)", "9223372036854775807"},
      {"type::int('abc')", "ConvertTo: Expected a int but cannot convert 'abc' into a int"},
      {"type::float('1e3')", "1000f"},
      {"type::float('NaN')", "NaN"},
      {"type::float('abc')", "ConvertTo: Expected a float but cannot convert 'abc' into a float"},
      {"type::decimal('1.50')", "1.50dec"},
      {"type::decimal(2)", "2dec"},
      {"type::decimal(math::inf)", "ConvertTo: Expected a decimal but cannot convert inf into a decimal"},
      {"type::number('12')", "12"},
      {"type::number('12.5')", "12.5f"},
      {"type::number(true)", "ConvertTo: Expected a number but cannot convert true into a number"},
      {"type::string(NONE)", "ConvertTo: Expected a string but cannot convert NONE into a string"},
      {"type::string(1.5)", "'1.5f'"},
      {"type::string(10)", "'10'"},
      {"type::datetime('2024-01-01T00:00:00Z')", "'2024-01-01T00:00:00Z'"},
      {"type::datetime('2024-13-01')", "ConvertTo: Expected a datetime but cannot convert '2024-13-01' into a datetime"},
      {"type::duration('2h')", "2h"},
      {"type::duration('2 hours')", "ConvertTo: Expected a duration but cannot convert '2 hours' into a duration"},
      {"type::point([1, 2])", "(1, 2)"},
      {"type::point([1, 2, 3])", "ConvertTo: Expected a point but cannot convert [1, 2, 3] into a point"},
      {"type::point([1, '2'])", "ConvertTo: Expected a point but cannot convert [1, '2'] into a point"},
      {"type::table(room:r1)", "room"},
      {"type::table('room')", "room"},
      {"type::table(NONE)", "NONE"},
      {"type::thing(s'room:r1')", "room:r1"},
      {"type::thing(room:r1)", "room:r1"},
      {"type::thing('room')", "ConvertTo: Expected a record but cannot convert 'room' into a record"},
      {"type::thing('')", "ConvertTo: Expected a record but cannot convert '' into a record"},
      {"type::thing(42)", "ConvertTo: Expected a record but cannot convert 42 into a record"},
      {"type::thing('room', 1)", "room:1"},
      {"type::thing('room', '1')", "room:⟨1⟩"},
      {"type::thing('room', 1.5)", "room:⟨1.5⟩"},
      {"type::thing('room', NONE)", "room:NONE"},
      {"type::thing('room', [1, 2])", "room:[1, 2]"},
      {"type::thing('room', { a: 1 })", "room:{ a: 1 }"},
      {"type::thing('room', cam_a:b)", "room:b"},
      {"type::int()", "InvalidArguments: Incorrect arguments for function type::int(). Expected 1 argument."},
      {"type::thing()", "InvalidArguments: Incorrect arguments for function type::thing(). Expected 1 or 2 arguments."},
      {"type::thing('a', 1, 2)",
       "InvalidArguments: Incorrect arguments for function type::thing(). Expected 1 or 2 arguments."},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.expected) << c.text;
}

// These ask for the kind a value has now, not for what it could be converted to: '1' is not a
// number, 1.0 is a float and not an int, and s'person:1' is a string and not a record. NONE and
// NULL are told apart. For geometries the container decides, so a collection holding one point is
// no point, and a MultiPolygon holding one polygon is no polygon.
TEST_F(BuiltinTest, TypeTests) {
  // The optional table name of type::is::record is compared exactly, so a capital letter or a
  // trailing space makes it false. A table argument that is not a string fails with CoerceTo, not
  // with InvalidArguments as a wrong first argument does elsewhere.
  const Case cases[] = {
      {"type::is::number(1)", "true"},
      {"type::is::number(1.5)", "true"},
      {"type::is::number(1dec)", "true"},
      {"type::is::number('1')", "false"},
      {"type::is::none(NULL)", "false"},
      {"type::is::none(NONE)", "true"},
      {"type::is::null(NONE)", "false"},
      {"type::is::null(NULL)", "true"},
      {"type::is::string(room:r1)", "false"},
      {"type::is::string(d'2024-01-01T00:00:00Z')", "false"},
      {"type::is::string(u'e2b1ad24-4bd6-4bd6-9fd4-c1a48d3a4a11')", "false"},
      {"type::is::string('a')", "true"},
      {"type::is::array([])", "true"},
      {"type::is::bool(false)", "true"},
      {"type::is::bytes(<bytes> 'a')", "true"},
      {"type::is::datetime(d'2024-01-01T00:00:00Z')", "true"},
      {"type::is::duration(1s)", "true"},
      {"type::is::geometry((1, 2))", "true"},
      {"type::is::object({})", "true"},
      {"type::is::uuid(u'e2b1ad24-4bd6-4bd6-9fd4-c1a48d3a4a11')", "true"},
      {"type::is::int(1.0)", "false"},
      {"type::is::int(1)", "true"},
      {"type::is::float(1)", "false"},
      {"type::is::float(1.0)", "true"},
      {"type::is::decimal(1)", "false"},
      {"type::is::decimal(1dec)", "true"},
      {"type::is::point((1, 2))", "true"},
      {"type::is::point({ type: 'GeometryCollection', geometries: [{ type: 'Point', coordinates: [1, 2] }] })",
       "false"},
      {"type::is::collection({ type: 'GeometryCollection', geometries: [{ type: 'Point', coordinates: [1, 2] }] })",
       "true"},
      {"type::is::polygon({ type: 'MultiPolygon', coordinates: [[[[0, 0], [1, 0], [1, 1], [0, 0]]]] })", "false"},
      {"type::is::multipolygon({ type: 'MultiPolygon', coordinates: [[[[0, 0], [1, 0], [1, 1], [0, 0]]]] })",
       "true"},
      {"type::is::line({ type: 'LineString', coordinates: [[0, 0], [1, 1]] })", "true"},
      {"type::is::multipoint({ type: 'MultiPoint', coordinates: [[0, 0]] })", "true"},
      {"type::is::multiline({ type: 'MultiLineString', coordinates: [[[0, 0], [1, 1]]] })", "true"},
      {"type::is::record(s'person:1')", "false"},
      {"type::is::record(person:1)", "true"},
      {"type::is::record(person:1, 'person')", "true"},
      {"type::is::record(person:1, 'Person')", "false"},
      {"type::is::record(person:1, 'person ')", "false"},
      {"type::is::record(NONE)", "false"},
      {"type::is::int(NONE)", "false"},
      {"type::is::record(person:1, 1)", "CoerceTo: Expected a string but found 1"},
      {"type::is::record(person:1, 'a', 'b')",
       "InvalidArguments: Incorrect arguments for function type::is::record(). Expected 1 or 2 arguments."},
      {"type::is::array()", "InvalidArguments: Incorrect arguments for function type::is::array(). Expected 1 argument."},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.expected) << c.text;
}

// meta::tb and meta::table share one function, and the error row shows that the name as called is
// the one reported. array::append puts its argument in as a single element, so appending [3] nests
// it. The random UUID is tested by its kind alone, since its value differs on each run.
TEST_F(BuiltinTest, ComputedByTheDispatch) {
  const Case cases[] = {
      {"meta::table(room:r1)", "'room'"},
      {"meta::tb(room:r1)", "'room'"},
      {"meta::tb(s'room:r1')",
       "InvalidArguments: Incorrect arguments for function meta::tb(). Argument 1 was the wrong type. Expected a "
       "record but found s'room:r1'"},
      {"object::len({})", "0"},
      {"object::len({ a: 1, b: 2 })", "2"},
      {"object::len([])",
       "InvalidArguments: Incorrect arguments for function object::len(). Argument 1 was the wrong type. Expected a "
       "object but found []"},
      {"bytes::len(<bytes> '')", "0"},
      {"bytes::len(<bytes> 'abc')", "3"},
      {"array::append([1, 2], [3])", "[1, 2, [3]]"},
      {"array::append([1, 2])",
       "InvalidArguments: Incorrect arguments for function array::append(). Expected 2 arguments."},
      {"time::now(1)", "InvalidArguments: Incorrect arguments for function time::now(). Expected no arguments."},
      {"rand::uuid(1)", "InvalidArguments: Incorrect arguments for function rand::uuid(). Expected no arguments."},
      {"type::is::uuid(rand::uuid::v4())", "true"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.expected) << c.text;
}

// Checks values that change from run to run by their structure and by bounds in time, instead of
// by a fixed text.
TEST_F(BuiltinTest, NewUuidsAndTheTime) {
  // Read before anything is computed and cut down to whole milliseconds. Times made later, cut
  // down in the same way, therefore cannot be smaller, even within the same millisecond.
  const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  // Gives the value itself, not its text, so that the bytes can be inspected. A parse or compute
  // error throws from value() and so fails the test.
  const auto computed = [&](const char* text) {
    return eval::compute(std::get<Value>(syn::parse_query(text).value().value.statements.at(0)),
                         dbs::Frame(ctx_, opt_, *txn_))
        .value();
  };
  Value a = computed("rand::uuid()");
  Value b = computed("rand::uuid::v7()");
  // References into a and b, which is why both results are kept in named variables.
  const auto& ua = std::get<sql::Uuid>(a.variant());
  const auto& ub = std::get<sql::Uuid>(b.variant());
  // Both names run the same generator, and two calls, even within one millisecond, must still
  // differ.
  EXPECT_NE(ua, ub);
  for (const sql::Uuid* u : {&ua, &ub}) {
    // The version of a UUID is the upper half of byte 6. rand::uuid without a version must
    // therefore make the same version 7 as rand::uuid::v7.
    EXPECT_EQ(u->bytes[6] >> 4, 7);
    std::int64_t ms = 0;
    // A version 7 UUID begins with the Unix time in milliseconds as 48 bits, highest byte first.
    // Each step shifts the sum by one byte and adds the next: the bytes 1 and 2 would give 1 * 256
    // + 2 = 258.
    for (int i = 0; i < 6; ++i) ms = (ms << 8) | u->bytes[i];
    EXPECT_GE(ms, before);
    // A minute of slack covers a slow machine and still catches a value in the wrong unit or byte
    // order.
    EXPECT_LE(ms, before + 60'000);
  }
  Value v4 = computed("rand::uuid::v4()");
  EXPECT_EQ(std::get<sql::Uuid>(v4.variant()).bytes[6] >> 4, 4);

  Value now = computed("time::now()");
  const auto& dt = std::get<sql::Datetime>(now.variant());
  // Seconds and nanoseconds are brought to milliseconds like the reading above: 5 s and 250000000
  // ns make 5250. The division drops the rest, as the cast did for before.
  EXPECT_GE(dt.secs * 1000 + dt.nanos / 1'000'000, before);
  // The fraction must stay below a full second, so that each moment has one form and comparisons
  // by seconds and then nanoseconds hold.
  EXPECT_LT(dt.nanos, 1'000'000'000u);
}

// Covers one or more names from each group of async_dispatch, with the arguments decoded before
// anything else happens.
TEST_F(BuiltinTest, WaitingBuiltins) {
  // sleep() is the owner's, as the SLEEP statement is.
  opt_ = dbs::Options(opt_).with_auth(std::make_shared<const iam::Auth>(iam::auth_for_root(iam::Role::Owner)));
  // The http rows show the order of the checks: with a right shape the answer is HttpDisabled and
  // no request goes out, while http::head() and a fourth argument to http::put are reported as
  // argument errors first. type::fields refuses the whole list for one element that is not a
  // string, and shows that element. The sleep of 1 ms keeps the run short.
  const Case cases[] = {
      {"sleep(1ms)", "NONE"},
      {"sleep()", "InvalidArguments: Incorrect arguments for function sleep(). Expected 1 argument."},
      {"sleep('1s')",
       "InvalidArguments: Incorrect arguments for function sleep(). Argument 1 was the wrong type. Expected a "
       "duration but found '1s'"},
      {"http::get('http://cam_a.local/')", "HttpDisabled: Remote HTTP request functions are not enabled"},
      {"http::post('x', { a: 1 }, {})", "HttpDisabled: Remote HTTP request functions are not enabled"},
      {"http::head()", "InvalidArguments: Incorrect arguments for function http::head(). Expected 1 or 2 arguments."},
      {"http::put('a', 1, 2, 3)",
       "InvalidArguments: Incorrect arguments for function http::put(). Expected 1, 2, or 3 arguments."},
      {"crypto::bcrypt::compare('a')",
       "InvalidArguments: Incorrect arguments for function crypto::bcrypt::compare(). Expected 2 arguments."},
      {"crypto::scrypt::generate(1)",
       "InvalidArguments: Incorrect arguments for function crypto::scrypt::generate(). Argument 1 was the wrong "
       "type. Expected a string but found 1"},
      {"type::fields(['a', 1])",
       "InvalidArguments: Incorrect arguments for function type::fields(). Argument 1 was the wrong type. Expected a "
       "array<string> but found 1"},
      {"search::highlight(1, 2)",
       "InvalidArguments: Incorrect arguments for function search::highlight(). Expected 3 arguments."},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.expected) << c.text;
  // Names routed to the waiting dispatch by their first bytes but borne by no built-in.
  for (const char* name : {"search::nothing", "http::options", "type::fieldz", "crypto::argon2::check"}) {
    // The empty argument list would be wrong for any real function of these families. Getting
    // InvalidFunction shows that the name is judged before the arguments.
    EXPECT_EQ(call(sql::Function::Normal{name, {}}),
              std::string("InvalidFunction: There was a problem running the ") + name +
                  "() function. no such builtin function")
        << name;
  }
}

// The sleep ends at the context's deadline: not before it, and not after the hour asked for. It
// needs the rights of the SLEEP statement.
TEST_F(BuiltinTest, SleepStopsAtTheDeadline) {
  // Run with the fixture's own rights, before the owner is set on the next line, so the refusal is
  // seen first. The argument is valid, which leaves the rights as the one reason to fail.
  EXPECT_EQ(eval("sleep(1ms)"), "IamError: IAM error: Not enough permissions to perform this action");
  opt_ = dbs::Options(opt_).with_auth(std::make_shared<const iam::Auth>(iam::auth_for_root(iam::Role::Owner)));
  // Taken before the timeout is set, so the measured span covers the deadline and the whole sleep.
  const auto start = rt::SteadyClock::now();
  // 20000000 ns are 20 ms: long enough to be a real wait and short enough for a test. ASSERT stops
  // here on failure, since without a deadline the next query would sleep a full hour.
  ASSERT_TRUE(ctx_.add_timeout(sql::Duration{0, 20'000'000}).has_value());
  const auto deadline = ctx_.deadline();
  // Asserted because the optional is dereferenced below.
  ASSERT_TRUE(deadline.has_value());
  EXPECT_EQ(eval("sleep(1h)"), "NONE");
  const auto end = rt::SteadyClock::now();
  // The wait is computed from the time left at the start of the sleep, so it must not end before
  // the deadline itself.
  EXPECT_GE(end, *deadline);
  // A loose bound on purpose. It fails when the hour was slept in full and does not depend on how
  // busy the machine is.
  EXPECT_LT(end - start, std::chrono::hours(1));
}

}  // namespace engine_fnc_dispatch_test
}  // namespace tolvane::fnc

namespace tolvane::fnc {
namespace engine_fnc_dispatch_test {

// Every name the parser knows reaches a built-in: none answers "no such builtin function".
TEST_F(BuiltinTest, EveryKnownNameIsDispatched) {
  // The parser keeps its own list of names, apart from the dispatch tables. This test ties the two
  // together, so a name added to one side alone is noticed.
  const std::vector<std::string_view> names = syn::builtin_function_names();
  // 261 synchronous names and 21 waiting ones. Adding a built-in changes this number along with
  // the size of kSync or the count of waiting names below.
  EXPECT_EQ(names.size(), 282u);
  std::size_t waiting = 0;
  for (std::string_view name : names) {
    if (is_async_name(name)) ++waiting;
    // Seven NONE values, more than a call such as sleep or http::get accepts, so those stop with
    // an argument error before they wait or do any work. That counts as reached here, because the
    // name was found.
    std::vector<Value> many(7, Value());
    const std::string got = call(sql::Function::Normal{std::string(name), std::move(many)});
    // Any other answer will do, be it a value or an error. The name is printed, so a missing row
    // can be found at once.
    EXPECT_FALSE(got.starts_with("InvalidFunction: ")) << name << ": " << got;
  }
  // sleep, two path functions, eight for passwords, six for http and four for search. A
  // synchronous name that happens to match one of the heads in is_async_name would raise this
  // count.
  EXPECT_EQ(waiting, 21u);
}

// Fixes the texts of wrong calls across many functions, including which mistake is reported when
// there are two. array::len('abc', 2) is told about the count, but array::sort('abc', 1, 2) about
// the type of its first argument, and about the count just when that one is an array. Code that
// unifies these checks would change the messages.
TEST_F(BuiltinTest, ArgumentShapesOfBuiltinsNotBuiltYet) {
  const std::string head = "InvalidArguments: Incorrect arguments for function ";
  // NONE passed explicitly is not the same as an argument left out: array::slice([1, 2, 3], NONE)
  // is refused, although the position may be missing. Negative numbers fail where a u64 is
  // expected. string::replace accepts 1 as second argument and complains about the third. A string
  // with the s prefix is still no datetime or record, even when its text would parse as one.
  const Case cases[] = {
      {"math::abs()", "math::abs(). Expected 1 argument."},
      {"math::abs(1, 2)", "math::abs(). Expected 1 argument."},
      {"math::pow('2', 1)", "math::pow(). Argument 1 was the wrong type. Expected a number but found '2'"},
      {"time::floor(5, 6)", "time::floor(). Argument 1 was the wrong type. Expected a datetime but found 5"},
      {"time::floor(d'2024-01-01T00:00:00Z', 5)",
       "time::floor(). Argument 2 was the wrong type. Expected a duration but found 5"},
      {"time::floor(s'2024-01-01T00:00:00Z', 1h)",
       "time::floor(). Argument 1 was the wrong type. Expected a datetime but found s'2024-01-01T00:00:00Z'"},
      {"meta::id(s'person:1')", "meta::id(). Argument 1 was the wrong type. Expected a record but found s'person:1'"},
      {"string::replace('a', 1, 2)", "string::replace(). Argument 3 was the wrong type. Expected a string but found 2"},
      {"string::len(true)", "string::len(). Argument 1 was the wrong type. Expected a string but found true"},
      {"array::len([1], 2)", "array::len(). Expected 1 argument."},
      {"array::len('abc', 2)", "array::len(). Expected 1 argument."},
      {"array::sort('abc', 1, 2)", "array::sort(). Argument 1 was the wrong type. Expected a array but found 'abc'"},
      {"array::sort([], 1, 2)", "array::sort(). Expected 1 or 2 arguments."},
      {"time::day(NONE)", "time::day(). Argument 1 was the wrong type. Expected a datetime but found NONE"},
      {"array::slice([1, 2, 3], NONE)", "array::slice(). Argument 2 was the wrong type. Expected a i64 but found NONE"},
      {"array::at([1, 2], 1.5)", "array::at(). Argument 2 was the wrong type. Expected a i64 but found 1.5f"},
      {"array::insert([1])", "array::insert(). Expected 2 or 3 arguments."},
      {"string::slice('a', 1, 2, 3)", "string::slice(). Expected 1, 2, or 3 arguments."},
      {"rand::int(1)", "rand::int(). Expected 0 or 2 arguments."},
      {"rand::float(1, 'a')", "rand::float(). Argument 2 was the wrong type. Expected a f64 but found 'a'"},
      {"rand::guid(1, 2, 3)", "rand::guid(). Expected 0, 1, or 2 arguments."},
      {"duration::from::days(-1)",
       "duration::from::days(). Argument 1 was the wrong type. Expected a u64 but found -1"},
      {"string::repeat('a', -1)", "string::repeat(). Argument 2 was the wrong type. Expected a u64 but found -1"},
      {"math::top([1, 'a'], 1)", "math::top(). Argument 1 was the wrong type. Expected a array<number> but found 'a'"},
      {"time::max('x')", "time::max(). Argument 1 was the wrong type. Expected a array but found 'x'"},
      {"time::max([d'2024-01-01T00:00:00Z', 'x'])",
       "time::max(). Argument 1 was the wrong type. Expected a array<datetime> but found 'x'"},
      {"time::now(1)", "time::now(). Expected no arguments."},
      {"object::keys([])", "object::keys(). Argument 1 was the wrong type. Expected a object but found []"},
      {"encoding::base64::encode('a')",
       "encoding::base64::encode(). Argument 1 was the wrong type. Expected a bytes but found 'a'"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.text), head + c.expected) << c.text;
  // Whole calls that decode: the built-in itself is what is missing.
  EXPECT_EQ(eval("string::trim(' a ')"), "'a'");
  // Values that are not strings are joined by their display text, so the array comes out as [2]
  // with its brackets.
  EXPECT_EQ(eval("string::concat(1, [2], 'x')"), "'1[2]x'");
  // The number is random, so the row tests just its kind.
  EXPECT_EQ(eval("type::is::int(rand::int())"), "true");
  // The second argument is converted after the shape has been accepted, which is why this error is
  // a CoerceTo and does not name the function.
  EXPECT_EQ(eval("geo::hash::encode((1, 2), 'x')"), "CoerceTo: Expected a u64 but found 'x'");
  // Compares just the beginning, since the rest of the message describes the faulty pattern and is
  // not fixed by this test.
  EXPECT_TRUE(eval("string::matches('a', '(')")
                  .starts_with(head + "string::matches(). Argument 2 was the wrong type. Invalid regular expression: "));
  // Exact spelling only.
  EXPECT_EQ(call(sql::Function::Normal{"string::endswith", {}}),
            "InvalidFunction: There was a problem running the string::endswith() function. no such builtin function");
  // No owner is set in this test, yet the answer is the argument error and not an IamError:
  // decoding comes before the check of rights.
  EXPECT_EQ(call(sql::Function::Normal{"sleep", {}}),
            head + "sleep(). Expected 1 argument.");
}

}  // namespace engine_fnc_dispatch_test
}  // namespace tolvane::fnc

namespace tolvane::fnc {
namespace engine_fnc_dispatch_test {

// The same calls run under two sets of options, since the options decide whether a path is looked
// up or handed back.
TEST_F(BuiltinTest, FieldsOfTheCurrentDocument) {
  // Declared ahead of the frames because each of them holds its address; it must outlive every
  // evaluation below.
  const eval::CurrentDoc doc =
      eval::CurrentDoc::owned(syn::parse_json(R"({"a": {"b": 2}, "c": [1, 2]})").value());
  // A separate value, leaving opt_ without projections for the rows that expect the bare path.
  const dbs::Options projecting = opt_.with_projections(true);
  // Like eval, but with the options chosen for each call and the document placed in the frame. A
  // query that does not parse throws from value() and fails the test.
  const auto run = [&](const char* text, const dbs::Options& opt) {
    auto q = syn::parse_query(text);
    return shown(eval::compute(std::get<Value>(q.value().value.statements.at(0)), dbs::Frame(ctx_, opt, *txn_, &doc)));
  };
  EXPECT_EQ(run("type::field('a.b')", projecting), "2");
  // Indexes start at 0, so c[1] is the second element, 2. The missing field gives NONE and keeps
  // its place, so results still line up with the texts.
  EXPECT_EQ(run("type::fields(['a.b', 'c[1]', 'nothing'])", projecting), "[2, 2, NONE]");
  EXPECT_EQ(run("type::fields([])", projecting), "[]");
  // Without projections the path itself comes back.
  EXPECT_EQ(run("type::field('a.b')", opt_), "a.b");
  // The paths appear without quotes: they come back as parsed paths, not as the strings that were
  // passed in.
  EXPECT_EQ(run("type::fields(['a.b', 'c'])", opt_), "[a.b, c]");
  // rfind with position 0 can match just at the start, so a result of 0 means that the text begins
  // with the error name. The wording of the parser's message stays free to change.
  EXPECT_EQ(run("type::field('a..')", projecting).rfind("InvalidQuery: ", 0), 0u);
  // The first path is good and the second is not: the call fails as a whole and gives no partial
  // array.
  EXPECT_EQ(run("type::fields(['a', 'b..'])", projecting).rfind("InvalidQuery: ", 0), 0u);
  // A single string is not taken as a list of one.
  EXPECT_EQ(run("type::fields('a')", projecting),
            "InvalidArguments: Incorrect arguments for function type::fields(). Argument 1 was the wrong type. "
            "Expected a array but found 'a'");
  EXPECT_EQ(run("type::field(1)", projecting),
            "InvalidArguments: Incorrect arguments for function type::field(). Argument 1 was the wrong type. "
            "Expected a string but found 1");
}

}  // namespace engine_fnc_dispatch_test
}  // namespace tolvane::fnc

namespace tolvane::fnc {
namespace engine_fnc_dispatch_test {

// Entries, keys and values come in the order of the keys, not in the order written: { b: 1, a: 2 }
// lists a first. values follows the same order, so { b: 1, a: [2] } gives [[2], 1]. In
// from_entries a later pair replaces an earlier one with the same key, and a key that is not a
// string becomes its text, so 1 turns into the key 1. The last row goes to entries and back and
// must give the same object.
TEST_F(BuiltinTest, ObjectFunctions) {
  const std::string head = "InvalidArguments: Incorrect arguments for function ";
  const Case cases[] = {
      {"object::entries({ b: 1, a: 2 })", "[['a', 2], ['b', 1]]"},
      {"object::entries({})", "[]"},
      {"object::keys({ b: 1, a: 2 })", "['a', 'b']"},
      {"object::values({ b: 1, a: [2] })", "[[2], 1]"},
      {"object::from_entries([])", "{  }"},
      {"object::from_entries([['a', 1], ['a', 2]])", "{ a: 2 }"},
      {"object::from_entries([[1, true]])", "{ 1: true }"},
      {"object::from_entries([['b', 1], ['a', { c: 2 }]])", "{ a: { c: 2 }, b: 1 }"},
      {"object::from_entries(object::entries({ x: 1, y: [2] }))", "{ x: 1, y: [2] }"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.expected) << c.text;
  // An element must be an array of exactly two. Otherwise the error tells the kind found, not the
  // value: three elements read "found array", a string reads "found string". [[1, 2], 3] passes
  // its first element and fails on the second. An argument that is no array at all gets the
  // ordinary type error instead.
  const Case refusals[] = {
      {"object::from_entries([['a', 1, 2]])", "object::from_entries(). Expected entries, found array"},
      {"object::from_entries(['a'])", "object::from_entries(). Expected entries, found string"},
      {"object::from_entries([NONE])", "object::from_entries(). Expected entries, found none"},
      {"object::from_entries([1.5])", "object::from_entries(). Expected entries, found float"},
      {"object::from_entries([[1, 2], 3])", "object::from_entries(). Expected entries, found int"},
      {"object::from_entries([(1, 2)])", "object::from_entries(). Expected entries, found geometry<point>"},
      {"object::from_entries([room:r1])", "object::from_entries(). Expected entries, found incorrect type"},
      {"object::from_entries({})",
       "object::from_entries(). Argument 1 was the wrong type. Expected a array but found {  }"},
      {"object::keys()", "object::keys(). Expected 1 argument."},
      {"object::keys({}, {})", "object::keys(). Expected 1 argument."},
      {"object::values([1])", "object::values(). Argument 1 was the wrong type. Expected a object but found [1]"},
      {"object::entries(NONE)", "object::entries(). Argument 1 was the wrong type. Expected a object but found NONE"},
      {"object::len(NULL)", "object::len(). Argument 1 was the wrong type. Expected a object but found NULL"},
  };
  for (const Case& c : refusals) EXPECT_EQ(eval(c.text), head + c.expected) << c.text;
}

// Digests are lower-case hexadecimal text, two digits for a byte, so md5 gives 32 of them and
// sha512 gives 128; its expected text is two literals that the compiler joins. Datetimes and UUIDs
// are accepted and hashed as their plain text without quotes, which the two comparisons with =
// show. Numbers are refused and not turned into text.
TEST_F(BuiltinTest, Digests) {
  const Case cases[] = {
      {"crypto::md5('')", "'d41d8cd98f00b204e9800998ecf8427e'"},
      {"crypto::sha1('')", "'da39a3ee5e6b4b0d3255bfef95601890afd80709'"},
      {"crypto::sha256('')", "'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855'"},
      {"crypto::sha512('')",
       "'cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd4741"
       "7a81a538327af927da3e'"},
      {"crypto::md5('abc')", "'900150983cd24fb0d6963f7d28e17f72'"},
      {"crypto::sha256('abc')", "'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad'"},
      // UTF-8 bytes: é is c3 a9.
      {"crypto::md5('é')", "'66ddcd97cfdeabb2f6fb8a999b4bc76f'"},
      {"crypto::md5(d'2024-01-01T00:00:00Z') = crypto::md5('2024-01-01T00:00:00Z')", "true"},
      {"crypto::md5(u'e2b1ad24-4bd6-4bd6-9fd4-c1a48d3a4a11') = crypto::md5('e2b1ad24-4bd6-4bd6-9fd4-c1a48d3a4a11')",
       "true"},
      {"crypto::md5(1)",
       "InvalidArguments: Incorrect arguments for function crypto::md5(). Argument 1 was the wrong type. Expected a "
       "string but found 1"},
      {"crypto::md5('a', 'b')", "InvalidArguments: Incorrect arguments for function crypto::md5(). Expected 1 argument."},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.expected) << c.text;
}

// Values of different kinds have one fixed order: NONE, NULL, numbers, strings. Numbers compare by
// value across their kinds and keep the kind they had, so [2, 1.5, 1dec] sorts to [1dec, 1.5f, 2].
// The descending form turns the same order round.
TEST_F(BuiltinTest, ArraySorts) {
  const Case cases[] = {
      {"array::sort::asc([3, 1, 2])", "[1, 2, 3]"},
      {"array::sort::desc([3, 1, 2])", "[3, 2, 1]"},
      {"array::sort::asc([1, NULL, 'a', NONE])", "[NONE, NULL, 1, 'a']"},
      {"array::sort::desc([1, NULL, 'a'])", "['a', 1, NULL]"},
      {"array::sort::asc([2, 1.5, 1dec])", "[1dec, 1.5f, 2]"},
      {"array::sort::asc([])", "[]"},
      {"array::sort::desc([7])", "[7]"},
      {"array::sort::asc('abc')",
       "InvalidArguments: Incorrect arguments for function array::sort::asc(). Argument 1 was the wrong type. "
       "Expected a array but found 'abc'"},
      {"array::sort::desc()",
       "InvalidArguments: Incorrect arguments for function array::sort::desc(). Expected 1 argument."},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.expected) << c.text;
}

}  // namespace engine_fnc_dispatch_test
}  // namespace tolvane::fnc

namespace tolvane::fnc {
namespace engine_fnc_dispatch_test {

// Rounding depends on the kind. Floats round a half away from zero, so 2.5 gives 3 and -2.5 gives
// -3, while decimals round it to the even neighbour, so 2.5dec gives 2 and 3.5dec gives 4.
// Integers pass through round, ceil and fixed unchanged. The root of a negative number is NONE,
// but -0.0 is not negative in this sense and gives -0.
TEST_F(BuiltinTest, MathOfOneNumber) {
  const std::string head = "InvalidArguments: Incorrect arguments for function ";
  // Owns its expected text, unlike Case, because some rows are built at run time from head and a
  // pointer to such a temporary would dangle.
  struct MathCase {
    const char* text;
    std::string expected;
  };
  // math::fixed(2.675, 2) gives 2.67 because the nearest double lies just below 2.675; 0.125 is
  // exact and its tie goes to the even 0.12. 4294967296 places is 2^32, which would become 0 if
  // cut to 32 bits. The smallest integer is written as a subtraction; its absolute value would be
  // one more than the largest. Integer powers and products fail on overflow: 2^63 and 2^32 * 2^32
  // do not fit. 2 to the power -1 is no integer and fails too, but -1 to the power -3 is -1.
  const MathCase cases[] = {
      {"math::abs(-5)", "5"},
      {"math::abs(-0.0)", "0f"},
      {"math::abs(-2.5dec)", "2.5dec"},
      {"math::abs(-9223372036854775807 - 1)", "TryNeg: Cannot negate the value '-9223372036854775808'"},
      {"math::round(2.5)", "3f"},
      {"math::round(-2.5)", "-3f"},
      {"math::round(2.5dec)", "2dec"},
      {"math::round(3.5dec)", "4dec"},
      {"math::round(7)", "7"},
      {"math::ceil(7)", "7"},
      {"math::ceil(1.2)", "2f"},
      {"math::ceil(-1.5dec)", "-1dec"},
      {"math::floor(-1.5)", "-2f"},
      {"math::floor(1.5dec)", "1dec"},
      {"math::fixed(3.14159, 2)", "3.14f"},
      {"math::fixed(2.675, 2)", "2.67f"},
      {"math::fixed(0.125, 2)", "0.12f"},
      {"math::fixed(13, 2)", "13"},
      {"math::fixed(1.23456dec, 3)", "1.235dec"},
      {"math::fixed(1.5dec, 3)", "1.5dec"},
      {"math::fixed(1.5, 4294967296)", "1.5f"},
      {"math::fixed(math::inf, 2)", "inf"},
      {"math::fixed(1.5, 0)", head + "math::fixed(). The second argument must be an integer greater than 0."},
      {"math::fixed(1.5, -1)", head + "math::fixed(). The second argument must be an integer greater than 0."},
      {"math::fixed(1.5, 1.5)", head + "math::fixed(). Argument 2 was the wrong type. Expected a i64 but found 1.5f"},
      {"math::pow(2, 10)", "1024"},
      {"math::pow(2, 63)", "TryPow: Cannot raise the value '2' with '63'"},
      {"math::pow(2, -1)", "TryPow: Cannot raise the value '2' with '-1'"},
      {"math::pow(-1, -3)", "-1"},
      {"math::pow(0, 0)", "1"},
      {"math::pow(2, 0.5)", "1.4142135623730951f"},
      {"math::pow(2.0, 2)", "4f"},
      {"math::pow(1.5dec, 2)", "2.25dec"},
      {"math::pow('2', 1)", head + "math::pow(). Argument 1 was the wrong type. Expected a number but found '2'"},
      {"math::product([])", "1"},
      {"math::product([2, 3, 4])", "24"},
      {"math::product([2, 1.5])", "3f"},
      {"math::product([2, 1.5dec])", "3.0dec"},
      {"math::product([4294967296, 4294967296])", "TryMul: Cannot perform multiplication with '4294967296' and '4294967296'"},
      {"math::product([1, 'a'])",
       head + "math::product(). Argument 1 was the wrong type. Expected a array<number> but found 'a'"},
      {"math::sqrt(-4)", "NONE"},
      {"math::sqrt(16)", "4f"},
      {"math::sqrt(-0.0)", "-0f"},
      {"math::sqrt(2.25dec)", "1.5dec"},
      {"math::sqrt(-2.25dec)", "NONE"},
      {"math::abs('5')", head + "math::abs(). Argument 1 was the wrong type. Expected a number but found '5'"},
      {"math::abs()", head + "math::abs(). Expected 1 argument."},
  };
  for (const MathCase& c : cases) EXPECT_EQ(eval(c.text), c.expected) << c.text;
}

}  // namespace engine_fnc_dispatch_test
}  // namespace tolvane::fnc

namespace tolvane::fnc {
namespace engine_fnc_dispatch_test {

// Negative positions count from the end: -1 in [1, 2, 3] is 3, and -4 lies before the start and
// gives NONE. insert accepts the length itself as a position, which appends; -1 in [1, 2] means
// index 1 and gives [1, 9, 2], and beyond either end the array comes back unchanged. add skips
// values already there but leaves older repeats alone, so [1, 1] with 2 gives [1, 1, 2]. Note that
// find_index answers NULL for no match, where at answers NONE.
TEST_F(BuiltinTest, ArrayAccessAndEditing) {
  // The third argument of slice is a length when positive and an end counted from the back when
  // negative: for [1, 2, 3, 4] from 1, a 2 takes two elements, and -1 stops at index 4 - 1 = 3,
  // both giving [2, 3]. A start before the array begins at 0, and a length that is too large stops
  // at the end. The last row uses the smallest and largest integers, so position arithmetic must
  // not overflow.
  const Case cases[] = {
      {"array::add([1, 2], 2)", "[1, 2]"},
      {"array::add([1, 2], [2, 3, 3])", "[1, 2, 3]"},
      {"array::add([1, 1], 2)", "[1, 1, 2]"},
      {"array::add([1], 1.0)", "[1]"},
      {"array::push([1], [2, 3])", "[1, [2, 3]]"},
      {"array::append([1], [2, 3])", "[1, [2, 3]]"},
      {"array::prepend([1], 0)", "[0, 1]"},
      {"array::at([1, 2, 3], -1)", "3"},
      {"array::at([1, 2, 3], -4)", "NONE"},
      {"array::at([1, 2, 3], 3)", "NONE"},
      {"array::at([], 0)", "NONE"},
      {"array::at([1, 2], 1.0)", "2"},
      {"array::at([1, 2], 1e300)", "NONE"},
      {"array::at([1, 2], -1e300)", "NONE"},
      {"array::concat()", "InvalidArguments: Incorrect arguments for function array::concat(). Expected at least one argument"},
      {"array::concat([1], 2)",
       "InvalidArguments: Incorrect arguments for function array::concat(). Argument 2 was the wrong type. Expected a "
       "array but found 2"},
      {"array::concat([1], [], [2, 3])", "[1, 2, 3]"},
      {"array::find_index(['a', 'b', 'a'], 'a')", "0"},
      {"array::filter_index(['a', 'b', 'a'], 'a')", "[0, 2]"},
      {"array::filter_index([], 'a')", "[]"},
      {"array::find_index([1], 2)", "NULL"},
      {"array::find_index([1.0], 1)", "0"},
      {"array::insert([1, 2], 9)", "[1, 2, 9]"},
      {"array::insert([1, 2], 9, 2)", "[1, 2, 9]"},
      {"array::insert([1, 2], 9, -1)", "[1, 9, 2]"},
      {"array::insert([1, 2], 9, 3)", "[1, 2]"},
      {"array::insert([1, 2], 9, -3)", "[1, 2]"},
      {"array::insert([1, 2], 9, 'x')",
       "InvalidArguments: Incorrect arguments for function array::insert(). Argument 3 was the wrong type. Expected a "
       "i64 but found 'x'"},
      {"array::join([1, 'a', NONE], '-')", "'1-a-NONE'"},
      {"array::join([], ',')", "''"},
      {"array::join(['x'], ',')", "'x'"},
      {"array::join([1], 2)",
       "InvalidArguments: Incorrect arguments for function array::join(). Argument 2 was the wrong type. Expected a "
       "string but found 2"},
      {"array::len([])", "0"},
      {"array::len([1, [2, 3]])", "2"},
      {"array::matches([1, 2, 1.0], 1)", "[true, false, true]"},
      {"array::pop([])", "NONE"},
      {"array::pop([1, 2])", "2"},
      {"array::first([])", "NONE"},
      {"array::last([])", "NONE"},
      {"array::remove([1, 2, 3], -1)", "[1, 2]"},
      {"array::remove([1, 2, 3], 3)", "[1, 2, 3]"},
      {"array::remove([1, 2, 3], 0)", "[2, 3]"},
      {"array::reverse([1, 2, 3])", "[3, 2, 1]"},
      {"array::slice([1, 2, 3, 4])", "[1, 2, 3, 4]"},
      {"array::slice([1, 2, 3, 4], 1)", "[2, 3, 4]"},
      {"array::slice([1, 2, 3, 4], 1, 2)", "[2, 3]"},
      {"array::slice([1, 2, 3, 4], -2)", "[3, 4]"},
      {"array::slice([1, 2, 3, 4], 1, -1)", "[2, 3]"},
      {"array::slice([1, 2, 3, 4], -9, 1)", "[1]"},
      {"array::slice([1, 2, 3, 4], 9)", "[]"},
      {"array::slice([1, 2, 3, 4], 1, 0)", "[]"},
      {"array::slice([1, 2, 3, 4], 1, -9)", "[]"},
      {"array::slice([1, 2, 3, 4], 1, 99)", "[2, 3, 4]"},
      {"array::slice([1, 2], -9223372036854775807 - 1, 9223372036854775807)", "[1, 2]"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.expected) << c.text;
}

}  // namespace engine_fnc_dispatch_test
}  // namespace tolvane::fnc

namespace tolvane::fnc {
namespace engine_fnc_dispatch_test {

// array::sort goes down for exactly 'desc' or false, and any other second argument here, 'DESC'
// included, sorts upwards. all of an empty array is true and any is false. The boolean functions
// give true or false and run to the longer array, taking a missing element as false: [true, true]
// and [true] give [true, false].
TEST_F(BuiltinTest, ArrayOrderAndTruth) {
  // The logical functions give back one of the operands. For [0, 1, 'a'] and [5, 2]: 0 is falsy
  // and stays, 1 and 2 are both truthy so the left one stays, and 'a' meets a missing element,
  // which gives NULL. logical_or takes the first truthy one, or the left one if there is none, so
  // 0 and NULL give 0. logical_xor gives false for two truthy values, and otherwise the truthy one
  // or the left.
  const Case cases[] = {
      {"array::max([1, 3, 2])", "3"},
      {"array::max([])", "NONE"},
      {"array::max([1, 'a'])", "'a'"},
      {"array::min([NONE, 1])", "NONE"},
      {"array::max([1, 1.0])", "1f"},
      {"array::min([1, 1.0])", "1"},
      {"array::min([])", "NONE"},
      {"array::sort([3, 1, 2])", "[1, 2, 3]"},
      {"array::sort([3, 1, 2], 'desc')", "[3, 2, 1]"},
      {"array::sort([3, 1, 2], false)", "[3, 2, 1]"},
      {"array::sort([3, 1, 2], true)", "[1, 2, 3]"},
      {"array::sort([3, 1, 2], 'DESC')", "[1, 2, 3]"},
      {"array::sort([3, 1, 2], 'x')", "[1, 2, 3]"},
      {"array::sort(['b', 1, NULL])", "[NULL, 1, 'b']"},
      {"array::all([])", "true"},
      {"array::any([])", "false"},
      {"array::all([1, 'a', true])", "true"},
      {"array::all([1, 0])", "false"},
      {"array::any(['false', 'FALSE'])", "false"},
      {"array::any([[], {}, NULL])", "false"},
      {"array::any([[], 1])", "true"},
      {"array::boolean_and([true, true], [true])", "[true, false]"},
      {"array::boolean_or([false], [0, 1])", "[false, true]"},
      {"array::boolean_xor([1, 1], [0])", "[true, true]"},
      {"array::boolean_not([0, 'x', []])", "[true, false, true]"},
      {"array::logical_and([0, 1, 'a'], [5, 2])", "[0, 1, NULL]"},
      {"array::logical_and([1], [0])", "[0]"},
      {"array::logical_or([0, 1], [5])", "[5, 1]"},
      {"array::logical_or([0], [NULL])", "[0]"},
      {"array::logical_xor([1, 0, 1], [1, 0])", "[false, 0, 1]"},
      {"array::logical_xor([0], [2])", "[2]"},
      {"array::logical_and([], [])", "[]"},
      {"array::boolean_and([1], 1)",
       "InvalidArguments: Incorrect arguments for function array::boolean_and(). Argument 2 was the wrong type. "
       "Expected a array but found 1"},
      {"array::sort('abc', 1, 2)",
       "InvalidArguments: Incorrect arguments for function array::sort(). Argument 1 was the wrong type. Expected a "
       "array but found 'abc'"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.expected) << c.text;
}

}  // namespace engine_fnc_dispatch_test
}  // namespace tolvane::fnc

namespace tolvane::fnc {
namespace engine_fnc_dispatch_test {

// difference and intersect pair elements off one by one instead of treating the arrays as sets. In
// difference([1, 1, 2], [1]) one 1 is used up and the other stays, giving [1, 2]; intersect([1,
// 1], [1, 1]) keeps both. complement removes each element found on the other side, so both 2s go.
// union removes repeats in order of first appearance. A match between kinds keeps the left
// element, so 1dec against 1 gives 1dec.
TEST_F(BuiltinTest, ArraySetsAndReshaping) {
  // clump leaves a shorter last piece, and -1 puts everything into one piece while 0 is refused.
  // combine makes each pair, 2 * 2 = 4 in the row here, and nothing when one side is empty.
  // transpose takes an element that is no array as a row of one and skips rows that have run out:
  // [[1, 2, 3], 'x', [4]] has the first column 1, 'x', 4 and then 2 and 3 alone. The empty row in
  // [[], 1] adds nothing.
  const Case cases[] = {
      {"array::complement([1, 2, 2, 3], [2])", "[1, 3]"},
      {"array::complement([1, 1.0], [])", "[1, 1f]"},
      {"array::difference([1, 1, 2], [1])", "[1, 2]"},
      {"array::difference([1, 2], [2, 3])", "[1, 3]"},
      {"array::difference([], [])", "[]"},
      {"array::intersect([1, 1, 2], [1, 2, 2])", "[1, 2]"},
      {"array::intersect([1, 1], [1, 1])", "[1, 1]"},
      {"array::intersect([1dec], [1])", "[1dec]"},
      {"array::union([1, 2, 1], [3, 2])", "[1, 2, 3]"},
      {"array::distinct([1, 1.0, 'a', 'a'])", "[1, 'a']"},
      {"array::flatten([[1, [2]], 3])", "[1, [2], 3]"},
      {"array::group([[1, 2], [2, 3], 3])", "[1, 2, 3]"},
      {"array::clump([1, 2, 3, 4, 5], 2)", "[[1, 2], [3, 4], [5]]"},
      {"array::clump([1, 2], 5)", "[[1, 2]]"},
      {"array::clump([1, 2, 3], -1)", "[[1, 2, 3]]"},
      {"array::clump([], 2)", "[]"},
      {"array::clump([1, 2], 0)",
       "InvalidArguments: Incorrect arguments for function array::clump(). The second argument must be an integer "
       "greater than 0."},
      {"array::clump([1], 'x')",
       "InvalidArguments: Incorrect arguments for function array::clump(). Argument 2 was the wrong type. Expected a "
       "i64 but found 'x'"},
      {"array::combine([1, 2], ['a', 'b'])", "[[1, 'a'], [1, 'b'], [2, 'a'], [2, 'b']]"},
      {"array::combine([], [1])", "[]"},
      {"array::transpose([[1, 2], [3, 4]])", "[[1, 3], [2, 4]]"},
      {"array::transpose([[1, 2, 3], 'x', [4]])", "[[1, 'x', 4], [2], [3]]"},
      {"array::transpose([])", "[]"},
      {"array::transpose([[], 1])", "[[1]]"},
      {"array::union([1], 'x')",
       "InvalidArguments: Incorrect arguments for function array::union(). Argument 2 was the wrong type. Expected a "
       "array but found 'x'"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.expected) << c.text;
}

}  // namespace engine_fnc_dispatch_test
}  // namespace tolvane::fnc
