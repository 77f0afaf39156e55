/*
 * Checks the rules that read the Knn operator, its distance names and the @ match operator against
 * tables of texts. The operator tables go through one helper that turns a result into a single
 * string, so value, unread text, severity and error position are compared together. Severity
 * matters as much as the value: a recoverable miss lets binary_operator go on to a comparison,
 * while a failure ends the reading.
 */
#include "engine/syn/expr/knn_operator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/ast/distance.h"
#include "engine/sql/ast/operator.h"
#include "engine/sql/text/display.h"
#include "engine/syn/expr/binary_operator.h"
#include "engine/syn/frame/grammar.h"
#include "testing/expression_tree.h"
#include "testing/literal_cases.h"

namespace tolvane::syn {
namespace engine_syn_expr_knn_operator_test {

// Writes a result as one comparable string: "name | rest" on success, otherwise "rec " or "fail "
// and the message worked out against the same text. For "<3>b" that gives "Knn(3) | b".
std::string outcome(Outcome<sql::Operator> (*rule)(Input), std::string_view text) {
  auto r = rule(text);
  if (r.has_value()) return test::operator_name(r->value) + " | " + std::string(r->rest);
  return (r.error().is_failure() ? "fail " : "rec ") + test::error_message(r.error().error, text);
}

struct Case {
  std::string text;
  std::string expected;
};

// Counts run up to 4294967295, the largest 32-bit unsigned value; one more is a miss, not a
// wrapped number. MINKOWSKI needs a gap before its own number, which a comment can fill. In
// "<|3,FOO|>" the error stands at column 4, the comma, in line with the suffix rule, which gives
// back a comma with no known name after it.
TEST(KnnOperator, AngleAndBarForms) {
  const std::vector<Case> cases = {
      {"<3>b", "Knn(3) | b"},
      {"knn<3>b", "Knn(3) | b"},
      {"KNN<3>b", "Knn(3) | b"},
      {"<|3|>b", "Knn(3) | b"},
      {"<5,euclidean>", "Knn(5, EUCLIDEAN) | "},
      {"<|5,Euclidean|>", "Knn(5, EUCLIDEAN) | "},
      {"KNN<5,cosine>", "Knn(5, COSINE) | "},
      {"<3,CHEBYSHEV>", "Knn(3, CHEBYSHEV) | "},
      {"<3,HAMMING>", "Knn(3, HAMMING) | "},
      {"<3,JACCARD>", "Knn(3, JACCARD) | "},
      {"<3,MANHATTAN>", "Knn(3, MANHATTAN) | "},
      {"<3,PEARSON>", "Knn(3, PEARSON) | "},
      {"<2,MINKOWSKI 3>", "Knn(2, MINKOWSKI 3) | "},
      {"<2,MINKOWSKI /* gap */ 3>", "Knn(2, MINKOWSKI 3) | "},
      {"<0>", "Knn(0) | "},
      {"<007>", "Knn(7) | "},
      {"<4294967295>", "Knn(4294967295) | "},
      // the angle form misses recoverably on anything it does not complete
      {"<4294967296>", "rec Failed to parse query at line 1 column 1"},
      {"< 3>", "rec Failed to parse query at line 1 column 1"},
      {"<3 >", "rec Failed to parse query at line 1 column 1"},
      {"<3, COSINE>", "rec Failed to parse query at line 1 column 1"},
      {"knn <3>", "rec Failed to parse query at line 1 column 1"},
      {"<2,MINKOWSKI3>", "rec Failed to parse query at line 1 column 1"},
      {"<3,COSINEX>", "rec Failed to parse query at line 1 column 1"},
      {"knn<|3|>", "rec Failed to parse query at line 1 column 1"},
      // after "<|" it is committed
      {"<| 3|>", "fail Failed to parse query at line 1 column 3"},
      {"<|3 |>", "fail Failed to parse query at line 1 column 4"},
      {"<|4294967296|>", "fail Failed to parse query at line 1 column 3"},
      {"<|3,FOO|>", "fail Failed to parse query at line 1 column 4"},
      {"<|3,COSINEX|>", "fail Failed to parse query at line 1 column 4"},  // another word
      {"<|5,MINKOWSKI|>", "fail Failed to parse query at line 1 column 4"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(knn_operator, c.text), c.expected) << c.text;
}

// The Knn form has to win over "<", or "<3>b" would read as LessThan. When it misses, as in
// "<2,MINKOWSKI3>", only the "<" is taken.
TEST(KnnOperator, ComparisonsStayWhereNoFormMatches) {
  const std::vector<Case> cases = {
      {"<3>b", "Knn(3) | b"},      {"< 3", "LessThan | 3"},  {"<= 3", "LessThanOrEqual | 3"},
      {"<2,MINKOWSKI3>", "LessThan | 2,MINKOWSKI3>"},        {"<|2|>", "Knn(2) | "},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(binary_operator, c.text), c.expected) << c.text;
}

TEST(KnnOperator, DisplayReadsBackAsTheSameOperator) {
  for (const char* text : {"<3>", "knn<3>", "<|3|>", "<5,euclidean>", "<2,MINKOWSKI  3>", "<007,cosine>"}) {
    auto r = knn_operator(text);
    ASSERT_TRUE(r.has_value()) << text;
    const std::string shown = sql::to_text(r->value).value();
    auto again = knn_operator(shown);
    ASSERT_TRUE(again.has_value()) << shown;
    EXPECT_EQ(again->value, r->value) << shown;
    EXPECT_TRUE(again->rest.empty());
  }
  // The prefix word, leading zeros and letter case are not kept in the operator, so the display
  // form has one fixed spelling.
  EXPECT_EQ(sql::to_text(knn_operator("knn<007,Minkowski 03>")->value).value(), "<7,MINKOWSKI 3>");
}

TEST(KnnOperator, DistanceNames) {
  struct DistanceCase {
    std::string text;
    std::string expected;  // the distance and the rest, or "none"
  };
  const std::vector<DistanceCase> cases = {
      {"cosine>", "COSINE | >"},
      {"CoSiNe>", "COSINE | >"},
      {"MINKOWSKI 3>", "MINKOWSKI 3 | >"},
      {"EUCLIDEANX>", "none"},  // another word
      {"PEARSON", "PEARSON | "},
      {"MINKOWSKI3>", "none"},
      {"MINKOWSKI>", "none"},
      {"MANHATTEN", "none"},
  };
  for (const DistanceCase& c : cases) {
    auto r = knn_distance(c.text);
    const std::string got = r.has_value() ? sql::to_text(r->value).value() + " | " + std::string(r->rest) : "none";
    EXPECT_EQ(got, c.expected) << c.text;
    // A missing name has to stay recoverable, so that the suffix rule can still succeed without a
    // distance.
    if (!r.has_value()) {
      EXPECT_TRUE(r.error().is_recoverable()) << c.text;
    }
  }
  // The suffix leaves a comma whose name does not follow.
  auto suffix = knn_distance_suffix(",MANHATTEN>");
  ASSERT_TRUE(suffix.has_value());
  EXPECT_FALSE(suffix->value.has_value());
  EXPECT_EQ(suffix->rest, ",MANHATTEN>");
}

// The reference number runs from 0 to 255. For "@256@" the error is at column 4, the digit 6,
// where 25 would grow past the limit. The first "@" commits the rule, so "@" and "@x" are
// failures.
TEST(MatchOperator, ReferenceNumbers) {
  const std::vector<Case> cases = {
      {"@@", "Matches | "},
      {"@12@x", "Matches(12) | x"},
      {"@0@", "Matches(0) | "},
      {"@255@", "Matches(255) | "},
      {"@256@", "fail Failed to parse query at line 1 column 4"},
      {"@12", "fail Failed to parse query at line 1 column 4"},
      {"@x", "fail Failed to parse query at line 1 column 2"},
      {"@", "fail Failed to parse query at line 1 column 2"},
      {"x@@", "rec Failed to parse query at line 1 column 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(match_operator, c.text), c.expected) << c.text;
}

}  // namespace engine_syn_expr_knn_operator_test
}  // namespace tolvane::syn
