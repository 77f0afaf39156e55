// The values of search::analyze, search::highlight and search::offsets built from what the index
// found: insertion arithmetic, merged occurrences, texts of several kinds, and the key order.
#include "engine/idx/ft/search_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/err/engine_error.h"
#include "engine/sql/text/display.h"
#include "engine/syn/frame/entries.h"

namespace tolvane::idx {
namespace engine_idx_ft_search_output_test {

using sql::Value;

Value text(std::string s) { return Value(sql::Strand{std::move(s)}); }

HighlightState state_for(Value document, Value prefix = text("<b>"), Value suffix = text("</b>")) {
  const sql::Idiom path = syn::parse_idiom("body").value();
  sql::Object doc;
  doc.entries.insert_or_assign("body", std::move(document));
  return highlight_state_new(std::move(prefix), std::move(suffix), path, Value(std::move(doc)));
}

std::string shown(const Result<Value>& r) { return r ? sql::display(*r) : r.error().to_string(); }

TEST(SearchOutputTest, Highlight) {
  struct Case {
    Value body;
    std::vector<TermOffset> offsets;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {text("hello world"), {{0, 0, 5}}, "'<b>hello</b> world'"},
      {text("hello world"), {{0, 0, 5}, {0, 6, 11}}, "'<b>hello</b> <b>world</b>'"},
      // Same start: the longer occurrence is marked once.
      {text("hello world"), {{0, 0, 3}, {0, 0, 5}}, "'<b>hello</b> world'"},
      // Positions are characters, not bytes.
      {text("héllo wörld"), {{0, 6, 11}}, "'héllo <b>wörld</b>'"},
      // An occurrence ending at the text's end puts the suffix last.
      {text("smoke"), {{0, 0, 5}}, "'<b>smoke</b>'"},
      {text("no match here"), {}, "'no match here'"},
      {Value(sql::Array{{text("fire drill"), text("smoke test"), text("quiet")}}),
       {{1, 0, 5}},
       "['fire drill', '<b>smoke</b> test', 'quiet']"},
      // Numbers and booleans are texts too; other kinds give none.
      {Value(sql::Array{{Value(sql::Number(std::int64_t{12})), Value(true), Value(sql::Value::Null{})}}),
       {{1, 0, 4}},
       "['12', '<b>true</b>']"},
      {Value(sql::Value::None{}), {}, "NONE"},
      {Value(sql::Array{}), {}, "NONE"},
      {text("hello"), {{0, 0, 6}}, "A value can't be highlighted: position overflow: 6 - len: 8"},
  };
  for (const Case& c : cases) {
    HighlightState state = state_for(c.body);
    highlight_add_offsets(state, c.offsets);
    EXPECT_EQ(shown(highlight_output(std::move(state))), c.expected) << sql::display(c.body);
  }
}

TEST(SearchOutputTest, HighlightShiftArithmetic) {
  // A three-character prefix and a four-character suffix around both words of an eleven-character
  // text: the second prefix goes in at 6 + 7 and the second suffix at 11 + 10.
  HighlightState state = state_for(text("hello world"), text("[[["), text("]]]]"));
  highlight_add_offsets(state, {{0, 0, 5}, {0, 6, 11}});
  const Result<Value> out = highlight_output(std::move(state));
  ASSERT_TRUE(out.has_value());
  const std::string& s = std::get<sql::Strand>(out->variant()).value;
  EXPECT_EQ(s, "[[[hello]]]] [[[world]]]]");
  EXPECT_EQ(s.size(), 25u);
  // A number prefix is used as its text.
  HighlightState numbered = state_for(text("hello"), Value(sql::Number(std::int64_t{1})), text("2"));
  highlight_add_offsets(numbered, {{0, 1, 3}});
  EXPECT_EQ(shown(highlight_output(std::move(numbered))), "'h1el2lo'");
}

TEST(SearchOutputTest, HighlightInsert) {
  std::u32string chars = U"abc";
  std::uint32_t shift = 0;
  std::uint32_t length = 3;
  ASSERT_TRUE(highlight_insert(chars, shift, length, 3, U"<>").has_value());
  EXPECT_EQ(chars, U"abc<>");
  EXPECT_EQ(shift, 2u);
  EXPECT_EQ(length, 5u);
  // 2 + 4 lies beyond the five characters now held.
  const auto r = highlight_insert(chars, shift, length, 4, U"!");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().to_string(), "A value can't be highlighted: position overflow: 4 - len: 5");
  EXPECT_EQ(chars, U"abc<>");
}

TEST(SearchOutputTest, Offsets) {
  HighlightState none = state_for(text("x"));
  EXPECT_EQ(sql::display(offsets_output(none)), "NONE");
  HighlightState state = state_for(text("x"));
  highlight_add_offsets(state, {{2, 4, 9}, {10, 0, 3}, {2, 0, 2}, {2, 0, 3}});
  EXPECT_EQ(sql::display(offsets_output(state)),
            "{ 10: [{ e: 3, s: 0 }], 2: [{ e: 3, s: 0 }, { e: 9, s: 4 }] }");
}

TEST(SearchOutputTest, Analyze) {
  Tokens tokens{"smoke near smoke", {}};
  tokens.list.push_back(Token{std::nullopt, 0, 5, 0, 5});
  tokens.list.push_back(Token{std::string("close"), 6, 10, 6, 10});
  tokens.list.push_back(Token{std::nullopt, 11, 16, 11, 16});
  EXPECT_EQ(shown(analyze_output(tokens)), "['smoke', 'close', 'smoke']");
  EXPECT_EQ(shown(analyze_output(Tokens{"", {}})), "[]");
  Tokens outside{"ab", {Token{std::nullopt, 1, 4, 1, 4}}};
  EXPECT_EQ(shown(analyze_output(outside)),
            "A value can't be analyzed: Unable to extract the token. The offset position (1,4) is out of range (2).");
}

}  // namespace engine_idx_ft_search_output_test
}  // namespace tolvane::idx
