/*
 * Checks tokenize, token_text and tokens_filter together, since a token is only meaningful with
 * the text its ranges point into. The splitting cases go through show, which prints each token
 * with both of its ranges, so one string comparison covers text, order and positions. The later
 * tests build tokens by hand to reach ranges that tokenize would not produce, and then run filters
 * over whole lists.
 */
#include "engine/idx/ft/analyzer/tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/idx/ft/analyzer/analyzer_filter.h"

namespace tolvane::idx {
namespace engine_idx_ft_analyzer_tokenizer_test {

using T = sql::Tokenizer;

// Each token as text@chars/bytes: "a@2-3/3-4".
std::string show(const Tokens& tokens) {
  std::string out;
  for (const Token& t : tokens.list) {
    // An unreadable token prints as "?" instead of ending the test, so the comparison still shows
    // the other tokens.
    auto text = token_text(t, tokens.text);
    if (!out.empty()) out += ' ';
    out += (text ? std::string(*text) : "?") + '@' + std::to_string(t.char_start) + '-' + std::to_string(t.char_end) +
           '/' + std::to_string(t.byte_start) + '-' + std::to_string(t.byte_end);
  }
  return out;
}

TEST(Tokenizer, SplitsAndPositions) {
  struct Case {
    std::vector<T> tokenizers;
    std::string text;
    std::string expected;
  };
  // Character and byte ranges part as soon as a character takes several bytes: in "é a" the é is
  // character 0-1 but bytes 0-2, so the a sits at 2-3 and 3-4. Under Punct a mark splits before
  // itself only, which is why "a,b" gives "a" and ",b", whereas Class also splits after it because
  // the character class changes again.
  const Case cases[] = {
      {{T::Blank}, "hello world", "hello@0-5/0-5 world@6-11/6-11"},
      {{T::Blank}, "hello,world", "hello,world@0-11/0-11"},
      {{T::Class}, "hello,world", "hello@0-5/0-5 ,@5-6/5-6 world@6-11/6-11"},
      {{T::Class}, "abc123", "abc@0-3/0-3 123@3-6/3-6"},
      {{T::Punct}, "a,b", "a@0-1/0-1 ,b@1-3/1-3"},
      {{T::Camel}, "helloWorld", "hello@0-5/0-5 World@5-10/5-10"},
      {{T::Camel}, "XMLParser", "XMLParser@0-9/0-9"},
      {{T::Camel}, "hello world", "hello@0-5/0-5 world@6-11/6-11"},
      {{T::Blank, T::Class}, "ab 12", "ab@0-2/0-2 12@3-5/3-5"},
      {{T::Class, T::Blank}, "ab 12", "ab@0-2/0-2 12@3-5/3-5"},
      // No tokenizer: only characters that cannot be in a token split (white space, symbols).
      {{}, "ab cd€ef", "ab@0-2/0-2 cd@3-5/3-5 ef@6-8/8-10"},
      {{T::Blank}, " \t\n ", ""},
      {{T::Class}, "", ""},
      {{T::Blank}, "é a", "é@0-1/0-2 a@2-3/3-4"},
      // Unicode white space (no-break space, ideographic space) and letters above ASCII.
      {{T::Blank}, "café\u00a0naïve\u3000x", "café@0-4/0-5 naïve@5-10/7-13 x@11-12/16-17"},
      {{T::Class}, "Ωmega٣", "Ωmega@0-5/0-6 ٣@5-6/6-8"},
      // Camel sees Unicode capitals too, and every tokenizer of the list keeps its own state.
      {{T::Camel, T::Punct}, "éclairÉtat-x", "éclair@0-6/0-7 État@6-10/7-12 -x@10-12/12-14"},
      // Leading and trailing separators leave no empty token.
      {{T::Blank}, "  ab  ", "ab@2-4/2-4"},
      {{T::Punct}, "a..b", "a@0-1/0-1 .@1-2/1-2 .b@2-4/2-4"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(show(tokenize(c.tokenizers, c.text)), c.expected) << c.text;
  }
}

// Tokens fresh from tokenize carry no text of their own; a filter is what gives them one.
TEST(Tokenizer, KeepsTheTextAndRefersIntoIt) {
  const Tokens t = tokenize(std::vector<T>{T::Blank}, "one two");
  EXPECT_EQ(t.text, "one two");
  ASSERT_EQ(t.list.size(), 2u);
  EXPECT_FALSE(t.list[0].own.has_value());
  EXPECT_FALSE(t.list[1].own.has_value());
}

// The bad byte still takes one character position and one byte, so "cd" starts at 3 in both
// counts. Blank sees no change of class there; the split comes from the replacement character not
// being allowed in a token.
TEST(Tokenizer, MalformedUtf8IsOneCharacterThatIsNoLetter) {
  // The literal is in two pieces because a hex escape takes every hex digit after it, and c and d
  // are hex digits.
  const Tokens t = tokenize(std::vector<T>{T::Blank}, std::string("ab\xff" "cd"));
  EXPECT_EQ(show(t), "ab@0-2/0-2 cd@3-5/3-5");
}

// Only the byte range decides whether a reference can be read. For the four bytes of "text", (3,9)
// ends too late, (4,5) starts at the end, and (3,2) runs backwards.
TEST(TokenText, ReadsOwnTextOrRangeAndRefusesARangeOutside) {
  EXPECT_EQ(*token_text(Token{std::string("own"), 0, 3, 0, 3}, "text"), "own");
  EXPECT_EQ(*token_text(Token{std::nullopt, 1, 3, 1, 3}, "text"), "ex");
  struct Case {
    Token token;
    std::string message;
  };
  const Case bad[] = {
      {Token{std::nullopt, 0, 2, 3, 9},
       "A value can't be analyzed: Unable to extract the token. The offset position (3,9) is out of range (4)."},
      {Token{std::nullopt, 4, 5, 4, 5},
       "A value can't be analyzed: Unable to extract the token. The offset position (4,5) is out of range (4)."},
      {Token{std::nullopt, 0, 1, 3, 2},
       "A value can't be analyzed: Unable to extract the token. The offset position (3,2) is out of range (4)."},
  };
  for (const Case& c : bad) {
    auto r = token_text(c.token, "text");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().to_string(), c.message);
  }
}

// Of the three tokens, one covers no characters and one has an empty own text; both go, leaving
// "AB" lowered to an own "ab" that keeps its old ranges. The analysed text itself stays "AB".
TEST(TokensFilter, DropsEmptyTokensWithoutReadingThemAndStopsAtAnUnreadableOne) {
  AnalyzerFilter lower;
  lower.kind = AnalyzerFilter::Kind::Lowercase;
  // The empty reference lies outside the text, yet it is dropped, not read.
  Tokens tokens{"AB", {Token{std::nullopt, 0, 2, 0, 2}, Token{std::nullopt, 7, 7, 7, 9}, Token{std::string(), 0, 2, 0, 2}}};
  auto r = tokens_filter(tokens, lower);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->text, "AB");
  EXPECT_EQ(r->list, (std::vector<Token>{Token{std::string("ab"), 0, 2, 0, 2}}));

  // This one covers a character, so it counts as non-empty and is read, and byte 5 lies beyond the
  // two-byte text. The earlier call received a copy, so the list still holds its original tokens
  // here.
  tokens.list.push_back(Token{std::nullopt, 1, 2, 5, 6});
  auto bad = tokens_filter(tokens, lower);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().to_string(),
            "A value can't be analyzed: Unable to extract the token. The offset position (5,6) is out of range (2).");
}

TEST(TokensFilter, SeveralTermsKeepTheTokenOnceAndTakeItsRanges) {
  AnalyzerFilter grams;
  grams.kind = AnalyzerFilter::Kind::Ngram;
  grams.min = 1;
  grams.max = 10;
  // "abc" gives a, ab, abc (unchanged), b, bc, c: the token itself once, new texts with its ranges.
  auto r = tokens_filter(tokenize(std::vector<T>{T::Blank}, "x abc"), grams);
  ASSERT_TRUE(r.has_value());
  // The grams all keep 2-5, the place of the whole "abc", not their own position inside it.
  EXPECT_EQ(show(*r), "x@0-1/0-1 a@2-5/2-5 ab@2-5/2-5 abc@2-5/2-5 b@2-5/2-5 bc@2-5/2-5 c@2-5/2-5");
  // The printed form cannot tell a reference from an own text, so own is checked directly: "x" and
  // "abc" are still references, "ab" is new.
  EXPECT_TRUE(r->list[0].own == std::nullopt);
  EXPECT_TRUE(r->list[3].own == std::nullopt);
  EXPECT_EQ(r->list[2].own, "ab");
}

}  // namespace engine_idx_ft_analyzer_tokenizer_test
}  // namespace tolvane::idx
