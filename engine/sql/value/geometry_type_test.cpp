/*
 * Builds one geometry of each shape and compares its type name with the expected GeoJSON text, so
 * reordering either the shapes or the name table fails here.
 */
#include "engine/sql/value/geometry_type.h"

#include <gtest/gtest.h>

#include "engine/sql/value/geometry.h"

namespace tolvane::sql {
namespace engine_sql_value_geometry_type_test {

TEST(GeometryType, GeoJsonNames) {
  EXPECT_EQ(geometry_as_type(Geometry(geo::Point{1, 2})), "Point");
  // Empty shapes are enough, since the name depends on the alternative held and not on
  // coordinates.
  EXPECT_EQ(geometry_as_type(Geometry(geo::Line{})), "LineString");
  EXPECT_EQ(geometry_as_type(Geometry(geo::Polygon{})), "Polygon");
  EXPECT_EQ(geometry_as_type(Geometry(geo::MultiPoint{})), "MultiPoint");
  EXPECT_EQ(geometry_as_type(Geometry(geo::MultiLine{})), "MultiLineString");
  EXPECT_EQ(geometry_as_type(Geometry(geo::MultiPolygon{})), "MultiPolygon");
  EXPECT_EQ(geometry_as_type(Geometry(geo::Collection{})), "GeometryCollection");
}

}  // namespace engine_sql_value_geometry_type_test
}  // namespace tolvane::sql
