/*
 * Tests filters on single tokens and as a chain over a token list. filter_of builds a filter
 * through from_definition, and show turns a FilterResult into a short string, so that a table row
 * can state a drop, an unchanged token, a new text or a list of grams. Further tests check that
 * building keeps order, bounds and language, and that a chain passes each filter's output on and
 * fails on a token outside its text. The last one checks the forms of the language names.
 */
#include "engine/idx/ft/analyzer/analyzer_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/ast/language_names.h"

namespace tolvane::idx {
namespace engine_idx_ft_analyzer_analyzer_filter_test {

using K = AnalyzerFilter::Kind;

// A failed build is recorded and a default filter returned (Lowercase, no stemmer), so the
// caller's test goes on without dereferencing an error.
AnalyzerFilter filter_of(const sql::Filter& f) {
  auto r = AnalyzerFilter::from_definition(f);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().to_string());
  return r ? *r : AnalyzerFilter{};
}

// "ignore", "=" for Unchanged, the new text otherwise; a list in brackets for Terms.
std::string show(const FilterResult& r) {
  // New text is quoted, so a term reading "ignore" or "=" cannot be taken for one of the bare
  // markers.
  auto term = [](const TermValue& v) {
    const auto* fresh = std::get_if<NewTerm>(&v);
    return fresh ? "'" + fresh->text + "'" : std::string("=");
  };
  if (std::holds_alternative<FilterResult::Ignore>(r)) return "ignore";
  if (const auto* t = std::get_if<FilterResult::Term>(&r)) return term(t->value);
  std::string out = "[";
  // `out` already holds "[", so a space goes in only from the second term on. An empty list shows
  // as "[]", distinct from "ignore".
  for (const TermValue& v : std::get<FilterResult::Terms>(r).values) out += (out.size() > 1 ? " " : "") + term(v);
  return out + "]";
}

TEST(AnalyzerFilter, EdgeCases) {
  const sql::Filter lower = sql::Filter::Lowercase{};
  const sql::Filter upper = sql::Filter::Uppercase{};
  const sql::Filter ascii = sql::Filter::Ascii{};
  const sql::Filter english = sql::Filter::Snowball{sql::Language::English};
  struct Case {
    sql::Filter filter;
    std::string token;
    std::string expected;
  };
  // Ngram{1, 10} on "abc" is cut off at the token's end: start 0 gives a, ab and the whole token
  // as "=", start 1 gives b and bc, start 2 gives c. Ngram{3, 2} gives "[]" because the token is
  // long enough but no length fits the bounds. EdgeNgram{0, 2} keeps the empty token that the
  // case, stem and ASCII filters drop.
  const Case cases[] = {
      {lower, "Hello", "'hello'"},
      {lower, "hello", "="},
      {lower, "", "ignore"},
      // Full mappings: a final capital sigma becomes the final sigma, a dotted capital I two characters.
      {lower, "ΟΔΟΣ", "'οδος'"},
      {lower, "İ", "'i̇'"},
      {lower, "ÀÉÎ", "'àéî'"},
      {upper, "hello", "'HELLO'"},
      {upper, "HELLO", "="},
      {upper, "straße", "'STRASSE'"},
      {upper, "", "ignore"},
      {english, "connections", "'connect'"},
      {english, "run", "="},
      // The stem is compared with the token as given: a capital makes it a new term.
      {english, "Run", "'run'"},
      {english, "", "ignore"},
      {ascii, "café", "'cafe'"},
      {ascii, "plain-ascii", "="},
      {ascii, "Straße", "'Strasse'"},
      {ascii, "Ωmega", "'Omega'"},
      {ascii, "a\U0001F600b", "'a[?]b'"},
      {ascii, "", "ignore"},
      {sql::Filter::Ngram{2, 3}, "abcd", "['ab' 'abc' 'bc' 'bcd' 'cd']"},
      {sql::Filter::Ngram{2, 3}, "ab", "[=]"},
      {sql::Filter::Ngram{2, 3}, "a", "ignore"},
      {sql::Filter::Ngram{1, 10}, "abc", "['a' 'ab' = 'b' 'bc' 'c']"},
      {sql::Filter::Ngram{1, 1}, "héé", "['h' 'é' 'é']"},
      {sql::Filter::Ngram{0, 1}, "ab", "['a' 'b']"},
      {sql::Filter::Ngram{3, 2}, "abcd", "[]"},
      {sql::Filter::EdgeNgram{1, 3}, "hello", "['h' 'he' 'hel']"},
      {sql::Filter::EdgeNgram{2, 10}, "hi", "[=]"},
      {sql::Filter::EdgeNgram{3, 5}, "hi", "ignore"},
      {sql::Filter::EdgeNgram{1, 2}, "ñandú", "['ñ' 'ña']"},
      {sql::Filter::EdgeNgram{0, 2}, "ab", "['a' =]"},
      {sql::Filter::EdgeNgram{0, 2}, "", "[=]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(show(apply_filter(filter_of(c.filter), c.token)), c.expected) << c.token;
  }
}

// Words with capitals, such as "КНИГАМИ" and "Häusern", also show that lower-casing comes before
// stemming.
TEST(AnalyzerFilter, SnowballStemsEveryLanguage) {
  struct Case {
    sql::Language language;
    std::string word;
    std::string stem;
  };
  using L = sql::Language;
  const Case cases[] = {
      {L::Arabic, "المكتبات", "مكتب"},     {L::Danish, "hestene", "hest"},     {L::Dutch, "lichamelijk", "licham"},
      {L::English, "connections", "connect"}, {L::French, "continuation", "continu"}, {L::German, "Häusern", "haus"},
      {L::Greek, "καθαρισμός", "καθαρ"},    {L::Hungarian, "házakban", "ház"},  {L::Italian, "abbandonata", "abbandon"},
      {L::Norwegian, "hestene", "hest"},    {L::Portuguese, "correndo", "corr"}, {L::Romanian, "copiilor", "cop"},
      {L::Russian, "КНИГАМИ", "книг"},      {L::Spanish, "corriendo", "corr"},   {L::Swedish, "flickorna", "flick"},
      {L::Tamil, "பள்ளிகள்", "பள்ளி"},       {L::Turkish, "kitaplar", "kitap"},
  };
  // Ties the table to the language count: when the count grows, a row has to be added here.
  ASSERT_EQ(std::size(cases), sql::kLanguageCount);
  for (const Case& c : cases) {
    const AnalyzerFilter f = filter_of(sql::Filter::Snowball{c.language});
    ASSERT_EQ(f.kind, K::Stemmer);
    // Fatal, since the next line reads through the pointer.
    ASSERT_NE(f.stemmer, nullptr);
    EXPECT_EQ(f.stemmer->language(), c.language);
    // The quotes demand a new term: a word that is its own stem would show as "=", so a row needs
    // a word that stemming changes.
    EXPECT_EQ(show(apply_filter(f, c.word)), "'" + c.stem + "'") << sql::language_name(c.language);
  }
}

TEST(AnalyzerFilter, FromDefinitionKeepsOrderAndBounds) {
  auto none = AnalyzerFilter::from_definition(std::optional<std::vector<sql::Filter>>());
  ASSERT_TRUE(none.has_value());
  // Two levels: the Result succeeds, and the optional inside it is empty. Having no filters is not
  // an error.
  EXPECT_FALSE(none->has_value());

  // One filter of each kind, so a wrong mapping or a changed order shows in the kinds below.
  auto built = AnalyzerFilter::from_definition(std::optional<std::vector<sql::Filter>>(std::vector<sql::Filter>{
      sql::Filter::Ascii{}, sql::Filter::EdgeNgram{1, 4}, sql::Filter::Lowercase{}, sql::Filter::Ngram{2, 5},
      sql::Filter::Snowball{sql::Language::French}, sql::Filter::Uppercase{}}));
  ASSERT_TRUE(built.has_value() && built->has_value());
  const std::vector<AnalyzerFilter>& f = **built;
  ASSERT_EQ(f.size(), 6u);
  EXPECT_EQ(f[0].kind, K::Ascii);
  EXPECT_EQ(f[1].kind, K::EdgeNgram);
  EXPECT_EQ(f[1].min, 1);
  EXPECT_EQ(f[1].max, 4);
  EXPECT_EQ(f[2].kind, K::Lowercase);
  EXPECT_EQ(f[3].kind, K::Ngram);
  EXPECT_EQ(f[3].min, 2);
  EXPECT_EQ(f[3].max, 5);
  EXPECT_EQ(f[4].kind, K::Stemmer);
  EXPECT_EQ(f[4].stemmer->language(), sql::Language::French);
  EXPECT_EQ(f[5].kind, K::Uppercase);
  // The sides come from separate builds, so they must be equal by kind, bounds and language,
  // whichever stemmer object each holds.
  EXPECT_EQ(f[4], filter_of(sql::Filter::Snowball{sql::Language::French}));
  EXPECT_NE(f[4], filter_of(sql::Filter::Snowball{sql::Language::German}));
}

TEST(AnalyzerFilter, ApplyFiltersRunsEachOverTheWholeList) {
  // The number pairs are character and byte ranges. The é takes two bytes, so "Hé" is characters 0
  // to 2 but bytes 0 to 3, and "ab" is characters 3 to 5 and bytes 4 to 6.
  Tokens tokens{"Hé ab", {Token{std::nullopt, 0, 2, 0, 3}, Token{std::nullopt, 3, 5, 4, 6}}};
  // The list is taken by value, so `tokens` stays whole for the calls below.
  auto same = apply_filters(tokens, std::nullopt);
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ(*same, tokens);

  // "Hé" becomes "He", then "he", then "h"; "ab" stays as it is until the last filter cuts it to
  // "a".
  const std::vector<AnalyzerFilter> chain = {filter_of(sql::Filter::Ascii{}), filter_of(sql::Filter::Lowercase{}),
                                             filter_of(sql::Filter::EdgeNgram{1, 1})};
  auto r = apply_filters(tokens, chain);
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->list.size(), 2u);
  // The ranges still point at "Hé" in the text, although the term is now one letter.
  EXPECT_EQ(r->list[0], (Token{std::string("h"), 0, 2, 0, 3}));
  EXPECT_EQ(r->list[1], (Token{std::string("a"), 3, 5, 4, 6}));

  // Bytes 40 to 41 lie beyond the 6-byte text. The token carries no text of its own, so it has to
  // be read from there, and the whole call fails despite the two good tokens before it.
  tokens.list.push_back(Token{std::nullopt, 0, 1, 40, 41});
  auto bad = apply_filters(tokens, chain);
  ASSERT_FALSE(bad.has_value());
  EXPECT_NE(bad.error().to_string().find("(40,41) is out of range (6)"), std::string::npos);
}

TEST(LanguageNames, TextFormIsTheFullName) {
  EXPECT_EQ(sql::language_name(sql::Language::Portuguese), "PORTUGUESE");
  EXPECT_EQ(sql::language_name(sql::Language::Arabic), "ARABIC");
  EXPECT_EQ(sql::language_name(sql::Language::Turkish), "TURKISH");
  // The short codes are in capitals too, three letters in code3 and two in code2.
  EXPECT_EQ(sql::language_names(sql::Language::Dutch).code3, "NLD");
  EXPECT_EQ(sql::language_names(sql::Language::Swedish).code2, "SV");
}

}  // namespace engine_idx_ft_analyzer_analyzer_filter_test
}  // namespace tolvane::idx
