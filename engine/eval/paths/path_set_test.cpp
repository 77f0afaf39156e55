/*
 * Runs value_set on small targets and checks both the value it leaves behind and, where a step
 * fails, how much had already been written. Successful writes come as a table of source texts,
 * parsed, written and compared by display. Steps built by hand cover computed values and First.
 * The remaining tests use failing values and very long paths to pin the order of writes, which
 * decides what survives an error.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/eval/paths/path.h"
#include "testing/path_fixture.h"

namespace tolvane::eval {
namespace engine_eval_paths_path_set_test {

using namespace sql;  // the values and syntax trees under test

using test::arr;
using test::failing;
using test::num;
using test::path;
using test::shown_void;
using test::str;
using test::val;

// Both overloads end in value_set with a frame built from the fixture's context, options and
// transaction. No document is passed here; a WHERE condition gets its own, since the writer lends
// it the element under test.
class PathSet : public test::ComputeTest {
 protected:
  Result<void> set(Value& target, std::span<const Part> p, Value v) {
    return value_set(target, dbs::Frame(ctx_, opt_, *txn_), p, std::move(v));
  }
  Result<void> set(Value& target, const Idiom& p, Value v) {
    return set(target, test::parts(p), std::move(v));
  }
};

// All four members are source text. An empty path stands for a path without parts, which replaces
// the whole target.
struct Case {
  const char* target;
  const char* path;
  const char* value;
  const char* after;
};

TEST_F(PathSet, StepsOnObjectsArraysAndOtherValues) {
  const Case cases[] = {
      // through nothing: objects grow
      {"NONE", "a.b.c", "1", "{a: {b: {c: 1}}}"},
      {"{a: NULL}", "a.b.c", "1", "{a: {b: {c: 1}}}"},
      {"{a: NONE, z: 1}", "a", "2", "{a: 2, z: 1}"},
      {"{a: {x: 1}}", "a.b", "2", "{a: {b: 2, x: 1}}"},
      {"NONE", "[0]", "1", "{'0': 1}"},
      {"NONE", "[1.5]", "1", "{'1.5f': 1}"},
      {"NONE", "['k']", "1", "{k: 1}"},
      {"NONE", "a[$]", "1", "{a: {}}"},  // Last does nothing on an object, which stays
      {"{a: 5}", "a.b", "1", "{a: 5}"},
      {"{a: 'x'}", "a[0]", "1", "{a: 'x'}"},
      {"{a: person:1}", "a.name", "'n'", "{a: person:1}"},  // never followed
      {"{a: {x: 1}}", "a.*", "1", "{a: {x: 1}}"},
      // arrays never grow
      {"{t: [1, 2]}", "t[0]", "9", "{t: [9, 2]}"},
      {"{t: [1, 2]}", "t[5]", "9", "{t: [1, 2]}"},
      {"{t: [1, 2]}", "t[-1]", "9", "{t: [1, 2]}"},
      {"{t: [1, 2]}", "t[-1.5]", "9", "{t: [9, 2]}"},
      {"{t: [1, 2]}", "t[$]", "9", "{t: [1, 9]}"},
      {"{t: []}", "t[$]", "9", "{t: []}"},
      {"{t: [1, 2]}", "t[*]", "0", "{t: [0, 0]}"},
      {"{t: [{}, {}]}", "t[*].x", "0", "{t: [{x: 0}, {x: 0}]}"},
      {"{t: [1, {x: 1}, NONE]}", "t.x", "5", "{t: [1, {x: 5}, {x: 5}]}"},
      {"{t: [[{}], {}]}", "t.x", "5", "{t: [[{x: 5}], {x: 5}]}"},
      {"{t: [1, 2]}", "t['x']", "5", "{t: [1, 2]}"},
      // WHERE: every match, or the k-th match when an index follows
      {"{t: [1, 5, 2, 6]}", "t[WHERE $this > 1]", "0", "{t: [1, 0, 0, 0]}"},
      {"{t: [1, 5, 2, 6]}", "t[WHERE $this > 9]", "0", "{t: [1, 5, 2, 6]}"},
      {"{t: [1, 5, 2, 6]}", "t[WHERE $this > 1][1]", "0", "{t: [1, 5, 0, 6]}"},
      {"{t: [1, 5, 2, 6]}", "t[WHERE $this > 1][3]", "0", "{t: [1, 5, 2, 6]}"},
      {"{t: [{v: 1}, {v: 2}]}", "t[WHERE v > 1].w", "0", "{t: [{v: 1}, {v: 2, w: 0}]}"},
      // an empty path replaces the whole target
      {"{a: 1}", "", "5", "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " at " + c.path + " = " + c.value);
    Value t = val(c.target);
    // The empty text is not handed to the path parser: an Idiom without parts makes the writer
    // take its first exit.
    const Idiom p = std::string(c.path).empty() ? Idiom() : path(c.path);
    const auto r = set(t, p, val(c.value));
    ASSERT_TRUE(r.has_value()) << shown_void(r);
    // The expected text is parsed and displayed too, so its spacing need not match what display
    // prints.
    EXPECT_EQ(display(t), display(val(c.after)));
  }
}

// A computed step must yield a number on an array and a text on an object; any other pairing
// succeeds and writes nothing. With First on NONE, the target becomes an object before the step is
// looked at, so {} remains.
TEST_F(PathSet, ComputedStepsSelectByKindAndGraphStepsNameAKey) {
  const Part pos[] = {Part(num(1))};
  const Part key[] = {Part(str("k"))};
  const Part first[] = {Part(Part::First{})};
  struct {
    const char* target;
    std::span<const Part> path;
    const char* after;
  } cases[] = {
      {"[1, 2]", pos, "[1, 0]"},
      {"{'1': 1}", pos, "{'1': 1}"},  // a number names no key
      {"[1, 2]", key, "[1, 2]"},      // a text names no position
      {"{k: NULL}", key, "{k: 0}"},
      {"[1, 2]", first, "[0, 2]"},
      {"NONE", first, "{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    Value t = val(c.target);
    ASSERT_TRUE(set(t, c.path, num(0)).has_value());
    EXPECT_EQ(display(t), display(val(c.after)));
  }
  Value t = val("{}");
  ASSERT_TRUE(set(t, path("->likes"), num(1)).has_value());
  EXPECT_EQ(t, Value(Object{{{"->likes", num(1)}}}));
}

TEST_F(PathSet, AFailedConditionKeepsWhatWasWrittenInTheSimpleFormOnly) {
  // The failing element sits at position 2, with truthy ones on both sides, so the result shows
  // what was written before it and that nothing after it was.
  const Value start = arr({num(1), num(1), failing(), num(1)});
  Value simple = Value(Object{{{"t", start}}});
  auto r = set(simple, path("t[WHERE $this]"), num(0));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().name(), "InvalidModel");
  EXPECT_EQ(simple, Value(Object{{{"t", arr({num(0), num(0), failing(), num(1)})}}}));

  Value picked = Value(Object{{{"t", start}}});
  // The first match alone would satisfy [0], yet every condition is evaluated before the copies
  // are written back, so the failure at position 2 leaves position 0 at 1.
  r = set(picked, path("t[WHERE $this][0]"), num(0));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(picked, Value(Object{{{"t", start}}})) << "nothing changes in the two-stage form";
}

// The field step builds its new object aside, and the computed step inside it fails before the
// insert, so key a never appears.
TEST_F(PathSet, AFailedWriteIntoANewObjectLeavesNoEntry) {
  Value t = val("{}");
  const Part p[] = {Part(Part::Field{Ident{"a"}}), Part(failing())};
  const auto r = set(t, p, num(1));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(t, val("{}"));
}

TEST_F(PathSet, FanOutStopsAtTheFirstFailureInElementOrder) {
  // Element 2 and element 5 fail with errors of their own: element 2's is reported; 0 and 1
  // stay written, the ones after 2 are never reached.
  Value t = arr({arr({num(1)}), arr({num(1)}), arr({failing()}), arr({num(1)}), arr({num(1)}),
                 arr({test::param("missing")})});
  // All passes each inner array on to the WHERE step, where $this is that array's own element. No
  // index follows, so matches are written at once.
  const Part p[] = {Part(Part::All{}), Part(Part::Where{test::param("this")})};
  const auto r = set(t, p, num(0));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().name(), "InvalidModel");
  EXPECT_EQ(t, arr({arr({num(0)}), arr({num(0)}), arr({failing()}), arr({num(1)}), arr({num(1)}),
                    arr({test::param("missing")})}));
}

// Each path part costs one more nested call of set, and so one more frame guard: 200 parts fit,
// 5000 do not.
TEST_F(PathSet, VeryLongPathsFailInsteadOfExhaustingTheStack) {
  Value t;
  const auto ok = set(t, test::repeated_field(200), num(1));
  ASSERT_TRUE(ok.has_value()) << shown_void(ok);
  EXPECT_EQ(t, test::nested_objects(200, num(1)));

  Value deep;
  const auto r = set(deep, test::repeated_field(5000), num(1));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().name(), "ComputationDepthExceeded");
  // The outermost target was turned from nothing into an object in place before the descent, and
  // the error does not undo that, hence {} and not NONE.
  EXPECT_EQ(deep, val("{}")) << "the new objects go in only once written";
}

}  // namespace engine_eval_paths_path_set_test
}  // namespace tolvane::eval
