/*
 * Checks the three steps of highlight preparation separately: building a state from markers and a
 * path, merging occurrences, and listing a value's texts. Values are written as query text and
 * parsed by the fixtures, so the expectations also rest on how that text parses.
 */
#include "engine/idx/ft/highlight_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/text/display.h"
#include "engine/syn/frame/entries.h"
#include "testing/path_fixture.h"

namespace tolvane::idx {
namespace engine_idx_ft_highlight_state_test {

using test::path;
using test::val;

TEST(HighlightState, MakeTakesRawTextsAndTheFieldsAtThePath) {
  // The number 1 as suffix shows that a marker need not be a string.
  const HighlightState s =
      highlight_state_new(sql::Strand{"<b>"}, val("1"), path("tags"), val("{tags: ['ab', 'cd'], other: 'x'}"));
  EXPECT_EQ(s.prefix, U"<b>");
  EXPECT_EQ(s.suffix, U"1");
  ASSERT_EQ(s.fields.size(), 1u);
  EXPECT_EQ(sql::display(s.fields[0].first), "tags");
  EXPECT_EQ(s.fields[0].second, val("['ab', 'cd']"));
  EXPECT_TRUE(s.offsets.empty());

  // A path through every array element yields one field per element, in array order; the non-ASCII
  // prefix checks decoding by character.
  const HighlightState multi = highlight_state_new(sql::Strand{"«é»"}, sql::Strand{""}, path("rooms[*].name"),
                                                    val("{rooms: [{name: 'north'}, {name: 'south'}]}"));
  EXPECT_EQ(multi.prefix, U"«é»");
  EXPECT_TRUE(multi.suffix.empty());
  ASSERT_EQ(multi.fields.size(), 2u);
  EXPECT_EQ(multi.fields[1].second, val("'south'"));
}

TEST(HighlightState, AddOffsetsMergesSameStartsIntoTheLongest) {
  HighlightState s = highlight_state_new(sql::Strand{""}, sql::Strand{""}, path("a"), val("{}"));
  highlight_add_offsets(s, {{0, 5, 8}, {0, 5, 12}, {1, 5, 8}, {0, 1, 3}});
  // The second call meets start 5 of text 0 already ending at 12, so its end 9 changes nothing,
  // while start 0 of text 1 is new and sorts ahead of 5.
  highlight_add_offsets(s, {{0, 5, 9}, {1, 0, 2}});
  ASSERT_EQ(s.offsets.size(), 2u);
  EXPECT_EQ(s.offsets.at(0), (HighlightState::Occurrences{{1, 3}, {5, 12}}));
  EXPECT_EQ(s.offsets.at(1), (HighlightState::Occurrences{{0, 2}, {5, 8}}));
}

TEST(HighlightState, CollectTextsInHighlightOrder) {
  struct Case {
    std::string value;
    std::vector<std::string> expected;
  };
  // NONE leaves no gap in the list, the object written z first is read a first, and 2.5 keeps the
  // suffix of its text form.
  const Case cases[] = {
      {"[true, 12, 'a b', {k: 'c'}, NONE]", {"true", "12", "a b", "c"}},
      {"{z: 'last', a: ['first', {m: false}]}", {"first", "false", "last"}},
      {"2.5", {"2.5f"}},
  };
  for (const Case& c : cases) {
    // The entry put in beforehand shows that texts are appended and the vector is not cleared.
    std::vector<std::string> out{"before"};
    value_collect_texts(val(c.value), out);
    std::vector<std::string> expected{"before"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(out, expected) << c.value;
  }
  // Kinds without a text must add nothing at all, not even an empty string, because that would
  // shift the numbers of later texts.
  sql::Array others;
  others.values = {sql::Value(sql::Value::Null{}), sql::Value(), sql::Value(*syn::parse_thing("person:one")),
                   sql::Value(*syn::parse_duration("1s")), sql::Value(*syn::parse_datetime("2024-01-01T00:00:00Z"))};
  std::vector<std::string> out;
  value_collect_texts(sql::Value(others), out);
  EXPECT_TRUE(out.empty());
}

}  // namespace engine_idx_ft_highlight_state_test
}  // namespace tolvane::idx
