/*
 * Checks builtin_name against its own name tables and against hand-written inputs. The first two
 * tests take their inputs from builtin_function_names and builtin_constant_names, so a new table
 * entry is exercised at once and only the expected counts need changing. The last test pairs
 * inputs with the exact text expected, covering prefix matches, letter case and both kinds of
 * error. The function and case tests compare through outcome, which flattens a result to one line,
 * while the constants test looks at the parsed value directly.
 */
#include "engine/syn/expr/builtin_name.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/sql/text/display.h"
#include "engine/sql/value/constant.h"
#include "testing/literal_cases.h"

namespace tolvane::syn {
namespace engine_syn_expr_builtin_name_test {

// "name | rest", "const <text> | rest", or "rec"/"fail" and the rendered message.
std::string outcome(std::string_view text) {
  auto r = builtin_name(text);
  // The leading word keeps the error kind in the compared text, so a recoverable error cannot pass
  // for a failure with the same message.
  if (!r.has_value()) return (r.error().is_failure() ? "fail " : "rec ") + test::error_message(r.error().error, text);
  if (const auto* c = std::get_if<sql::Constant>(&r->value.value)) {
    return "const " + sql::to_text(*c).value() + " | " + std::string(r->rest);
  }
  return std::string(std::get<BuiltinMatch::Name>(r->value.value).name) + " | " + std::string(r->rest);
}

TEST(BuiltinName, EveryNameReadsAsItself) {
  const auto names = builtin_function_names();
  // Equals the sum of the per-group counts below; the map then tells which group gained or lost a
  // name.
  EXPECT_EQ(names.size(), 282u);
  std::map<std::string, int> per_group;
  for (const std::string_view name : names) {
    // The "(" ends the name the way a call does. It also exposes a wrong table order: with "alpha"
    // ahead of "alphanum" the result would be "string::is::alpha | num(".
    const std::string text = std::string(name) + "(";
    EXPECT_EQ(outcome(text), std::string(name) + " | (") << name;
    // The first separator decides, so "string::semver::inc::major" counts under "string".
    const auto at = name.find("::");
    const std::string group = at == std::string_view::npos ? std::string(name) : std::string(name.substr(0, at));
    ++per_group[group == "count" || group == "not" || group == "sleep" ? "bare" : group];
  }
  // "rand" itself counts in its group; count, not and sleep are the bare names.
  const std::map<std::string, int> expected = {
      {"array", 42},  {"bytes", 1},  {"crypto", 12}, {"duration", 17}, {"encoding", 2}, {"geo", 6},
      {"http", 6},    {"math", 24},  {"meta", 3},    {"object", 5},    {"parse", 9},    {"rand", 12},
      {"search", 4},  {"session", 8}, {"string", 45}, {"time", 27},    {"type", 36},    {"vector", 20},
      {"bare", 3},
  };
  EXPECT_EQ(per_group, expected);
}

TEST(BuiltinName, TheTwentyConstants) {
  const auto constants = builtin_constant_names();
  ASSERT_EQ(constants.size(), 20u);
  for (const std::string_view word : constants) {
    const auto r = builtin_name(word);
    // ASSERT stops the test here, as the lines after it dereference r.
    ASSERT_TRUE(r.has_value()) << word;
    // An empty rest shows that the whole word was read and not just a shorter one that begins it.
    EXPECT_TRUE(r->rest.empty()) << word;
    const auto* c = std::get_if<sql::Constant>(&r->value.value);
    ASSERT_NE(c, nullptr) << word;
    EXPECT_EQ(sql::to_text(*c).value(), word);
  }
  // The inputs differ from the table in letter case only. Equality compares the variant's
  // alternative as well as its content, so a Name holding "math::PI" would not pass.
  EXPECT_EQ(builtin_name("math::pi")->value, BuiltinMatch{sql::Constant::MathPi});
  EXPECT_EQ(builtin_name("MATH::Pi")->value, BuiltinMatch{sql::Constant::MathPi});
  EXPECT_EQ(builtin_name("math::TAU")->value, BuiltinMatch{sql::Constant::MathTau});
}

struct Case {
  std::string text;
  std::string expected;
};

TEST(BuiltinName, PrefixesCaseAndFailureKinds) {
  const std::vector<Case> cases = {
      {"STRING::ENDSWITH(x, y)", "string::endsWith | (x, y)"},
      {"string::startswith", "string::startsWith | "},
      {"string::lengthy", "string::len | gthy"},
      {"time::minutes", "time::minute | s"},
      {"counter", "count | er"},
      {"random()", "rand | om()"},
      {"type::fields", "type::fields | "},
      {"type::field", "type::field | "},
      {"string::is::alpha", "string::is::alpha | "},
      {"string::is::alphanum", "string::is::alphanum | "},
      {"array::sort(x)", "array::sort | (x)"},
      {"array::sort::desc", "array::sort::desc | "},
      {"rand()", "rand | ()"},
      {"rand::uuid()", "rand::uuid | ()"},
      {"rand::uuid::v7()", "rand::uuid::v7 | ()"},
      {"math::sqrt_2", "const math::SQRT_2 | "},
      {"math::sqrt(2)", "math::sqrt | (2)"},
      {"math::exp(1)", "const math::E | xp(1)"},
      {"crypto::argon2::compare", "crypto::argon2::compare | "},
      {"string::semver::inc::major", "string::semver::inc::major | "},
      // a group followed by a word that is none of its members
      {"array::sort::up", "fail Path is not a member of array::sort at line 1 column 14"},
      {"rand::uuid::v5", "fail Path is not a member of rand::uuid at line 1 column 13"},
      {"crypto::argon2(x)", "fail Path is not a member of crypto at line 1 column 9"},
      {"crypto::argon2::hash", "fail Path is not a member of crypto::argon2 at line 1 column 17"},
      {"string::is(x)", "fail Path is not a member of string at line 1 column 9"},
      {"time::EPOCH", "fail Path is not a member of time at line 1 column 7"},
      {"string::semver::inc::x", "fail Path is not a member of string::semver::inc at line 1 column 22"},
      // a group followed by no identifier
      {"array::", "fail Failed to parse query at line 1 column 8 expected a identifier"},
      {"string::(", "fail Failed to parse query at line 1 column 9 expected a identifier"},
      {"math:: PI", "fail Failed to parse query at line 1 column 7 expected a identifier"},
      // no group, or no "::" right after its word: the caller may read the text otherwise
      {"array:len", "rec Failed to parse query at line 1 column 1"},
      {"array ::len", "rec Failed to parse query at line 1 column 1"},
      {"foo::bar", "rec Failed to parse query at line 1 column 1"},
      {"array", "rec Failed to parse query at line 1 column 1"},
      {"", "rec Failed to parse query at line 1 column 1"},
  };
  // EXPECT lets the loop go on after a mismatch, and the streamed text tells which input was at
  // fault.
  for (const Case& c : cases) EXPECT_EQ(outcome(c.text), c.expected) << c.text;
}

}  // namespace engine_syn_expr_builtin_name_test
}  // namespace tolvane::syn
