/*
 * Checks the path operations that work on a value in memory, mostly through tables that give a
 * value, a path and the expected outcome as text. The fixture turns the text into values and
 * paths, one operation runs for each row, and the outcome is compared by its display text.
 * SCOPED_TRACE names the row, since a whole table shares one EXPECT line. Operations that change
 * their target get a value built anew for each row, so no row depends on an earlier one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/text/display.h"
#include "testing/path_fixture.h"

namespace tolvane::sql {
namespace engine_sql_value_ops_path_sync_test {

using test::arr;
using test::num;
using test::path;
using test::val;

// Empty text becomes a path of no parts, so the tables can also cover the case where an operation
// has no step to follow.
Idiom maybe_path(const char* text) { return std::string(text).empty() ? Idiom() : path(text); }

// The separator depends on whether anything has been written yet, so a leading path whose text is
// empty leaves no trace in the result. A test that cares about such a path has to check the count
// as well.
std::string texts(const std::vector<Idiom>& paths) {
  std::string out;
  for (const Idiom& p : paths) out += (out.empty() ? "" : " ") + display(p);
  return out;
}

// The index rows show how a number becomes a position: 1.7 is truncated to 1 and -2.5 is clamped
// to 0, but the integer -1 is taken as unsigned bits, lands far past the end and gives NONE. On an
// object the same step is a key, so tags[1] finds '1'. A field step on an array keeps the nesting,
// which is why [[{name: 'a'}], {age: 3}] gives [['a'], NONE].
TEST(PathPick, Steps) {
  struct {
    const char* value;
    const char* path;
    const char* expected;
  } cases[] = {
      {"{a: 1}", "", "{a: 1}"},
      {"'text'", "a", "NONE"},
      {"{tags: ['a', 'b']}", "tags[1]", "'b'"},
      {"{tags: {'1': 'x'}}", "tags[1]", "'x'"},
      {"{tags: ['a', 'b']}", "tags[-1]", "NONE"},
      {"{tags: ['a', 'b']}", "tags[1.7]", "'b'"},
      {"{tags: ['a', 'b']}", "tags[-2.5]", "'a'"},
      {"{tags: ['a', 'b']}", "tags[$]", "'b'"},
      {"{p: [{name: 'a'}, {age: 3}]}", "p.name", "['a', NONE]"},
      {"{p: [[{name: 'a'}], {age: 3}]}", "p.name", "[['a'], NONE]"},
      {"{p: [{name: 'a'}]}", "p[*].name", "['a']"},
      {"{a: {b: 1}}", "a.*.b", "1"},
      {"{a: {b: 1}}", "a[WHERE true]", "NONE"},
      {"{a: [{b: 1}]}", "a[WHERE true]", "[NONE]"},  // no condition is evaluated
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " at " + c.path);
    EXPECT_EQ(display(value_pick(val(c.value), maybe_path(c.path).parts)), display(val(c.expected)));
  }
  // An empty array has no first element, which reads as NONE. All returns an array or object
  // whole, but a number has nothing to spread over and gives NONE.
  EXPECT_EQ(value_pick_first(val("[]")), Value());
  EXPECT_EQ(value_pick_first(val("[4, 5]")), num(4));
  EXPECT_EQ(value_pick_all(val("[1, 2]")), val("[1, 2]"));
  EXPECT_EQ(value_pick_all(val("{a: 1}")), val("{a: 1}"));
  EXPECT_EQ(value_pick_all(num(1)), Value());
}

// A step that finds nothing leaves the value as it was, as t[5] does on three elements. All
// empties an array when it is the last step, yet does nothing to an object because it names no key
// there. Cutting one element closes the gap, so t[1] turns [1, 2, 3] into [1, 3].
TEST(PathCut, Steps) {
  struct {
    const char* value;
    const char* path;
    const char* after;
  } cases[] = {
      {"{a: 1, b: 2}", "a", "{b: 2}"},
      {"{a: 1, b: 2}", "", "{a: 1, b: 2}"},
      {"{a: {b: 1, c: 2}}", "a.b", "{a: {c: 2}}"},
      {"{'1': 1, b: 2}", "[1]", "{b: 2}"},
      {"{a: {b: 1}}", "a.*", "{a: {b: 1}}"},
      {"{t: [1, 2, 3]}", "t[*]", "{t: []}"},
      {"{t: [{a: 1, b: 1}, {a: 2}]}", "t[*].a", "{t: [{b: 1}, {}]}"},
      {"{t: []}", "t[$]", "{t: []}"},
      {"{t: [1, 2, 3]}", "t[$]", "{t: [1, 2]}"},
      {"{t: [1, 2, 3]}", "t[1]", "{t: [1, 3]}"},
      {"{t: [1, 2, 3]}", "t[5]", "{t: [1, 2, 3]}"},
      {"{t: [{a: 1}, [{a: 2}]]}", "t.a", "{t: [{}, [{}]]}"},
      {"5", "a", "5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " at " + c.path);
    Value v = val(c.value);
    value_cut(v, maybe_path(c.path).parts);
    EXPECT_EQ(display(v), display(val(c.after)));
  }
  Value list = val("[1, 2]");
  const Part first[] = {Part(Part::First{})};
  value_cut(list, first);
  EXPECT_EQ(list, val("[2]"));
}

// Only NONE and NULL make way for a new object on the way down; the 5 in {a: 5} blocks a.b and
// stays. Arrays never grow, so t[5] on two elements changes nothing, while [0] on an object
// creates the key '0'.
TEST(PathPut, Steps) {
  struct {
    const char* value;
    const char* path;
    const char* after;
  } cases[] = {
      {"{a: 1}", "", "9"},
      {"NONE", "a.b", "{a: {b: 9}}"},
      {"{a: NULL}", "a.b", "{a: {b: 9}}"},
      {"{a: 5}", "a.b", "{a: 5}"},
      {"{}", "[0]", "{'0': 9}"},
      {"{t: [1, 2]}", "t[0]", "{t: [9, 2]}"},
      {"{t: [1, 2]}", "t[5]", "{t: [1, 2]}"},
      {"{t: [1, 2]}", "t[-1]", "{t: [1, 2]}"},
      {"{t: [{}, 3]}", "t.x", "{t: [{x: 9}, 3]}"},
      {"{t: [{}, {}]}", "t[*].x", "{t: [{x: 9}, {x: 9}]}"},
      {"{t: [[{}]]}", "t.x", "{t: [[{x: 9}]]}"},
      {"{}", "['k']", "{}"},  // a computed key is not evaluated
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " at " + c.path);
    Value v = val(c.value);
    value_put(v, maybe_path(c.path).parts, num(9));
    EXPECT_EQ(display(v), display(val(c.after)));
  }
  // A graph step is stored under its display text as an ordinary key. Reading and cutting in
  // path_sync.cpp do not treat such a step as a key; value_put does.
  Value g = val("{}");
  value_put(g, path("->likes").parts, num(1));
  EXPECT_EQ(g, Value(Object{{{"->likes", num(1)}}}));
}

TEST(PathWalk, Steps) {
  struct {
    const char* value;
    const char* path;
    const char* expected;  // path=value pairs
  } cases[] = {
      {"5", "", "=5"},
      {"{a: 1}", "b", "b=NONE"},
      {"5", "a", "a=NONE"},
      {"5", "a.b[1]", "a.b[1]=NONE"},
      {"{a: NULL}", "a", "a=NULL"},
      {"[10, 20]", "x", "[0]=10 [1]=20"},
            {"{t: [{n: 1}, {m: 2}]}", "t[*].n", "t[0].n=1 t[1].n=NONE"},
      {"{t: [1, 2]}", "t[$]", "t[$]=2"},
      {"{t: []}", "t[$]", "<none>"},
      {"{a: {b: 1}}", "a.*.b", "a[*].b=1"},
      {"{a: 1}", "a[WHERE true]", "<none>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " at " + c.path);
    std::string got;
    for (const auto& [p, v] : value_walk(val(c.value), maybe_path(c.path).parts)) {
      got += (got.empty() ? "" : " ") + display(p) + "=" + display(v);
    }
    EXPECT_EQ(got.empty() ? "<none>" : got, c.expected);
  }
  const Part all[] = {Part(Part::All{})};
  // All names no key, so on a number the walk stops without a pair, whereas a field step there
  // would go on and report NONE.
  EXPECT_TRUE(value_walk(num(5), all).empty());
  // The field is used up at the array: the element itself is the place reached.
  const auto used_up = value_walk(val("[{a: 1}]"), path("a").parts);
  ASSERT_EQ(used_up.size(), 1u);
  EXPECT_EQ(display(used_up[0].first), "[0]");
  EXPECT_EQ(used_up[0].second, val("{a: 1}"));
  // The positions are integer Index parts, as a written numeric index would be.
  const auto pairs = value_walk(val("[7]"), all);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].first, Idiom({Part(Part::Index{Number(std::int64_t{0})})}));
}

TEST(PathRecordId, RidAndPutRecordId) {
  EXPECT_EQ(value_rid(val("{a: 1}")), Value());
  EXPECT_EQ(value_rid(val("{id: person:1}")), val("person:1"));
  EXPECT_EQ(value_rid(num(1)), Value());
  const Thing rid{"person", Id(std::int64_t{1})};
  // The document starts as NONE, and value_put turns it into an object before the id goes in. The
  // later case replaces an existing id and keeps the other entries.
  Value doc;
  value_put_record_id(doc, rid);
  EXPECT_EQ(doc, val("{id: person:1}"));
  Value replaced = val("{id: 5, a: 1}");
  value_put_record_id(replaced, rid);
  EXPECT_EQ(replaced, val("{id: person:1, a: 1}"));
}

// Only arrays directly inside the outer one are opened: [[4]] becomes [4], an empty inner array
// adds nothing, and an object comes back unchanged even if it holds nested arrays.
TEST(PathFlatten, OneLevel) {
  EXPECT_EQ(value_flatten(val("[[1, [2]], 3]")), val("[1, [2], 3]"));
  EXPECT_EQ(value_flatten(val("[1, [2, 3], [[4]]]")), val("[1, 2, 3, [4]]"));
  EXPECT_EQ(value_flatten(val("[[], 1]")), val("[1]"));
  EXPECT_EQ(value_flatten(val("[]")), val("[]"));
  EXPECT_EQ(value_flatten(val("{a: [[1]]}")), val("{a: [[1]]}"));
}

// Places that do not exist are left out here, unlike in value_walk: for t[*].a the element {b: 2}
// adds no path, so the result jumps from t[0].a to t[2].a.
TEST(PathMatching, Steps) {
  struct {
    const char* value;
    const char* path;
    const char* expected;
  } cases[] = {
      {"{tags: [{name: 1}, {name: 2}]}", "tags[*].name", "tags[0].name tags[1].name"},
      {"{tags: [{name: 1}, {name: 2}]}", "tags.name", "tags[0] tags[1]"},
      {"{x: 1}", "x.y", ""},
      {"{x: 1}", "x", "x"},
      {"{x: 1}", "", ""},  // the empty prefix alone
      {"{t: [1, 2]}", "t[$]", "t[$]"},
      {"{t: [1, 2]}", "t[1]", "t[1]"},
      {"{t: [1, 2]}", "t[2]", ""},
      {"{t: []}", "t[*]", ""},
      {"{t: [{a: 1}, {b: 2}, {a: 3}]}", "t[*].a", "t[0].a t[2].a"},
      {"{a: {b: 1}}", "a.*.b", "a[*].b"},
      {"{a: {b: 1}}", "a[0]", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " at " + c.path);
    EXPECT_EQ(texts(value_matching_paths(val(c.value), maybe_path(c.path).parts)), c.expected);
  }
  // The given prefix is put in front of each path found, so positions in a bare array come out
  // under tags.
  EXPECT_EQ(texts(value_matching_paths_under(val("[10, 20]"), std::vector<Part>{Part(Part::All{})}, path("tags"))),
            "tags[0] tags[1]");
}

TEST(PathAll, DepthFirstWithArraysLastToFirst) {
  const Value v = val("{a: {b: 1}, c: [1, 2]}");
  // The first flag adds the paths of objects that have entries below them, here a. The second adds
  // the paths of array elements, here c[1] and c[0]; without it an array counts as one place, c.
  EXPECT_EQ(texts(value_all_paths(v, true, true, Idiom())), "a a.b c c[1] c[0]");
  EXPECT_EQ(texts(value_all_paths(v, false, false, Idiom())), "a.b c");
  EXPECT_EQ(texts(value_all_paths(val("{name: 'x'}"), false, false, Idiom())), "name");
  EXPECT_EQ(texts(value_all_paths(val("{}"), true, true, path("p"))), "p");
  EXPECT_EQ(texts(value_all_paths(val("[1, 2]"), false, true, Idiom())), "[1] [0]");
  EXPECT_EQ(value_all_paths(val("[1, 2]"), false, true, Idiom()).size(), 3u) << "the empty prefix first";
  // A prefix ending in * loses it before the parts below are added.
  EXPECT_EQ(texts(value_all_paths(val("[{a: 1}]"), false, true, path("t[*]"))), "t t[0].a");
  EXPECT_EQ(texts(value_all_paths(val("{tags: [1, 2, 3]}"), false, true, Idiom())),
            "tags tags[2] tags[1] tags[0]");
}

// Each pass wraps the previous value in an object under a, so the number ends up 3000 levels down
// and is the only leaf, reached by a path of 3000 parts.
TEST(PathAll, DeepValuesAreWalkedWithoutRecursion) {
  Value v = num(1);
  for (int i = 0; i < 3000; ++i) {
    Object o;
    o.entries.emplace("a", std::move(v));
    v = Value(std::move(o));
  }
  const auto paths = value_all_paths(v, false, false, Idiom());
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].parts.size(), 3000u);
}

}  // namespace engine_sql_value_ops_path_sync_test
}  // namespace tolvane::sql
