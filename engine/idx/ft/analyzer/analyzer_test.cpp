/*
 * Tests analyzers built from DEFINE ANALYZER query text, so parsing, building and analysing are
 * exercised together. analyzer_of takes a statement to an Analyzer, and terms flattens the
 * resulting token lists into one string to compare. The tests go from building, through the
 * analysis of one text, to the walk over nested values, ending with a nesting far too deep for a
 * walk that used a stack frame per level to be relied on.
 */
#include "engine/idx/ft/analyzer/analyzer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/value/value.h"
#include "engine/sql/ast/statement.h"
#include "engine/syn/frame/entries.h"
#include "testing/path_fixture.h"

namespace tolvane::idx {
namespace engine_idx_ft_analyzer_analyzer_test {

using test::val;

// The analyzer of a DEFINE ANALYZER statement in query text.
Analyzer analyzer_of(const std::string& define) {
  auto q = syn::parse_query(define);
  EXPECT_TRUE(q.has_value()) << define;
  // Each lookup gives null when the one before it did, so a statement of the wrong kind ends in
  // the expectation below. Only the first statement is used.
  const auto* d = q ? std::get_if<sql::DefineStatement>(&q->value.statements.at(0)) : nullptr;
  const auto* a = d ? std::get_if<sql::DefineAnalyzerStatement>(d) : nullptr;
  EXPECT_NE(a, nullptr) << define;
  // EXPECT_NE does not end the function, and the ASSERT forms cannot be used where a value is
  // returned, so null is handled by hand.
  if (a == nullptr) return {};
  auto r = analyzer_from_definition(*a);
  EXPECT_TRUE(r.has_value());
  return r ? *r : Analyzer{};
}

// The terms of each token list, lists separated by " | ".
std::string terms(const std::vector<Tokens>& lists) {
  std::string out;
  for (std::size_t i = 0; i < lists.size(); ++i) {
    if (i > 0) out += " | ";
    std::string line;
    for (const Token& t : lists[i].list) {
      auto text = token_text(t, lists[i].text);
      line += (line.empty() ? "" : " ") + (text ? std::string(*text) : "?");
    }
    // A list without terms shows its text in parentheses: "(A b)" is an unanalysed text, "a b" two
    // terms, and "()" an empty text.
    out += line.empty() ? "(" + lists[i].text + ")" : line;
  }
  return out;
}

TEST(Analyzer, FromDefinition) {
  const Analyzer a = analyzer_of("DEFINE ANALYZER a TOKENIZERS blank, class FILTERS lowercase, snowball(english) COMMENT 'x'");
  EXPECT_EQ(a.tokenizers, (std::vector<sql::Tokenizer>{sql::Tokenizer::Blank, sql::Tokenizer::Class}));
  ASSERT_TRUE(a.filters.has_value());
  // Fatal, because the second filter is read by index next.
  ASSERT_EQ(a.filters->size(), 2u);
  EXPECT_EQ((*a.filters)[1].stemmer->language(), sql::Language::English);

  const Analyzer bare = analyzer_of("DEFINE ANALYZER b TOKENIZERS punct");
  EXPECT_FALSE(bare.filters.has_value());
  EXPECT_FALSE(analyzer_of("DEFINE ANALYZER c FILTERS ascii").tokenizers.has_value());
}

TEST(Analyzer, AnalyzeTokenizesThenFilters) {
  const Analyzer a = analyzer_of("DEFINE ANALYZER a TOKENIZERS blank, class FILTERS ascii, lowercase, snowball(english)");
  auto r = a.analyze("Running DOGS, naïve café2");
  ASSERT_TRUE(r.has_value());
  // The class tokenizer parts the comma from "DOGS" and the 2 from "café". The filters run in the
  // order written: "naïve" becomes "naive" by ascii, then "naiv" by the stemmer.
  EXPECT_EQ(terms({*r}), "run dog , naiv cafe 2");
  // Filters change the tokens' terms; the text stays as it was passed in.
  EXPECT_EQ(r->text, "Running DOGS, naïve café2");

  // Without tokenizers, or for an empty text, nothing is analysed: the text and no tokens.
  const Analyzer filters_only = analyzer_of("DEFINE ANALYZER b FILTERS lowercase");
  auto none = filters_only.analyze("Some Text");
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(none->text, "Some Text");
  EXPECT_TRUE(none->list.empty());
  auto empty = a.analyze("");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->list.empty());
}

TEST(Analyzer, CollectValueTokensWalksInDocumentOrder) {
  const Analyzer a = analyzer_of("DEFINE ANALYZER a TOKENIZERS blank FILTERS lowercase");
  struct Case {
    std::string value;
    std::string expected;
  };
  // The object {b: 'x', a: 'y'} gives y first, as the walk follows key order, not the order
  // written. Numbers are analysed in their display form, so 1.5 reads "1.5f". An empty array adds
  // no list, while an empty string adds one without tokens.
  const Case cases[] = {
      {"'Hello World'", "hello world"},
      {"['a', 'B', 'c']", "a | b | c"},
      {"{b: 'x', a: 'y'}", "y | x"},
      {"[true, false, 12, 1.5, 3dec]", "true | false | 12 | 1.5f | 3dec"},
      {"''", "()"},
      {"[{k: ['Deep', {z: 'Er'}]}, 'Last']", "deep | er | last"},
      {"{tags: [], name: 'N'}", "n"},
  };
  for (const Case& c : cases) {
    std::vector<Tokens> out;
    ASSERT_TRUE(a.collect_value_tokens(val(c.value), out).has_value()) << c.value;
    EXPECT_EQ(terms(out), c.expected) << c.value;
  }

  // NULL, NONE, record ids, durations and datetimes give no text.
  sql::Array others;
  others.values = {sql::Value(sql::Value::Null{}), sql::Value(), sql::Value(*syn::parse_thing("person:one")),
                   sql::Value(*syn::parse_duration("1s")), sql::Value(*syn::parse_datetime("2024-01-01T00:00:00Z"))};
  std::vector<Tokens> nothing;
  // The call must succeed: a kind without text is passed over, not refused.
  ASSERT_TRUE(a.collect_value_tokens(sql::Value(others), nothing).has_value());
  EXPECT_TRUE(nothing.empty());

  // Without tokenizers each text still gives one list, with no tokens.
  const Analyzer bare = analyzer_of("DEFINE ANALYZER b FILTERS lowercase");
  std::vector<Tokens> out;
  ASSERT_TRUE(bare.collect_value_tokens(val("['A b', 7]"), out).has_value());
  EXPECT_EQ(terms(out), "(A b) | (7)");
}

TEST(Analyzer, CollectValueTokensWalksDeepNestingWithoutRecursion) {
  const Analyzer a = analyzer_of("DEFINE ANALYZER a TOKENIZERS blank");
  sql::Value v = sql::Strand{"leaf"};
  // Wraps the leaf in 100000 arrays, one inside the other, by moving the value at each step.
  for (int i = 0; i < 100000; ++i) {
    sql::Array wrap;
    wrap.values.push_back(std::move(v));
    v = std::move(wrap);
  }
  std::vector<Tokens> out;
  // Moved in, so the test itself makes no copy of the nested value.
  ASSERT_TRUE(a.collect_value_tokens(std::move(v), out).has_value());
  EXPECT_EQ(terms(out), "leaf");
}

}  // namespace engine_idx_ft_analyzer_analyzer_test
}  // namespace tolvane::idx
