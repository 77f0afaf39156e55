// Geometries written in query text.
//
//   (1, 2)  ( -1.5 , 2e3 )                          a point: two coordinate numbers
//   { type: "Point", coordinates: [1, 2] }          an object naming the type (quoted, exact
//   { coordinates: [[0, 0], [1, 1]], 'type': 'LineString' }   case) and its coordinates, in
//   { type: "GeometryCollection", geometries: [...] }         either order, a comma before "}"
//
// Types: Point, LineString, Polygon, MultiPoint, MultiLineString, MultiPolygon,
// GeometryCollection. Keys are written bare or quoted, exact case. Polygon rings written open are
// closed with a copy of their first point. Coordinates are numbers (sign, digits, fraction,
// exponent) or nan, inf, infinity in any case; nothing else.
//
// Anything that is not one of these shapes is a recoverable miss, so the caller can still read an
// object there. A list inside a shape that is badly separated or not closed, an exponent without
// digits and too deep nesting end the parse. The literal holds one nesting level.
#pragma once

#include <string_view>
#include <vector>

#include "engine/sql/value/geometry.h"
#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

Outcome<sql::Geometry> geometry_literal(Input in);

// One member key (bare, 'key' or "key", exact bytes).
Outcome<Unit> geo_key(Input in, std::string_view key);
// A type name between single or double quotes (exact bytes, never bare).
Outcome<Unit> geo_type_name(Input in, std::string_view name);
// A coordinate number.
Outcome<double> coordinate(Input in);
// "[" x "," y "]".
Outcome<sql::geo::Point> point_coordinates(Input in);
// A bracketed list of points, each followed by optional space.
Outcome<sql::geo::Line> line_coordinates(Input in);
// line_coordinates then optional space.
Outcome<sql::geo::Line> line_coords_item(Input in);
// A bracketed list of at least one ring (the exterior, then the interiors); rings are not closed
// here.
Outcome<sql::geo::Polygon> polygon_coordinates(Input in);
// polygon_coordinates then optional space.
Outcome<sql::geo::Polygon> polygon_coords_item(Input in);
// The type and coordinates members of a MultiPolygon, in either order, without the braces.
Outcome<sql::Geometry> multipolygon_object(Input in);

}  // namespace tolvane::syn
