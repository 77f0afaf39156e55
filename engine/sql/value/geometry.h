// Geometry: one of seven shapes, in this fixed order: Point, Line, Polygon, MultiPoint, MultiLine,
// MultiPolygon, Collection. Coordinates are binary64 and compare as floats (NaN equals nothing,
// -0.0 equals 0.0).
#pragma once

#include <variant>
#include <vector>

namespace tolvane::sql {

struct Geometry;

namespace geo {

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Line {
  std::vector<Point> points;
  bool operator==(const Line&) const = default;
};

struct Polygon {
  Line exterior;
  std::vector<Line> interiors;
  bool operator==(const Polygon&) const = default;
};

struct MultiPoint {
  std::vector<Point> points;
  bool operator==(const MultiPoint&) const = default;
};

struct MultiLine {
  std::vector<Line> lines;
  bool operator==(const MultiLine&) const = default;
};

struct MultiPolygon {
  std::vector<Polygon> polygons;
  bool operator==(const MultiPolygon&) const = default;
};

struct Collection {
  std::vector<Geometry> geometries;
  bool operator==(const Collection&) const = default;
};

}  // namespace geo

struct Geometry : std::variant<geo::Point, geo::Line, geo::Polygon, geo::MultiPoint, geo::MultiLine,
                               geo::MultiPolygon, geo::Collection> {
  using variant::variant;
  bool operator==(const Geometry&) const = default;
};

}  // namespace tolvane::sql
