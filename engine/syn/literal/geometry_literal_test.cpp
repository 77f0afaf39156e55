// Geometry literals: input -> outcome.
#include "engine/syn/literal/geometry_literal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/syn/frame/depth.h"
#include "testing/literal_cases.h"

namespace tolvane::syn {
namespace engine_syn_literal_geometry_literal_test {

using test::fail_at;
using test::rec_at;
using test::run_table;

// Expected text of the final error from a list with no comma or "]" after an item. The column is
// that of the first character past any space.
std::string unclosed_at(int column) { return "fail Missing closing delimiter at line 1 column " + std::to_string(column); }

TEST(GeometryLiteral, PointTable) {
  // "(1e, 2)" and "(1, 2E+)" are final errors placed right behind the exponent mark or its sign,
  // at columns 4 and 8. Other bad points fall back to column 1, whatever went wrong inside:
  // "(0x10, 1)" reads 0 and then finds "x" where a comma belongs, and "(-inf, 0)" has a sign
  // before a word.
  run_table("geometry_literal", geometry_literal,
            {
                {"(1, 2)", "ok point(1, 2) | "},
                {"( -1.5 , 2e3 )", "ok point(-1.5, 2000) | "},
                {"(+1,.5)", "ok point(1, 0.5) | "},
                {"(1., -.25e+1)", "ok point(1, -2.5) | "},
                {"(1, 2) x", "ok point(1, 2) |  x"},
                {"(nan, INF)", "ok point(NaN, inf) | "},
                {"(NaN, Infinity)", "ok point(NaN, inf) | "},
                {"(1e400, 1e-400)", "ok point(inf, 0) | "},
                // A point that does not read is left to the object form, whose miss is reported.
                {"(1 + 1, 2)", rec_at(1)},
                {"(-inf, 0)", rec_at(1)},
                {"(1, 2", rec_at(1)},
                {"(1)", rec_at(1)},
                {"(1, 2, 3)", rec_at(1)},
                {"(1e, 2)", fail_at(4)},
                {"(1, 2E+)", fail_at(8)},
                {"(0x10, 1)", rec_at(1)},
                {"($a, 1)", rec_at(1)},
                {"", rec_at(1)},
            });
}

TEST(GeometryLiteral, ObjectTable) {
  // Column 3 in many rows is the first member after "{ ", where the last alternative gives up.
  // Errors that escape this are the final ones, such as column 34 behind "1e", and those found
  // after both members were read, such as "extra" at column 39. An empty list is valid for a line
  // or a collection but misses for Polygon and MultiPolygon, which need a first item.
  run_table("geometry_literal", geometry_literal,
            {
                {R"({ type: "Point", coordinates: [1, 2] })", "ok point(1, 2) | "},
                {R"({ 'type': 'Point', "coordinates": [1, 2], })", "ok point(1, 2) | "},
                {R"({ coordinates: [1, 2], type: 'Point' })", "ok point(1, 2) | "},
                {R"({type:"Point",coordinates:[ 1 , 2 ]})", "ok point(1, 2) | "},
                {R"({ type: Point, coordinates: [1, 2] })", rec_at(3)},
                {R"({ type: "point", coordinates: [1, 2] })", rec_at(3)},
                {R"({ TYPE: "Point", coordinates: [1, 2] })", rec_at(3)},
                {R"({ type: "Point", coordinates: [1, 2], extra: 1 })", rec_at(39)},
                {R"({ type: "Point", coordinates: [1, 2, 3] })", rec_at(3)},
                {R"({ type: "Point", coordinates: [1, 2,] })", rec_at(3)},
                {R"({ type: "Point", coordinates: [1, 2] )", rec_at(38)},
                {R"({ type: "LineString", coordinates: [] })", "ok line[] | "},
                {R"({ type: "LineString", coordinates: [[1, 2], [3, 4],] })", "ok line[(1, 2), (3, 4)] | "},
                {R"({ type: "LineString", coordinates: [[1, 2] [3, 4]] })", unclosed_at(44)},
                {R"({ type: "LineString", coordinates: [[1, 2], x] })", rec_at(3)},
                {R"({ type: "Polygon", coordinates: [] })", rec_at(3)},
                {R"({ type: "Polygon", coordinates: [[]] })", "ok polygon[] | "},
                {R"({ type: "Polygon", coordinates: [[[0, 0], [1, 0], [1, 1]]] })",
                 "ok polygon[(0, 0), (1, 0), (1, 1), (0, 0)] | "},
                {R"({ type: "Polygon", coordinates: [[[0, 0], [1, 0], [0, 0]], [[0.5, 0.5], [0.6, 0.6]]] })",
                 "ok polygon[(0, 0), (1, 0), (0, 0)] hole [(0.5, 0.5), (0.6, 0.6), (0.5, 0.5)] | "},
                {R"({ type: "Polygon", coordinates: [[[nan, 0], [nan, 0]]] })", "ok polygon[(NaN, 0), (NaN, 0), (NaN, 0)] | "},
                {R"({ type: "MultiPoint", coordinates: [[1, 2], [3, 4]] })", "ok multipoint[(1, 2), (3, 4)] | "},
                {R"({ type: "MultiLineString", coordinates: [[[1, 2]], [] ] })", "ok multiline[[(1, 2)], []] | "},
                {R"({ type: "MultiPolygon", coordinates: [[[[0, 0], [1, 1]]], [[]]] })",
                 "ok multipolygon[[(0, 0), (1, 1), (0, 0)], []] | "},
                {R"({ coordinates: [[[[0, 0], [1, 1]]]], type: "MultiPolygon" })", "ok multipolygon[[(0, 0), (1, 1), (0, 0)]] | "},
                {R"({ type: "MultiPolygon", coordinates: [] })", rec_at(3)},
                {R"({ type: "GeometryCollection", geometries: [(1, 2), { type: "Point", coordinates: [3, 4] }] })",
                 "ok collection[point(1, 2), point(3, 4)] | "},
                {R"({ geometries: [], type: "GeometryCollection" })", "ok collection[] | "},
                {R"({ type: "GeometryCollection", geometries: [(1, 2) (3, 4)] })", unclosed_at(51)},
                {R"({ type: "Point", coordinates: [1e, 2] })", fail_at(34)},
                {"{ type: 'Point', /* c */ coordinates: [1, 2] /* d */ }", "ok point(1, 2) | "},
                {"{}", rec_at(2)},
                {"{ a: 1 }", rec_at(3)},
            });
}

TEST(GeometryLiteral, OpenRingsAreClosed) {
  const std::string text = R"({ type: "Polygon", coordinates: [[[0, 0], [1, 0], [1, 1]]] })";
  auto r = geometry_literal(text);
  ASSERT_TRUE(r.has_value());
  const auto& p = std::get<sql::geo::Polygon>(r->value);
  // Three points were written, so the fourth is the added copy. Asserting the size first also
  // keeps back() off an empty vector.
  ASSERT_EQ(p.exterior.points.size(), 4u);
  EXPECT_EQ(p.exterior.points.back(), (sql::geo::Point{0, 0}));
}

TEST(GeometryLiteral, PiecesTable) {
  // "types" succeeds with "s" left, since a bare key is a prefix match. The row with two different
  // quote marks shows that the closing quote must equal the opening one.
  run_table("geo_key", [](Input in) { return geo_key(in, "type"); },
            {
                {"type:", "ok () | :"},
                {"'type':", "ok () | :"},
                {"\"type\":", "ok () | :"},
                {"types", "ok () | s"},
                {"Type", rec_at(1)},
                {"'type\"", rec_at(1)},
            });
  // Unlike a key, a type name has no bare form, and a space inside the quotes is part of the
  // compared text.
  run_table("geo_type_name", [](Input in) { return geo_type_name(in, "MultiPolygon"); },
            {
                {"'MultiPolygon'", "ok () | "},
                {"\"MultiPolygon\",", "ok () | ,"},
                {"MultiPolygon", rec_at(1)},
                {"\"multipolygon\"", rec_at(1)},
                {"' MultiPolygon'", rec_at(1)},
            });
  // The members are read without braces, so the second row leaves " }" unread. The rings here hold
  // one point and stay at one, because first and last are already equal. With another type name
  // both member orders miss, and the error is at column 1.
  run_table("multipolygon_object", multipolygon_object,
            {
                {R"(type: "MultiPolygon", coordinates: [[[[0, 0]]] ])", "ok multipolygon[[(0, 0)]] | "},
                {R"(coordinates: [[[[0, 0]]]], type: "MultiPolygon" })", "ok multipolygon[[(0, 0)]] |  }"},
                {R"(type: "Polygon", coordinates: [[[0, 0]]])", rec_at(1)},
            });
}

TEST(GeometryLiteral, CollectionsNestUpToTheDepthLimit) {
  // Wraps one point in the given number of collections. The point takes a nesting level as well,
  // so nested(20) goes 21 levels deep and nested(40) would need 41.
  auto nested = [](int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "{ type: 'GeometryCollection', geometries: [";
    text += "(1, 2)";
    for (int i = 0; i < levels; ++i) text += "] }";
    return text;
  };
  // The depth counter lives outside a single parse, so it is set to zero here to keep the checks
  // below independent of what ran before.
  parse_depth_reset();
  const std::string ok = nested(20);
  EXPECT_TRUE(geometry_literal(ok).has_value());
  // Each level taken during the parse must be given back; a leftover would reduce the depth
  // available to later parses.
  EXPECT_EQ(parse_depth(), 0);
  const std::string deep = nested(40);
  auto r = geometry_literal(deep);
  ASSERT_FALSE(r.has_value());
  // The depth error has to be final. As a recoverable miss it would be replaced by the miss of the
  // next alternative on each enclosing level, and the DepthLimit kind would be lost.
  EXPECT_TRUE(r.error().is_failure());
  EXPECT_EQ(r.error().error.kind(), ParseErrorKind::DepthLimit);
  // The levels are also given back when the parse is abandoned deep inside the nesting.
  EXPECT_EQ(parse_depth(), 0);
}

}  // namespace engine_syn_literal_geometry_literal_test
}  // namespace tolvane::syn
