#include "engine/dbs/frame.h"
#include "engine/eval/compute.h"
#include "engine/fnc/dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/ast/function.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/text/display.h"
#include "engine/syn/frame/entries.h"
#include "testing/iteration_fixture.h"

namespace tolvane::fnc {
namespace {

using sql::Value;

Value num(std::int64_t n) { return Value(sql::Number{n}); }

class BuiltinTest : public test::IterationTest {
 protected:
  // The text of a query made of one expression, computed: its display, or the error's name and text.
  std::string eval(const std::string& text) {
    auto q = syn::parse_query(text);
    if (!q) return "parse error: " + q.error().to_string();
    const auto& statements = q->value.statements;
    if (statements.size() != 1 || !std::holds_alternative<Value>(statements[0])) return "not one expression";
    return shown(eval::compute(std::get<Value>(statements[0]), dbs::Frame(ctx_, opt_, *txn_)));
  }
  // A call built by hand, for names the parser does not read.
  std::string call(sql::Function f) { return shown(eval::compute(Value(std::move(f)), dbs::Frame(ctx_, opt_, *txn_))); }
  static std::string shown(const Result<Value>& r) {
    if (!r) return std::string(r.error().name()) + ": " + r.error().to_string();
    return sql::display(*r);
  }
};

struct Case {
  const char* text;
  const char* expected;
};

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
  for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.expected) << c.text;
}

TEST_F(BuiltinTest, ArrayAggregates) {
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

TEST_F(BuiltinTest, MathAggregates) {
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
  for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.expected) << c.text;
}

TEST_F(BuiltinTest, MathArgumentErrors) {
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

TEST_F(BuiltinTest, ArgumentsAreEvaluatedFirst) {
  EXPECT_EQ(eval("math::sum([1 + 1, 3])"), "5");
  EXPECT_EQ(eval("count(math::max([0, 2]))"), "1");
}

TEST_F(BuiltinTest, NamesThatAreNotImplementedOrUnknown) {
  // A built-in that exists but is not built yet says which one.
  EXPECT_EQ(eval("string::len('abc')"),
            "Unimplemented: Unimplemented functionality: the built-in function string::len() is not available yet");
  EXPECT_EQ(eval("math::product([1, 2])"),
            "Unimplemented: Unimplemented functionality: the built-in function math::product() is not available yet");
  EXPECT_EQ(call(sql::Function::Normal{"sleep", {}}),
            "Unimplemented: Unimplemented functionality: the built-in function sleep() is not available yet");
  // No built-in bears these names: exact spelling only.
  for (const char* name : {"math::sample", "Math::sum", "math::su", "math::summ", "", "sleepy"}) {
    EXPECT_EQ(call(sql::Function::Normal{name, {num(1)}}),
              std::string("InvalidFunction: There was a problem running the ") + name +
                  "() function. no such builtin function")
        << name;
  }
}

TEST_F(BuiltinTest, DatabaseAndScriptCallsAreNotAvailable) {
  EXPECT_EQ(call(sql::Function::Custom{"count", {}}),
            "Unimplemented: Unimplemented functionality: calling the database function fn::count() is not available "
            "yet");
  EXPECT_EQ(call(sql::Function::Script{sql::Script{"return 1;"}, {}}),
            "Unimplemented: Unimplemented functionality: running an embedded script function is not available yet");
}

TEST_F(BuiltinTest, CapabilitiesAreCheckedByName) {
  cnf::Capabilities caps = cnf::capabilities_default();
  caps.deny_funcs = std::make_shared<const cnf::Targets<cnf::FuncTarget>>(
      cnf::Targets<cnf::FuncTarget>{cnf::Targets<cnf::FuncTarget>::All{}});
  ctx_.add_capabilities(caps);
  EXPECT_EQ(eval("count()"), "FunctionNotAllowed: Function 'count' is not allowed to be executed");
}

TEST(BuiltinRouting, WaitingNames) {
  for (const char* name : {"sleep", "http::get", "search::score", "type::field", "type::fields",
                           "crypto::argon2::generate", "crypto::scrypt::compare"}) {
    EXPECT_TRUE(is_async_name(name)) << name;
  }
  for (const char* name : {"sleepy", "searc", "crypto::sha256", "type::float", "count", "math::sum"}) {
    EXPECT_FALSE(is_async_name(name)) << name;
  }
}

}  // namespace
}  // namespace tolvane::fnc
