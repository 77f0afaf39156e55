/*
 * Checks that value_del removes what a path reaches and leaves the rest as it was. Most cases are
 * table rows that parse a target, delete along a path and compare the displayed result; some steps
 * are built as parts by hand. The failure tests compare the target with how far the delete had
 * come, because a failed delete is not rolled back. The last test takes remove_positions alone,
 * the helper behind a delete that ends in WHERE.
 */
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "engine/eval/paths/path.h"
#include "engine/sql/value_ops/path_walk.h"
#include "testing/path_fixture.h"

namespace tolvane::eval {
namespace engine_eval_paths_path_del_test {

using namespace sql;  // the values and syntax trees under test

using test::arr;
using test::failing;
using test::num;
using test::path;
using test::shown_void;
using test::str;
using test::val;

class PathDel : public test::ComputeTest {
 protected:
  Result<void> del(Value& target, std::span<const Part> p) {
    return value_del(target, dbs::Frame(ctx_, opt_, *txn_), p);
  }
  Result<void> del(Value& target, const Idiom& p) { return del(target, test::parts(p)); }
};

struct Case {
  const char* target;
  const char* path;
  const char* after;
};

TEST_F(PathDel, StepsOnObjectsArraysAndOtherValues) {
  // The rows show where odd indexes land: -1 removes nothing, while -1.5 and NaN remove position
  // 0. An index after WHERE counts among the matches: in [1, 5, 6] the condition $this > 1 matches
  // 5 and 6, so [0] deletes the 5 and leaves [1, 6]. [2] is past the two matches and changes
  // nothing, although the array has a position 2.
  const Case cases[] = {
      // objects
      {"{a: {b: 1, c: 2}}", "a.b", "{a: {c: 2}}"},
      {"{a: {b: 1}}", "a.b", "{a: {}}"},
      {"{a: NULL}", "a.b", "{a: NULL}"},
      {"{z: 1}", "a.b", "{z: 1}"},
      {"{a: NULL}", "a", "{}"},
      {"{'1': 1, b: 2}", "[1]", "{b: 2}"},
      {"{k: 1, b: 2}", "['k']", "{b: 2}"},
      {"{a: {x: 1}}", "a.*", "{a: {x: 1}}"},
      {"{a: {x: 1}}", "a->likes", "{a: {x: 1}}"},
      {"{a: 'text'}", "a[0]", "{a: 'text'}"},
      {"{a: person:1}", "a.name", "{a: person:1}"},
      // arrays
      {"{t: ['x', 'y', 'z']}", "t[1]", "{t: ['x', 'z']}"},
      {"{t: ['x', 'y', 'z']}", "t[$]", "{t: ['x', 'y']}"},
      {"{t: []}", "t[$]", "{t: []}"},
      {"{t: ['x', 'y', 'z']}", "t[-1]", "{t: ['x', 'y', 'z']}"},
      {"{t: ['x', 'y', 'z']}", "t[-1.5]", "{t: ['y', 'z']}"},
      {"{t: ['x', 'y', 'z']}", "t[NaN]", "{t: ['y', 'z']}"},
      {"{t: ['x', 'y', 'z']}", "t[9]", "{t: ['x', 'y', 'z']}"},
      {"{t: ['x', 'y', 'z']}", "t[*]", "{t: []}"},
      {"{t: [{a: 1, b: 1}, {a: 2}]}", "t[*].a", "{t: [{b: 1}, {}]}"},
      {"{t: [1, {x: 1, y: 2}, NONE]}", "t.x", "{t: [1, {y: 2}, NONE]}"},
      {"{t: [[{x: 1}], {x: 2, y: 2}]}", "t.x", "{t: [[{}], {y: 2}]}"},
      {"{t: [[1, 2], [3]]}", "t...", "{t: [[1, 2], [3]]}"},
      // the three WHERE forms
      {"{t: [1, 2, 3, 4, 5]}", "t[WHERE $this IN [1, 3]]", "{t: [2, 4, 5]}"},
      {"{t: [{v: 1, w: 1}, {v: 2, w: 2}]}", "t[WHERE v > 1].w", "{t: [{v: 1, w: 1}, {v: 2}]}"},
      {"{t: [5, 6, 7]}", "t[WHERE $this > 1][0]", "{t: [6, 7]}"},
      {"{t: [1, 5, 6]}", "t[WHERE $this > 1][0]", "{t: [1, 6]}"},
      {"{t: [1, 5, 6]}", "t[WHERE $this > 1][2]", "{t: [1, 5, 6]}"},
      {"{t: [{a: 1, b: 1}, {a: 2, b: 2}]}", "t[WHERE a > 0][1].b", "{t: [{a: 1, b: 1}, {a: 2}]}"},
      // other values
      {"NONE", "a", "NONE"},
      {"5", "a", "5"},
      {"{a: 1}", "", "{a: 1}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " at " + c.path);
    Value t = val(c.target);
    // The empty path is made directly instead of parsed; with no step to take, the delete returns
    // at once.
    const Idiom p = std::string(c.path).empty() ? Idiom() : path(c.path);
    const auto r = del(t, p);
    ASSERT_TRUE(r.has_value()) << shown_void(r);
    EXPECT_EQ(display(t), display(val(c.after)));
  }
}

TEST_F(PathDel, StepsWithoutASyntaxOfTheirOwn) {
  // A part holding a plain value is a computed step: on an array it must give a number and on an
  // object a string. So the number 1 leaves {'1': 1} alone, though the index step [1] in the table
  // above deletes that key.
  const Part first[] = {Part(Part::First{})};
  const Part pos[] = {Part(num(1))};
  const Part key[] = {Part(str("k"))};
  const Part all[] = {Part(Part::All{})};
  struct {
    const char* target;
    std::span<const Part> path;
    const char* after;
  } cases[] = {
      {"['x', 'y', 'z']", first, "['y', 'z']"},
      {"[]", first, "[]"},
      {"['x', 'y']", pos, "['x']"},
      {"{'1': 1}", pos, "{'1': 1}"},
      {"{k: 1, j: 2}", key, "{j: 2}"},
      {"['k']", key, "['k']"},
      {"{a: 1}", all, "{a: 1}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    Value t = val(c.target);
    ASSERT_TRUE(del(t, c.path).has_value());
    EXPECT_EQ(display(t), display(val(c.after)));
  }
}

TEST_F(PathDel, WhereRemovesNothingUntilEveryConditionHasRun) {
  // The conditions for the first two elements hold before the third fails, so a removal made along
  // the way would show. Both paths gather their matches first and return with the array whole.
  const Value start = arr({num(1), num(1), failing(), num(1)});
  for (const char* p : {"t[WHERE $this]", "t[WHERE $this][0]"}) {
    SCOPED_TRACE(p);
    Value t = Value(Object{{{"t", start}}});
    const auto r = del(t, path(p));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().name(), "InvalidModel");
    EXPECT_EQ(t, Value(Object{{{"t", start}}}));
  }
  // The element-by-element form keeps what it did before the failure.
  Value t = Value(Object{{{"t", arr({val("{a: 1, b: 1}"), val("{a: 1, b: 1}"),
                                     Value(Object{{{"a", failing()}}})})}}});
  const auto r = del(t, path("t[WHERE a].b"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(t, Value(Object{{{"t", arr({val("{a: 1}"), val("{a: 1}"),
                                        Value(Object{{{"a", failing()}}})})}}}));
}

TEST_F(PathDel, FanOutStopsAtTheFirstFailureInElementOrder) {
  // The inner arrays are filtered in turn. The third one fails, so the fourth keeps its 1, which a
  // further step would have removed.
  Value t = arr({arr({num(1)}), arr({num(1)}), arr({failing()}), arr({num(1)}),
                 arr({test::param("missing")})});
  const Part p[] = {Part(Part::All{}), Part(Part::Where{test::param("this")})};
  const auto r = del(t, p);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().name(), "InvalidModel");
  EXPECT_EQ(t, arr({arr({}), arr({}), arr({failing()}), arr({num(1)}),
                    arr({test::param("missing")})}));
}

// Positions refer to the array as it was before the call: {0, 2} leaves 1, 3 and 4, where erasing
// 0 first and then position 2 would hit the 3. Position 9 lies past the end and is ignored.
TEST(RemovePositions, RemovesInOnePassKeepingOrder) {
  struct {
    std::unordered_set<std::size_t> positions;
    std::vector<int> after;
  } cases[] = {
      {{}, {0, 1, 2, 3, 4}},
      {{0, 2}, {1, 3, 4}},
      {{4}, {0, 1, 2, 3}},
      {{0, 1, 2, 3, 4}, {}},
      {{9}, {0, 1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    Array a;
    for (int i = 0; i < 5; ++i) a.values.push_back(test::num(i));
    remove_positions(a, c.positions);
    Array expected;
    for (int i : c.after) expected.values.push_back(test::num(i));
    EXPECT_EQ(a, expected);
  }
}

}  // namespace engine_eval_paths_path_del_test
}  // namespace tolvane::eval
