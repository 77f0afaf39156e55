// Text forms of geometries: a point as (x, y), every other kind in its GeoJSON object form.
#include <fmt/format.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/sql/text/display.h"
#include "engine/sql/text/display_writers.h"
#include "engine/sql/value/geometry.h"
#include "engine/sql/value/number.h"

namespace tolvane::sql::display_detail {
namespace {

// A coordinate reads inf and NaN as themselves but no "-inf"; a negative number past the float
// range reads as the negative infinity.
std::string coordinate_text(double d) {
  if (std::isinf(d) && d < 0 && (ReadBackValues::active() || ReadBackLiterals::active())) return "-1e999";
  return float_text(d);
}

// A NaN with its sign set has no coordinate text (the point's literal reads "NaN" as the positive
// one): a text run again writes such a point as the cast of its two numbers, which keeps the sign.
bool needs_point_cast(const geo::Point& p) {
  if (!ReadBackValues::active() && !ReadBackLiterals::active()) return false;
  return (std::isnan(p.x) && std::signbit(p.x)) || (std::isnan(p.y) && std::signbit(p.y));
}

FmtResult write_point_cast(const geo::Point& p, Formatter& f) {
  TEXT_TRY(f.write("<point> ["));
  TEXT_TRY(write_number(Number(p.x), f));
  TEXT_TRY(f.write(", "));
  TEXT_TRY(write_number(Number(p.y), f));
  return f.write("]");
}

FmtResult write_pair(const geo::Point& p, Formatter& f) {
  return f.write(fmt::format("[{}, {}]", coordinate_text(p.x), coordinate_text(p.y)));
}

FmtResult write_points(const std::vector<geo::Point>& points, Formatter& f) {
  return write_joined(f, points, ", ", [](Formatter& g, const geo::Point& p) { return write_pair(p, g); });
}

FmtResult write_ring(const geo::Line& line, Formatter& f) {
  TEXT_TRY(f.write("["));
  TEXT_TRY(write_points(line.points, f));
  return f.write("]");
}

// The exterior ring, then each hole as one more ring (GeoJSON nesting), in brackets.
FmtResult write_polygon_rings(const geo::Polygon& p, Formatter& f) {
  TEXT_TRY(f.write("["));
  TEXT_TRY(write_ring(p.exterior, f));
  for (const auto& hole : p.interiors) {
    TEXT_TRY(f.write(", "));
    TEXT_TRY(write_ring(hole, f));
  }
  return f.write("]");
}

}  // namespace

FmtResult write_geometry(const Geometry& g, Formatter& f) {
  DepthGuard depth;
  if (!depth.ok()) return fmt_beyond_limit(kTooDeep);
  switch (g.index()) {
    case 0: {
      const auto& p = std::get<geo::Point>(g);
      if (needs_point_cast(p)) return write_point_cast(p, f);
      return f.write(fmt::format("({}, {})", coordinate_text(p.x), coordinate_text(p.y)));
    }
    case 1:
      TEXT_TRY(f.write("{ type: 'LineString', coordinates: ["));
      TEXT_TRY(write_points(std::get<geo::Line>(g).points, f));
      return f.write("] }");
    case 2:
      TEXT_TRY(f.write("{ type: 'Polygon', coordinates: "));
      TEXT_TRY(write_polygon_rings(std::get<geo::Polygon>(g), f));
      return f.write(" }");
    case 3:
      TEXT_TRY(f.write("{ type: 'MultiPoint', coordinates: ["));
      TEXT_TRY(write_points(std::get<geo::MultiPoint>(g).points, f));
      return f.write("] }");
    case 4:
      TEXT_TRY(f.write("{ type: 'MultiLineString', coordinates: ["));
      TEXT_TRY(write_joined(f, std::get<geo::MultiLine>(g).lines, ", ",
                           [](Formatter& h, const geo::Line& l) { return write_ring(l, h); }));
      return f.write("] }");
    case 5:
      TEXT_TRY(f.write("{ type: 'MultiPolygon', coordinates: ["));
      TEXT_TRY(write_joined(f, std::get<geo::MultiPolygon>(g).polygons, ", ",
                           [](Formatter& h, const geo::Polygon& p) { return write_polygon_rings(p, h); }));
      return f.write("] }");
    default:
      TEXT_TRY(f.write("{ type: 'GeometryCollection', geometries: ["));
      TEXT_TRY(write_joined(f, std::get<geo::Collection>(g).geometries, ", ",
                           [](Formatter& h, const Geometry& m) { return write_geometry(m, h); }));
      return f.write("] }");
  }
}

}  // namespace tolvane::sql::display_detail

namespace tolvane::sql {

using namespace display_detail;

FmtResult geometry_display(const Geometry& g, Formatter& f) { return write_geometry(g, f); }

}  // namespace tolvane::sql
