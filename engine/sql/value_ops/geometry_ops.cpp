// The tests follow the usual geometric meaning (the DE-9IM predicates), computed with
// Boost.Geometry on the plane of longitude and latitude. Each geometry is taken apart into its
// elements (points, lines, polygons, collections opened all the way down):
//   contains(a, b)    every element of b lies within a, taken as its points, its lines and its
//                     polygons, each group as one shape; an empty geometry contains nothing and
//                     is contained by nothing;
//   intersects(a, b)  some element of a shares a point with some element of b.
// A line of one coordinate is a point; empty lines and polygons without an exterior are nothing;
// rings are closed and wound as the library wants. Elements with a coordinate that is not finite
// take part in nothing, so a point with a NaN coordinate neither contains nor meets any point.
#include "engine/sql/value_ops/geometry_ops.h"

#include <new>
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/multi_linestring.hpp>
#include <boost/geometry/geometries/multi_point.hpp>
#include <boost/geometry/geometries/multi_polygon.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include <cmath>
#include <exception>
#include <vector>

#include "engine/sql/value/geometry.h"

namespace tolvane::sql {
namespace {

namespace bg = boost::geometry;
using GeoPoint = bg::model::d2::point_xy<double>;
using GeoLine = bg::model::linestring<GeoPoint>;
using GeoPolygon = bg::model::polygon<GeoPoint>;
using GeoMultiPoint = bg::model::multi_point<GeoPoint>;
using GeoMultiLine = bg::model::multi_linestring<GeoLine>;
using GeoMultiPolygon = bg::model::multi_polygon<GeoPolygon>;

// The elements of a geometry, by dimension.
struct GeoElements {
  GeoMultiPoint points;
  GeoMultiLine lines;
  GeoMultiPolygon polygons;

  bool empty() const { return points.empty() && lines.empty() && polygons.empty(); }
};

bool geo_finite(const geo::Point& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

bool geo_all_finite(const geo::Line& l) {
  for (const geo::Point& p : l.points) {
    if (!geo_finite(p)) return false;
  }
  return true;
}

GeoLine geo_line(const geo::Line& l) {
  GeoLine out;
  out.reserve(l.points.size());
  for (const geo::Point& p : l.points) out.emplace_back(p.x, p.y);
  return out;
}

void geo_add_point(const geo::Point& p, GeoElements& out) {
  if (geo_finite(p)) out.points.emplace_back(p.x, p.y);
}

void geo_add_line(const geo::Line& l, GeoElements& out) {
  if (l.points.empty() || !geo_all_finite(l)) return;
  if (l.points.size() == 1) return geo_add_point(l.points.front(), out);
  out.lines.push_back(geo_line(l));
}

void geo_add_polygon(const geo::Polygon& p, GeoElements& out) {
  if (p.exterior.points.empty() || !geo_all_finite(p.exterior)) return;
  GeoPolygon poly;
  for (const geo::Point& c : p.exterior.points) poly.outer().emplace_back(c.x, c.y);
  for (const geo::Line& hole : p.interiors) {
    if (hole.points.empty() || !geo_all_finite(hole)) continue;
    poly.inners().push_back({});
    for (const geo::Point& c : hole.points) poly.inners().back().emplace_back(c.x, c.y);
  }
  bg::correct(poly);  // closes the rings and winds them as the algorithms expect
  out.polygons.push_back(std::move(poly));
}

GeoElements geo_elements(const Geometry& g) {
  GeoElements out;
  std::vector<const Geometry*> pending{&g};  // collections nest: walk them without recursion
  while (!pending.empty()) {
    const Geometry* at = pending.back();
    pending.pop_back();
    std::visit(
        [&](const auto& shape) {
          using T = std::decay_t<decltype(shape)>;
          if constexpr (std::is_same_v<T, geo::Point>) {
            geo_add_point(shape, out);
          } else if constexpr (std::is_same_v<T, geo::Line>) {
            geo_add_line(shape, out);
          } else if constexpr (std::is_same_v<T, geo::Polygon>) {
            geo_add_polygon(shape, out);
          } else if constexpr (std::is_same_v<T, geo::MultiPoint>) {
            for (const geo::Point& p : shape.points) geo_add_point(p, out);
          } else if constexpr (std::is_same_v<T, geo::MultiLine>) {
            for (const geo::Line& l : shape.lines) geo_add_line(l, out);
          } else if constexpr (std::is_same_v<T, geo::MultiPolygon>) {
            for (const geo::Polygon& p : shape.polygons) geo_add_polygon(p, out);
          } else {
            for (auto it = shape.geometries.rbegin(); it != shape.geometries.rend(); ++it) pending.push_back(&*it);
          }
        },
        static_cast<const Geometry::variant&>(*at));
  }
  return out;
}

// Whether the element lies within one of the groups of `a`; a group of lower dimension than the
// element cannot hold it.
template <class E>
bool geo_within_some(const E& element, const GeoElements& a) {
  constexpr int kDimension = bg::topological_dimension<E>::value;
  if (!a.polygons.empty() && bg::within(element, a.polygons)) return true;
  if constexpr (kDimension <= 1) {
    if (!a.lines.empty() && bg::within(element, a.lines)) return true;
  }
  if constexpr (kDimension == 0) {
    if (!a.points.empty() && bg::within(element, a.points)) return true;
  }
  return false;
}

template <class E>
bool geo_meets_any(const E& element, const GeoElements& b) {
  return (!b.points.empty() && bg::intersects(element, b.points)) ||
         (!b.lines.empty() && bg::intersects(element, b.lines)) ||
         (!b.polygons.empty() && bg::intersects(element, b.polygons));
}

}  // namespace

Result<bool> geometry_contains(const Geometry& a, const Geometry& b) {
  const GeoElements outer = geo_elements(a);
  const GeoElements inner = geo_elements(b);
  if (outer.empty() || inner.empty()) return false;
  try {
    for (const GeoPoint& p : inner.points) {
      if (!geo_within_some(p, outer)) return false;
    }
    for (const GeoLine& l : inner.lines) {
      if (!geo_within_some(l, outer)) return false;
    }
    for (const GeoPolygon& p : inner.polygons) {
      if (!geo_within_some(p, outer)) return false;
    }
    return true;
  } catch (const std::bad_alloc&) {
    throw;  // memory running out, or the statement's limit, is the statement's end, not an answer
  } catch (const std::exception&) {
    // The library refuses shapes it cannot work with (rings that cross themselves and the
    // like): such a shape contains nothing.
    return false;
  }
}

Result<bool> geometry_intersects(const Geometry& a, const Geometry& b) {
  const GeoElements left = geo_elements(a);
  const GeoElements right = geo_elements(b);
  try {
    for (const GeoPoint& p : left.points) {
      if (geo_meets_any(p, right)) return true;
    }
    for (const GeoLine& l : left.lines) {
      if (geo_meets_any(l, right)) return true;
    }
    for (const GeoPolygon& p : left.polygons) {
      if (geo_meets_any(p, right)) return true;
    }
    return false;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return false;  // as above: a shape the library refuses meets nothing
  }
}

}  // namespace tolvane::sql
