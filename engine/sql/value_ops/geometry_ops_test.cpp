/*
 * Runs containment and intersection over one table of geometry pairs, then over ill-formed shapes.
 * Small builders turn coordinates into geometries, and each row carries the expected answer to
 * both questions, because the two differ on boundaries and partial overlap. The calls go through
 * the two public functions, so splitting into elements, correcting rings and dropping non-finite
 * shapes are exercised indirectly.
 */
#include "engine/sql/value_ops/geometry_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/sql/value/geometry.h"

namespace tolvane::sql {
namespace engine_sql_value_ops_geometry_ops_test {

geo::Point pt(double x, double y) { return geo::Point{x, y}; }
// Keeps the points as given and does not close the ring, so a test can build an open or a
// self-crossing one.
geo::Line ring(std::vector<geo::Point> points) { return geo::Line{std::move(points)}; }
// The square from (x, y) to (x + side, y + side), closed, counter-clockwise.
geo::Line square(double x, double y, double side) {
  return ring({pt(x, y), pt(x + side, y), pt(x + side, y + side), pt(x, y + side), pt(x, y)});
}
Geometry polygon(geo::Line exterior, std::vector<geo::Line> holes = {}) {
  return geo::Polygon{std::move(exterior), std::move(holes)};
}
Geometry multipoint(std::vector<geo::Point> points) { return geo::MultiPoint{std::move(points)}; }
Geometry collection(std::vector<Geometry> members) { return geo::Collection{std::move(members)}; }

// A point with this coordinate is dropped before the library sees it, so even a point paired with
// itself gives false for both tests.
const double kNan = std::nan("");

TEST(GeometryOps, ContainsAndIntersects) {
  // A 10 by 10 square with a hole from (4, 4) to (6, 6).
  const Geometry holed = polygon(square(0, 0, 10), {square(4, 4, 2)});
  // The last point differs from the first, so the row using this depends on bg::correct to add the
  // closing (0, 0).
  const Geometry open_square = polygon(ring({pt(0, 0), pt(10, 0), pt(10, 10), pt(0, 10)}));  // not closed
  // Clockwise is the library's default winding for an exterior, so this ring can stay as it is,
  // while exteriors from square() have to be reversed.
  const Geometry clockwise = polygon(ring({pt(0, 0), pt(0, 10), pt(10, 10), pt(10, 0), pt(0, 0)}));
  const Geometry line = geo::Line{{pt(0, 0), pt(10, 10)}};
  struct Case {
    std::string what;
    Geometry a;
    Geometry b;
    // Whether `a` contains `b`, not the reverse; swapping the two can change this answer.
    bool contains;
    bool intersects;
  };
  // Containment excludes the boundary: (0, 5) on the exterior and (4, 5) on the hole's ring
  // intersect `holed` but are not contained. One element outside is enough to deny containment,
  // while one that meets is enough to intersect: of (1, 1) and (5, 5), the second lies in the
  // hole, giving false and true.
  const Case cases[] = {
      {"equal points", pt(1, 2), pt(1, 2), true, true},
      {"signed zero", pt(0, 0), pt(-0.0, 0), true, true},
      {"other points", pt(1, 2), pt(2, 1), false, false},
      {"NaN point, itself", pt(kNan, 0), pt(kNan, 0), false, false},
      {"point in polygon", holed, pt(1, 1), true, true},
      {"point on the exterior ring", holed, pt(0, 5), false, true},
      {"point on a hole's ring", holed, pt(4, 5), false, true},
      {"point in a hole", holed, pt(5, 5), false, false},
      {"point outside", holed, pt(11, 5), false, false},
      {"ring left open", open_square, pt(5, 5), true, true},
      {"ring wound clockwise", clockwise, pt(5, 5), true, true},
      {"polygon holds the multipoint inside it", holed, multipoint({pt(1, 1), pt(8, 8)}), true, true},
      {"multipoint partly in the hole", holed, multipoint({pt(1, 1), pt(5, 5)}), false, true},
      {"multipoint in multipoint", multipoint({pt(1, 1), pt(2, 2)}), multipoint({pt(2, 2)}), true, true},
      {"multipoint not all in", multipoint({pt(1, 1), pt(2, 2)}), multipoint({pt(2, 2), pt(3, 3)}), false, true},
      {"empty multipoint", multipoint({pt(1, 1)}), multipoint({}), false, false},
      {"line holds a point on it", line, pt(5, 5), true, true},
      {"line never holds a polygon", line, polygon(square(1, 1, 1)), false, true},
      {"polygon holds a line inside", holed, geo::Line{{pt(1, 1), pt(3, 2)}}, true, true},
      {"polygon does not hold a line across its hole", holed, geo::Line{{pt(1, 5), pt(9, 5)}}, false, true},
      {"polygon in polygon", polygon(square(0, 0, 10)), polygon(square(1, 1, 2)), true, true},
      {"overlapping polygons", polygon(square(0, 0, 2)), polygon(square(1, 1, 2)), false, true},
      {"polygon holds a multiline inside", holed,
       geo::MultiLine{{geo::Line{{pt(1, 1), pt(2, 2)}}, geo::Line{{pt(7, 7), pt(8, 9)}}}}, true, true},
      {"multipolygon holds a point of one member",
       geo::MultiPolygon{{geo::Polygon{square(0, 0, 1), {}}, geo::Polygon{square(5, 5, 1), {}}}}, pt(5.5, 5.5), true,
       true},
      {"collection: its members together", collection({pt(20, 20), polygon(square(0, 0, 10))}),
       multipoint({pt(20, 20), pt(1, 1)}), true, true},
      {"collection with a far polygon meets what meets the polygon",
       collection({pt(50, 50), polygon(square(0, 0, 1))}), polygon(square(0.5, 0.5, 3)), false, true},
      {"collection inside", polygon(square(0, 0, 10)), collection({pt(1, 1), collection({polygon(square(2, 2, 1))})}),
       true, true},
      {"collection partly outside", polygon(square(0, 0, 10)), collection({pt(1, 1), pt(20, 1)}), false, true},
      {"empty collection holds nothing", collection({}), pt(1, 1), false, false},
      {"nothing holds an empty collection", pt(1, 1), collection({}), false, false},
      {"degenerate line of one point", geo::Line{{pt(3, 3)}}, pt(3, 3), true, true},
  };
  for (const Case& c : cases) {
    auto contains = geometry_contains(c.a, c.b);
    auto intersects = geometry_intersects(c.a, c.b);
    // Has to precede the dereferences below; ASSERT_TRUE leaves the test at the first row without
    // a value.
    ASSERT_TRUE(contains.has_value() && intersects.has_value()) << c.what;
    EXPECT_EQ(*contains, c.contains) << c.what;
    EXPECT_EQ(*intersects, c.intersects) << c.what;
    // Intersection is symmetric.
    EXPECT_EQ(*geometry_intersects(c.b, c.a), c.intersects) << c.what << " (swapped)";
  }
}

TEST(GeometryOps, ShapesTheLibraryRefusesAnswerFalse) {
  // A bow-tie ring crosses itself; whatever the library makes of it, the answer is a value.
  const Geometry bowtie = polygon(ring({pt(0, 0), pt(2, 2), pt(2, 0), pt(0, 2), pt(0, 0)}));
  // The small square lies within the left lobe, but either answer passes, since a library
  // exception other than std::bad_alloc is turned into false.
  EXPECT_TRUE(geometry_contains(bowtie, polygon(square(0.1, 0.9, 0.1))).has_value());
  EXPECT_TRUE(geometry_intersects(bowtie, bowtie).has_value());
  // (0, 0) is a corner of this ring, yet the NaN corner discards the whole polygon, leaving no
  // element to meet the point.
  const Geometry nan_ring = polygon(ring({pt(0, 0), pt(kNan, 1), pt(1, 1), pt(0, 0)}));
  EXPECT_FALSE(*geometry_intersects(nan_ring, pt(0, 0)));
}

}  // namespace engine_sql_value_ops_geometry_ops_test
}  // namespace tolvane::sql
