// Object literals, JSON objects, array literals and JSON arrays: input -> outcome. Member values
// and elements are read by a small value rule of the tests (numbers, texts, nested arrays and
// objects), so the tables do not depend on the expression grammar.
#include "engine/syn/literal/object_literal.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/sql/value/array.h"
#include "engine/sql/value/object.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/frame/session.h"
#include "engine/syn/lex/space.h"
#include "engine/syn/literal/array_literal.h"
#include "engine/syn/literal/number_literal.h"
#include "testing/literal_cases.h"

namespace tolvane::syn {
namespace engine_syn_literal_object_literal_test {

using test::fail_at;
using test::rec_at;
using test::run_table;

// The column is where the closing delimiter was expected, not where the opening one stands. The
// line is fixed at 1, so the helper suits one-line inputs only.
std::string unclosed_at(int column) { return "fail Missing closing delimiter at line 1 column " + std::to_string(column); }

// Lifts the outcome of a specific reader to a Value, so that readers of different types can stand
// side by side in one alt. An error passes through with its severity, which decides whether the
// next alternative is tried.
template <class T>
Outcome<sql::Value> as_value(Outcome<T> r) {
  if (!r.has_value()) return pass(std::move(r).error());
  return success(r->rest, sql::Value(std::move(r->value)));
}

// An expression stand-in: a number, a text, an array or an object.
Outcome<sql::Value> element(Input in) {
  // The array and object readers get element itself as their value rule, which is how nested
  // inputs such as { a: { b: [1, 2] } } are read without the expression grammar.
  return alt(
      in, [](Input i) { return as_value(number_literal(i)); }, [](Input i) { return as_value(strand_literal(i)); },
      [](Input i) { return as_value(array_literal_of(i, element)); },
      [](Input i) { return as_value(object_literal_of(i, element)); });
}

// A JSON value stand-in, with the white space after it.
Outcome<sql::Value> json_element(Input in) {
  auto r = alt(
      in, [](Input i) { return as_value(number_literal(i)); }, [](Input i) { return as_value(strand_literal(i)); },
      [](Input i) {
        // json_array_of yields a bare vector, so it is wrapped in an Array by hand. Both returns
        // name the full outcome type because the lambda must deduce a single one.
        auto a = json_array_of(i, json_element);
        if (!a.has_value()) return Outcome<sql::Value>(pass(std::move(a).error()));
        return Outcome<sql::Value>(success(a->rest, sql::Value(sql::Array{std::move(a->value)})));
      },
      [](Input i) { return as_value(json_object_of(i, json_element)); });
  // Only a success has a rest to move forward; an error keeps its position.
  if (r.has_value()) r->rest = optional_space(r->rest);
  return r;
}

// These four bind a value rule, leaving the one-argument shape that run_table calls.
Outcome<sql::Object> object_of(Input in) { return object_literal_of(in, element); }
Outcome<sql::Object> json_object_test(Input in) { return json_object_of(in, json_element); }
Outcome<sql::Array> array_of(Input in) { return array_literal_of(in, element); }
Outcome<std::vector<sql::Value>> json_array_test(Input in) { return json_array_of(in, json_element); }

// Printed keys show a backslash doubled, so the row for 'it\'s' stands for a key ending in one
// backslash. The NUL row passes its length of 5, since a plain C string would be cut at the NUL.
// Unclosed quotes are reported at column 1, where the double-quote alternative refuses, and not at
// the end of the text.
TEST(ObjectLiteral, KeyTable) {
  run_table("object_key", object_key,
            {
                {"abc: 1", R"(ok "abc" | : 1)"},
                {"a_1", R"(ok "a_1" | )"},
                {"123", R"(ok "123" | )"},
                {"'b c'", R"(ok "b c" | )"},
                {"\"d\"", R"(ok "d" | )"},
                {"'it\\'s'", R"(ok "it\\" | s')"},
                {"''", R"(ok "" | )"},  // the empty key
                {"\"\"", R"(ok "" | )"},
                {"'abc", rec_at(1)},
                {std::string("'a\0b'", 5), rec_at(1)},
                {"-a", rec_at(1)},
            });
}

// Objects print in key order, so { b: 1, a: 2 } shows a first. The error rows follow the point of
// commitment: "{ a 1 }" is recoverable because no colon was read, while "{ a: }" and a second
// member without its colon are failures. After "{ a: 1," the failure is at column 8, the end of
// the text.
TEST(ObjectLiteral, Table) {
  // In "{ 'it\'s': 1 }" the key ends at the second quote, so an "s" stands where the colon should
  // be; the whole literal is then refused at column 3, where the closing brace was tried instead.
  run_table("object_literal", object_of,
            {
                {"{ a: 1, 'b c': 2, \"d\": 3 }", R"(ok { "a": int 1, "b c": int 2, "d": int 3 } | )"},
                {"{ a: 1, a: 2 }", R"(ok { "a": int 2 } | )"},
                {"{ b: 1, a: 2 }", R"(ok { "a": int 2, "b": int 1 } | )"},
                {"{ a: 1, }", R"(ok { "a": int 1 } | )"},
                {"{a:1}", R"(ok { "a": int 1 } | )"},
                {"{ a : 'x' } rest", R"(ok { "a": "x" } |  rest)"},
                {"{}", "ok {} | "},
                {"{ }", "ok {} | "},
                {"{ /* c */ }", "ok {} | "},
                {"{ a: { b: [1, 2] } }", R"(ok { "a": { "b": [int 1, int 2] } } | )"},
                {"{,}", rec_at(2)},
                {"{ a: 1, b 2 }", fail_at(11, "`:`")},
                {"{ a 1 }", rec_at(3)},
                {"{ a: }", fail_at(6)},
                {"{ a: 1 b: 2 }", unclosed_at(8)},
                {"{ a: 1", unclosed_at(7)},
                {"{ a: 1,", fail_at(8)},
                {"{ 'it\\'s': 1 }", rec_at(3)},
                // A backtick name is no key: { `t`:1 } is a block holding the record id `t`:1.
                {"{ `it's \"q\"`: 1 }", rec_at(3)},
                {"{ `t`:1 }", rec_at(3)},
                {"{ ``: 1 }", rec_at(3)},
                {"x", rec_at(1)},
                {"", rec_at(1)},
            });
}

// Many inputs repeat the table above to show the difference: here the errors are all recoverable.
// "{ a: 1 b: 2 }" stops at the same column 8 but is no unclosed-delimiter failure, and "{ a: }"
// falls back to column 3 because the unfinished member is given up whole.
TEST(ObjectLiteral, JsonTable) {
  run_table("json_object", json_object_test,
            {
                {"{ a: 1, 'b c': 2, \"d\": 3 }", R"(ok { "a": int 1, "b c": int 2, "d": int 3 } | )"},
                {"{ a: 1, a: 2 }", R"(ok { "a": int 2 } | )"},
                {"{ a: 1, }", R"(ok { "a": int 1 } | )"},
                {"{}", "ok {} | "},
                {"{ }", "ok {} | "},
                {"{,}", "ok {} | "},
                {"{ , }", "ok {} | "},
                {"{ a: [1, { b: 2 }] }", R"(ok { "a": [int 1, { "b": int 2 }] } | )"},
                {"{ a: 1 b: 2 }", rec_at(8)},
                {"{ a 1 }", rec_at(3)},
                {"{ a: }", rec_at(3)},
                {"{ a: 1", rec_at(7)},
                {"{ a: 1,, }", rec_at(8)},
                {"{ `a`: 1 }", rec_at(3)},  // backtick keys are the object literal's alone
                {" {}", rec_at(1)},
            });
}

// A missing bracket after an element is a failure, but a missing element after a comma is
// recoverable: "[1 2]" against "[1,". This differs from the object literal, where "{ a: 1," ends
// the parse. White space before the bracket is not skipped.
TEST(ArrayLiteral, Table) {
  run_table("array_literal", array_of,
            {
                {"[]", "ok [] | "},
                {"[ ]", "ok [] | "},
                {"[1]", "ok [int 1] | "},
                {"[1, 2]", "ok [int 1, int 2] | "},
                {"[1, 2, ]", "ok [int 1, int 2] | "},
                {"[ 1 ,2 ]", "ok [int 1, int 2] | "},
                {"[1, 'a', [2], { b: 3 }]", R"(ok [int 1, "a", [int 2], { "b": int 3 }] | )"},
                {"[1] x", "ok [int 1] |  x"},
                {"[1 2]", unclosed_at(4)},
                {"[1", unclosed_at(3)},
                {"[1,", rec_at(4)},
                {"[,]", rec_at(2)},
                {"[1,,]", rec_at(4)},
                {"x", rec_at(1)},
                {" []", rec_at(1)},
            });
}

// Checks the fields of the error itself, which the printed tables reduce to a line and column.
TEST(ArrayLiteral, MissingDelimiterNamesTheBracket) {
  const std::string text = "[1 2]";
  auto r = array_of(text);
  ASSERT_FALSE(r.has_value());
  const auto* e = r.error().error.get_if<ParseError::UnclosedDelimiter>();
  // get_if gives null for any other kind of error, so the test has to stop here before e is read.
  ASSERT_NE(e, nullptr);
  // opened runs from the bracket to the end of the input, here the whole text, and not just over
  // the bracket.
  EXPECT_EQ(e->opened, text);
  // The space after the 1 has been skipped, so the place where "]" was expected starts at the 2.
  EXPECT_EQ(e->at, "2]");
}

// Unlike the array literal, "[,]" is an empty array and "[1 2]" is a recoverable miss. A single
// trailing comma is allowed after elements; the second one in "[1,,]" is refused at column 4.
TEST(ArrayLiteral, JsonTable) {
  run_table("json_array", json_array_test,
            {
                {"[]", "ok [] | "},
                {"[ ]", "ok [] | "},
                {"[1, 2, 3]", "ok [int 1, int 2, int 3] | "},
                {"[1, 2, 3,]", "ok [int 1, int 2, int 3] | "},
                {"[ 1 ,2 ]", "ok [int 1, int 2] | "},
                {"[,]", "ok [] | "},
                {"[[1], [[]]]", "ok [[int 1], [[]]] | "},
                {"[1,,]", rec_at(4)},
                {"[1 2]", rec_at(4)},
                {"[1", rec_at(3)},
                {" []", rec_at(1)},
            });
}

// With the real rules the elements are expressions and JSON values.
TEST(ArrayLiteral, TheGrammarRulesUseTheirElementRules) {
  EXPECT_TRUE(array_literal("[]").has_value());
  EXPECT_TRUE(object_literal("{}").has_value());
  // The lone comma tells the JSON rules from the literals, whose tables above refuse both "[,]"
  // and "{,}".
  EXPECT_TRUE(json_array("[,]").has_value());
  EXPECT_TRUE(json_object("{,}").has_value());
  EXPECT_FALSE(array_literal("x").has_value());
  EXPECT_FALSE(object_literal("x").has_value());
}

// The memo belongs to a parse, so the session has to exist before the first call, and both calls
// must start at the same place in the same text.
TEST(ObjectLiteral, MemoisedWithinAParse) {
  const std::string text = "{ }";
  ParseSession session(text);
  const auto first = object_literal(text);
  const auto second = object_literal(text);
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_EQ(first->value, second->value);
  // Exactly one hit: the first call computes the object and the second finds it. The equal values
  // above would not show this, since reading the text twice gives them too.
  EXPECT_EQ(session.memo_hits(), 1u);
}

}  // namespace engine_syn_literal_object_literal_test
}  // namespace tolvane::syn
