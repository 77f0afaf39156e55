// The GeoJSON type name of a geometry ("Point", "LineString", "Polygon", "MultiPoint",
// "MultiLineString", "MultiPolygon", "GeometryCollection"), which reading the field "type" of a
// geometry value answers.
#pragma once

#include <string_view>

namespace tolvane::sql {

struct Geometry;

std::string_view geometry_as_type(const Geometry& geometry);

}  // namespace tolvane::sql
