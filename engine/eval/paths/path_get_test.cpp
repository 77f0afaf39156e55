/*
 * Runs the path read value_get on values written as query text or built by hand, and checks what
 * comes back. Most tests are tables: a row gives a value, a path and the expected answer, and a
 * trace names the row that fails. Rows that stay inside a value expect an answer. Rows that reach
 * a record id or an edge expect the error of the SELECT behind it, because the fixture has no
 * namespace selected. The remaining tests fix the shape of those SELECTs, the order in which
 * errors are reported, the path length limit and the walk of deeply nested arrays.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/eval/paths/path.h"
#include "engine/sql/ast/entry.h"
#include "engine/sql/ast/future.h"
#include "engine/sql/ast/statements/select.h"
#include "engine/sql/value/edges.h"
#include "testing/path_fixture.h"

namespace tolvane::eval {
namespace engine_eval_paths_path_get_test {

using namespace sql;  // the values and syntax trees under test

using test::arr;
using test::flt;
using test::num;
using test::path;
using test::str;
using test::val;

class PathGet : public test::ComputeTest {
 protected:
  // Each call builds a new frame on the fixture's context, options and transaction. The doc given
  // here becomes the document that computed steps start with; a WHERE step replaces it by the
  // element under test.
  Result<Value> get(const Value& v, std::span<const Part> p, const CurrentDoc* doc = nullptr) {
    return value_get(v, dbs::Frame(ctx_, opt_, *txn_, doc), p);
  }
  // The idiom is often a temporary of the calling expression. It lives until that expression ends,
  // so its parts stay valid for the whole read, and the returned Value is a separate result.
  Result<Value> get(const Value& v, const Idiom& p) { return get(v, test::parts(p)); }
};

struct Case {
  const char* value;
  const char* path;
  const char* expected;  // a value in query text
};

// Rows worth tracing: t[WHERE $this > 1][1] first keeps [5, 2, 6] and then indexes that new array,
// giving 2 and not the 5 at position 1 of the source. In p.n the nested array keeps its shape, and
// an element without the field leaves NONE in its place instead of being dropped. An index on an
// object is looked up as a key, so [1] finds '1' while a[0] on {b: 1} finds nothing.
TEST_F(PathGet, StepsOnObjectsArraysAndOtherValues) {
  const Case cases[] = {
      // objects
      {"{a: {b: 1}}", "a.b", "1"},
      {"{a: 1}", "b", "NONE"},
      {"{a: {b: 1}}", "a.*.b", "1"},
      {"{'1': 'x'}", "[1]", "'x'"},
      {"{x: 5}", "['x']", "5"},
      {"{x: 5}", "a[WHERE true]", "NONE"},
      {"{a: {b: 1}}", "a[0]", "NONE"},
      {"{a: {b: 1}}", "a[$]", "NONE"},
      // arrays
      {"{t: [1, 2, 3]}", "t[0]", "1"},
      {"{t: [1, 2, 3]}", "t[-1]", "NONE"},
      {"{t: [1, 2, 3]}", "t[1.9]", "2"},
      {"{t: [1, 2, 3]}", "t[-2.5]", "1"},
      {"{t: [1, 2, 3]}", "t[7]", "NONE"},
      {"{t: [1, 2, 3]}", "t[$]", "3"},
      {"{t: []}", "t[$]", "NONE"},
      {"{t: [1, 2, 3]}", "t[*]", "[1, 2, 3]"},
      {"{t: [[1, 2], [3]]}", "t...", "[[1, 2], [3]]"},
      {"{t: [[1, 2], [3]]}", "t[*]", "[[1, 2], [3]]"},
      {"{p: [{n: 'a'}, {age: 3}]}", "p.n", "['a', NONE]"},
      {"{p: [{n: 'a'}, [{n: 'b'}, 5]]}", "p.n", "['a', ['b', NONE]]"},
      {"{p: [{n: 1}, {n: 2}]}", "p[*].n", "[1, 2]"},
      {"{t: [1, 5, 2, 6]}", "t[WHERE $this > 1]", "[5, 2, 6]"},
      {"{t: [1, 5, 2, 6]}", "t[WHERE $this > 1][1]", "2"},
      {"{t: [{v: 1}, {v: 7}]}", "t[WHERE v > 1].v", "[7]"},
      {"{t: ['a', 'b']}", "t['x']", "NONE"},
      // other values: only Flatten goes on
      {"{a: 1}", "a.b", "NONE"},
      {"{a: 'text'}", "a[0]", "NONE"},
      {"{a: 1}", "a...", "1"},
      {"{a: NULL}", "a.b", "NONE"},
      // the id of a record whose id is an object or array is read into without a SELECT
      {"{id: person:{a: 1}}", "id.a", "1"},
      {"{id: person:[1, 2]}", "id[1]", "2"},
      {"{id: person:{a: 1}}", "id", "person:{a: 1}"},
      {"{id: 5}", "id.a", "NONE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " at " + c.path);
    const auto r = get(val(c.value), path(c.path));
    ASSERT_TRUE(r.has_value()) << shown(r);
    // Both sides are compared as display text, with the expected text parsed first so that its
    // spacing does not matter.
    EXPECT_EQ(display(*r), display(val(c.expected)));
  }
}

// The parts are built directly here to reach branches by type. A part holding a Value is computed
// first: on an array only a number selects an element, on an object only a string selects an
// entry.
TEST_F(PathGet, StepsWithoutASyntaxOfTheirOwn) {
  const Value list = val("[{a: 1}, {a: 2}, 3]");
  // These arrays must outlive the table below, whose rows hold only spans over them.
  const Part first[] = {Part(Part::First{})};
  const Part method[] = {Part(Part::Method{"len", {}})};
  const Part start[] = {Part(Part::Start{num(1)})};
  const Part computed_pos[] = {Part(num(1))};
  const Part computed_text[] = {Part(str("a"))};
  struct {
    Value value;
    std::span<const Part> path;
    const char* expected;
  } cases[] = {
      {list, first, "{a: 1}"},
      {val("[]"), first, "NONE"},
      {val("{a: 1}"), first, "NONE"},
      {list, method, "[NONE, NONE, NONE]"},  // applied to each element, never called
      {val("{a: 1}"), method, "NONE"},
      {list, start, "[NONE, NONE, NONE]"},
      {list, computed_pos, "{a: 2}"},
      {val("{'1': 5}"), computed_pos, "NONE"},  // a number is no object key here
      {list, computed_text, "NONE"},
      {val("{a: 7}"), computed_text, "7"},
      {val("{a: 7}"), {}, "{a: 7}"},
      {val("person:1"), {}, "person:1"},  // an empty path does not fetch
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(display(c.value) + " expecting " + c.expected);
    const auto r = get(c.value, c.path);
    ASSERT_TRUE(r.has_value()) << shown(r);
    EXPECT_EQ(display(*r), display(val(c.expected)));
  }
}

// The names "coordinates" and "geometries" exclude each other: a collection answers only the
// second, other shapes only the first.
TEST_F(PathGet, GeometryAnswersTypeAndCoordinates) {
  const Value point = Value(Geometry(geo::Point{1, 2}));
  geo::Collection collection;
  collection.geometries.push_back(Geometry(geo::Point{1, 2}));
  collection.geometries.push_back(Geometry(geo::Line{{{0, 0}, {3, 4}}}));
  const Value coll = Value(Geometry(std::move(collection)));
  // With no interiors the coordinates still hold a list of rings, here just one, so each number
  // sits three arrays deep: rings, points, then x and y.
  const Value poly = Value(Geometry(geo::Polygon{geo::Line{{{0, 0}, {1, 0}, {0, 0}}}, {}}));
  struct {
    const Value& value;
    const char* path;
    Value expected;
  } cases[] = {
      {point, "type", str("Point")},
      {point, "coordinates", arr({flt(1), flt(2)})},
      {point, "coordinates[1]", flt(2)},
      {point, "geometries", Value()},
      {point, "other", Value()},
      {poly, "type", str("Polygon")},
      {poly, "coordinates",
       arr({arr({arr({flt(0), flt(0)}), arr({flt(1), flt(0)}), arr({flt(0), flt(0)})})})},
      {coll, "type", str("GeometryCollection")},
      {coll, "coordinates", Value()},
      {coll, "geometries",
       arr({arr({flt(1), flt(2)}), arr({arr({flt(0), flt(0)}), arr({flt(3), flt(4)})})})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto r = get(c.value, path(c.path));
    ASSERT_TRUE(r.has_value()) << shown(r);
    EXPECT_EQ(display(*r), display(c.expected));
  }
  // This differs from "coordinates[1]" above, where the index meets the plain array already made
  // from the geometry.
  const Part index[] = {Part(Part::Index{Number(std::int64_t{0})})};
  EXPECT_EQ(*get(point, index), Value()) << "only field steps apply to a geometry";
}

// Record ids and edges are read through a SELECT in the caller's transaction; whatever that
// SELECT answers (here: that no namespace is selected) reaches the caller unchanged.
TEST_F(PathGet, RecordIdsAndGraphStepsGoThroughTheSelect) {
  // An edge value takes a branch of its own in the reader: the whole value becomes the target of a
  // record SELECT, and the path goes on from the records found.
  Edges edges;
  edges.from = Thing{"person", Id(std::int64_t{1})};
  const Value future = Value(Future{});
  struct {
    Value value;
    const char* path;
  } cases[] = {
      {val("person:1"), "name"},
      {val("person:1"), "->likes"},
      {val("person:1"), "->likes.name"},
      {val("{a: person:1}"), "a.name"},
      {val("{id: person:1}"), "->likes"},
      {val("{id: person:1}"), "id.name"},
      {val("[person:1, person:2]"), "name"},
      {Value(edges), "name"},
  };
  // The rows arrive by different routes. For {id: person:1} at id.name the record's own id is a
  // number, not an object or array, so it cannot be read into and the record itself has to be
  // fetched.
  for (const auto& c : cases) {
    SCOPED_TRACE(display(c.value) + " at " + c.path);
    const auto r = get(c.value, path(c.path));
    ASSERT_FALSE(r.has_value()) << shown(r);
    EXPECT_EQ(r.error().name(), "NsEmpty") << r.error().to_string();
  }
  // A graph step on an object without a record id reaches nothing.
  EXPECT_EQ(*get(val("{id: 5}"), path("->likes")), Value());
}

TEST_F(PathGet, AFutureIsEvaluatedEvenWithFuturesOff) {
  // With futures already on, the test would pass even if the reader no longer switched them on for
  // itself.
  ASSERT_FALSE(opt_.futures());
  // The block of the future is run, and the path reads what it gives.
  const auto r = get(Value(Future{Block({Entry(val("{a: 1}"))})}), path("a"));
  ASSERT_TRUE(r.has_value()) << shown(r);
  EXPECT_EQ(*r, val("1"));
}

TEST_F(PathGet, SelectsAreBuiltAsFixedStatements) {
  const Thing rid{"person", Id(std::int64_t{1})};
  const SelectStatement rec = record_select_statement(Value(rid));
  ASSERT_EQ(rec.expr.fields.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<Field::All>(rec.expr.fields[0]));
  EXPECT_FALSE(rec.expr.single);
  ASSERT_EQ(rec.what.values.size(), 1u);
  EXPECT_EQ(rec.what.values[0], Value(rid));
  // Copying only the fields and the target onto a default statement makes the comparison fail as
  // soon as record_select_statement sets another clause.
  SelectStatement defaults;
  defaults.expr = rec.expr;
  defaults.what = rec.what;
  EXPECT_EQ(rec, defaults) << "every other clause at its default";

  const Idiom graph = path("->(likes, knows WHERE since > 1)");
  ASSERT_EQ(graph.parts.size(), 1u);
  const Graph& g = std::get<Graph>(graph.parts[0]);
  const SelectStatement edge = edge_select_statement(rid, g);
  ASSERT_EQ(edge.what.values.size(), 1u);
  // The edge is held in a Box, so the pointer must be checked before the double access below.
  const auto* e = std::get_if<Box<Edges>>(&edge.what.values[0].variant());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ((*e)->dir, Dir::Out);
  EXPECT_EQ((*e)->from, rid);
  EXPECT_EQ((*e)->what, g.what);
  EXPECT_EQ(edge.cond, g.cond);
  // Two absent conditions would also compare equal, so this makes sure that one was really carried
  // over.
  EXPECT_TRUE(edge.cond.has_value());
}

TEST_F(PathGet, WhereFiltersWithTheElementAsDocumentAndFailsOnTheFirstBadCondition) {
  const auto filtered = get(val("{x: [{v: 1}, {v: 2}, {v: 3}]}"), path("x[WHERE v >= 2]"));
  ASSERT_TRUE(filtered.has_value()) << shown(filtered);
  EXPECT_EQ(*filtered, val("[{v: 2}, {v: 3}]"));

  // The first element is truthy and kept, the second fails when $this is computed. The error
  // leaves the loop at once, so the third is not tested and the kept element is not returned.
  Array bad = {{num(1), test::failing(), num(2)}};
  const Value holder = Value(Object{{{"x", Value(bad)}}});
  const auto r = get(holder, path("x[WHERE $this]"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().name(), "InvalidModel");
}

TEST_F(PathGet, FanOutReportsTheFirstFailureInElementOrder) {
  // Elements 2 and 5 fail, each with an error of its own; element 2's is the answer.
  const Value list = arr({arr({num(1)}), arr({num(1)}), arr({test::failing()}), arr({num(1)}),
                          arr({num(1)}), arr({test::param("missing")})});
  // All starts one read per inner array, and Where then computes $this for the element inside,
  // which is what makes the planted expressions run.
  const Part p[] = {Part(Part::All{}), Part(Part::Where{test::param("this")})};
  const auto r = get(list, p);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().name(), "InvalidModel");
}

TEST_F(PathGet, PathLengthIsBoundedAt120) {
  // One level more than the longest allowed path: 120 steps leave {a: 7}, the innermost object. At
  // 121 the value would still have a field to give, so the error can only come from the path's
  // length, which is checked before the first step.
  const Value deep = test::nested_objects(121, num(7));
  const auto at120 = get(deep, test::repeated_field(120));
  ASSERT_TRUE(at120.has_value()) << shown(at120);
  EXPECT_EQ(*at120, val("{a: 7}"));
  const auto at121 = get(deep, test::repeated_field(121));
  ASSERT_FALSE(at121.has_value());
  EXPECT_EQ(at121.error().name(), "ComputationDepthExceeded");
  EXPECT_EQ(at121.error().to_string(),
            "Reached excessive computation depth due to functions, subqueries, or futures");
}

TEST_F(PathGet, DeeplyNestedArraysAreWalkedWithoutDeepRecursion) {
  // Both nests grow together, so after the loop they have 20000 arrays each, around {x: 1} in one
  // and around 1 in the other.
  Value v = val("{x: 1}");
  Value expected = num(1);
  for (int i = 0; i < 20000; ++i) {
    // Moved in, not listed: a braced list would copy the whole nest each time.
    Array outer;
    outer.values.push_back(std::move(v));
    v = Value(std::move(outer));
    Array outer_expected;
    outer_expected.values.push_back(std::move(expected));
    expected = Value(std::move(outer_expected));
  }
  // The path has a single field step, which passes through all the arrays without being used up
  // and is consumed only at the object in the middle.
  const auto r = get(v, path("x"));
  ASSERT_TRUE(r.has_value()) << r.error().to_string();
  EXPECT_EQ(*r, expected);
}

}  // namespace engine_eval_paths_path_get_test
}  // namespace tolvane::eval
