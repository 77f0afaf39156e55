/*
 * Checks reading, removing and writing along paths, and the listing of leaf paths. Values and most
 * paths are parsed from short texts, and results are mostly compared as display text, so a row
 * reads as input, path and outcome. Cut and put edit their target in place, so their loops parse a
 * new value for each row.
 */
#include "engine/sql/value_ops/path.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/sql/text/display.h"
#include "engine/sql/ast/idiom.h"
#include "engine/syn/frame/entries.h"

namespace tolvane::sql {
namespace engine_sql_value_ops_path_edit_test {

Value v(std::string_view text) {
  auto parsed = syn::json_to_end(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  // A text that does not parse is recorded as a failure and replaced by NONE, so the remaining
  // rows still run.
  return parsed ? std::move(*parsed) : Value();
}

Idiom path(std::string_view text) {
  auto parsed = syn::idiom_to_end(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? std::move(*parsed) : Idiom();
}

Part index(std::int64_t n) { return Part::Index{Number(n)}; }

TEST(PathEdit, Pick) {
  // A field step on an array is applied to each element and keeps its position, so people.name
  // gives ['a', NONE] with the gap visible. An index on an object looks up the key of that text:
  // tags[1] finds '1'. Index -1 does not count from the end.
  const struct {
    std::string_view value;
    Idiom path;
    std::string_view result;
  } cases[] = {
      {"{ a: 1 }", Idiom(), "{ a: 1 }"},
      {"'text'", path("a"), "NONE"},
      {"{ tags: ['a', 'b'] }", path("tags[1]"), "'b'"},
      {"{ tags: { '1': 'x' } }", path("tags[1]"), "'x'"},
      {"{ tags: ['a', 'b'] }", Idiom({Part::Field{Ident{"tags"}}, index(-1)}), "NONE"},
      {"{ people: [{ name: 'a' }, { age: 3 }] }", path("people.name"), "['a', NONE]"},
      {"{ a: 1 }", Idiom({Part::All{}, Part::Field{Ident{"a"}}}), "1"},
      {"[[{ a: 1 }], { a: 2 }]", path("a"), "[[1], 2]"},
      {"[1, 2, 3]", Idiom({Part::All{}}), "[1, 2, 3]"},
      {"[]", Idiom({Part::First{}}), "NONE"},
      {"[4, 5]", Idiom({Part::Last{}}), "5"},
  };
  for (const auto& c : cases) EXPECT_EQ(display(value_pick(v(c.value), c.path.parts)), c.result) << c.value;
}

TEST(PathEdit, Cut) {
  // Removing an array element closes the gap: a[0] turns [1, 2, 3] into [2, 3]. A final [*]
  // empties an array but leaves an object alone, and a path that runs into a number changes
  // nothing.
  const struct {
    std::string_view value;
    Idiom path;
    std::string_view result;
  } cases[] = {
      {"{ a: 1, b: 2 }", path("a"), "{ b: 2 }"},
      {"[1, 2, 3]", Idiom({Part::All{}}), "[]"},
      {"[]", Idiom({Part::First{}}), "[]"},
      {"{ a: 1 }", Idiom({Part::All{}}), "{ a: 1 }"},
      {"{ a: [{ b: 1, c: 2 }, { b: 3 }] }", path("a.b"), "{ a: [{ c: 2 }, {  }] }"},
      {"{ a: [1, 2, 3] }", path("a[0]"), "{ a: [2, 3] }"},
      {"{ a: { '0': 1, '1': 2 } }", path("a[0]"), "{ a: { 1: 2 } }"},
      {"{ a: 1 }", path("a.b.c"), "{ a: 1 }"},
  };
  for (const auto& c : cases) {
    Value value = v(c.value);
    value_cut(value, c.path.parts);
    EXPECT_EQ(display(value), c.result) << c.value;
  }
}

TEST(PathEdit, Put) {
  // Objects are created only through NONE and NULL, so a.b leaves the 5 in place. An index beyond
  // the end neither extends nor pads the array, and on an object it becomes the key "0".
  const struct {
    std::string_view value;
    Idiom path;
    std::string_view result;
  } cases[] = {
      {"[1, 2]", Idiom(), "9"},
      {"NULL", path("a.b"), "{ a: { b: 9 } }"},
      {"{ a: NULL }", path("a.b"), "{ a: { b: 9 } }"},
      {"{ a: 5 }", path("a.b"), "{ a: 5 }"},
      {"{}", Idiom({index(0)}), "{ 0: 9 }"},
      {"[1, 2]", Idiom({index(0)}), "[9, 2]"},
      {"[1, 2]", Idiom({index(5)}), "[1, 2]"},
      {"[1, 2]", Idiom({index(-1)}), "[1, 2]"},
      {"[{}, 3]", path("x"), "[{ x: 9 }, 3]"},
      {"[{}, {}]", Idiom({Part::All{}, Part::Field{Ident{"x"}}}), "[{ x: 9 }, { x: 9 }]"},
  };
  for (const auto& c : cases) {
    Value value = v(c.value);
    value_put(value, c.path.parts, v("9"));
    EXPECT_EQ(display(value), c.result) << c.value;
  }
}

TEST(PathEdit, LeafPaths) {
  const auto texts = [](std::string_view value) {
    std::string out;
    for (const Idiom& p : value_all_paths(v(value), false, false, Idiom())) out += (out.empty() ? "" : " ") + display(p);
    return out;
  };
  EXPECT_EQ(texts("{ a: { b: 1 }, c: [1, 2] }"), "a.b c");
  // Empty containers and NULL count as leaves, and keys come in sorted order, not as written.
  EXPECT_EQ(texts("{ z: {}, a: { y: NULL, x: [] } }"), "a.x a.y z");
  EXPECT_EQ(value_all_paths(v("5"), false, false, Idiom()).size(), 1u);
  // A scalar is its own single leaf, reached by the untouched empty prefix.
  EXPECT_TRUE(value_all_paths(v("5"), false, false, Idiom()).front().parts.empty());
}

TEST(PathEdit, LongPathsNeedNoDeepStack) {
  // One stack frame per part would risk overflowing the stack at this depth, so put, pick and cut
  // must walk the path in a loop. Destroying the nested value at the end of the test meets the
  // same depth.
  std::vector<Part> parts(200000, Part::Field{Ident{"a"}});
  Value value;
  value_put(value, parts, v("1"));
  EXPECT_EQ(value_pick(value, parts), v("1"));
  value_cut(value, parts);
  EXPECT_EQ(value_pick(value, parts), Value());
}

}  // namespace engine_sql_value_ops_path_edit_test
}  // namespace tolvane::sql
