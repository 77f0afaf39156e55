// geo:: built-ins over points and shapes, x the longitude and y the latitude in degrees. A value
// of the wrong kind gives NONE, never an error; only geo::hash::encode refuses a bad length.
//   area      spherical polygon area in square metres (radius 6378137), holes taken out
//   bearing   initial great-circle bearing in degrees, -180 to 180, 0 due north
//   centroid  the centroid of the parts of highest dimension (areas over lines over points)
//   distance  haversine distance in metres (radius 6371008.8)
//   hash::encode / hash::decode  geohash of a point (12 characters unless given 1 to 12)
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "engine/fnc/args.h"
#include "engine/fnc/decode_args.h"
#include "engine/fnc/builtins.h"
#include "engine/sql/value/geometry.h"
#include "engine/sql/value_ops/geohash.h"

namespace tolvane::fnc {
namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kAreaRadius = 6378137.0;
constexpr double kDistanceRadius = 6371008.8;
constexpr std::size_t kGeohashLength = 12;

const sql::Geometry* geo_of(const sql::Value& v) { return std::get_if<sql::Geometry>(&v.variant()); }
const sql::geo::Point* point_of(const sql::Value& v) {
  const sql::Geometry* g = geo_of(v);
  return g ? std::get_if<sql::geo::Point>(g) : nullptr;
}

// ---- area ----

// Signed spherical area of a ring (Chamberlain-Duquette); counter-clockwise is positive. Whether
// the last coordinate repeats the first makes no difference.
double ring_area(const sql::geo::Line& ring) {
  const std::vector<sql::geo::Point>& c = ring.points;
  const std::size_t n = c.size();
  if (n < 3) return 0.0;
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t lower = i;
    const std::size_t middle = (i + 1) % n;
    const std::size_t upper = (i + 2) % n;
    sum += (c[upper].x * kDegToRad - c[lower].x * kDegToRad) * std::sin(c[middle].y * kDegToRad);
  }
  return sum * kAreaRadius * kAreaRadius * -0.5;
}

// Holes are taken out whichever way each ring is wound.
double polygon_area(const sql::geo::Polygon& p) {
  double area = std::abs(ring_area(p.exterior));
  for (const sql::geo::Line& hole : p.interiors) area -= std::abs(ring_area(hole));
  return std::abs(area);
}

double geometry_area(const sql::Geometry& root) {
  double total = 0.0;
  std::vector<const sql::Geometry*> pending{&root};  // the next member last
  while (!pending.empty()) {
    const sql::Geometry* g = pending.back();
    pending.pop_back();
    if (const auto* p = std::get_if<sql::geo::Polygon>(g)) {
      total += polygon_area(*p);
    } else if (const auto* m = std::get_if<sql::geo::MultiPolygon>(g)) {
      for (const sql::geo::Polygon& each : m->polygons) total += polygon_area(each);
    } else if (const auto* c = std::get_if<sql::geo::Collection>(g)) {
      for (auto it = c->geometries.rbegin(); it != c->geometries.rend(); ++it) pending.push_back(&*it);
    }
  }
  return total;
}

// ---- centroid ----

// Contributions of one dimension (0 points, 1 lines, 2 areas): a weight and the weighted sums.
struct CentroidSum {
  int dimension = 0;
  double weight = 0;
  double x = 0;
  double y = 0;
};

// Gathers contributions in order: one of the same dimension adds up, a higher one takes over, a
// lower one is ignored.
struct CentroidAccumulator {
  std::optional<CentroidSum> sum;

  void add(const CentroidSum& c) {
    if (!sum || c.dimension > sum->dimension) {
      sum = c;
    } else if (c.dimension == sum->dimension) {
      sum->weight += c.weight;
      sum->x += c.x;
      sum->y += c.y;
    }
  }
  void add(const CentroidAccumulator& other) {
    if (other.sum) add(*other.sum);
  }
  void point(const sql::geo::Point& p) { add(CentroidSum{0, 1.0, p.x, p.y}); }
  void line(const std::vector<sql::geo::Point>& c) {
    if (c.size() == 1) return point(c.front());
    for (std::size_t i = 0; i + 1 < c.size(); ++i) {
      const sql::geo::Point& a = c[i];
      const sql::geo::Point& b = c[i + 1];
      if (a == b) {
        point(a);
        continue;
      }
      const double length = std::hypot(b.x - a.x, b.y - a.y);
      add(CentroidSum{1, length, (a.x + b.x) * 0.5 * length, (a.y + b.y) * 0.5 * length});
    }
  }
  void ring(const std::vector<sql::geo::Point>& c) {
    if (c.empty()) return;
    if (c.size() > 2 && c.front() == c.back()) {
      double twice_area = 0;
      double cx = 0;
      double cy = 0;
      for (std::size_t i = 0; i + 1 < c.size(); ++i) {
        const double cross = c[i].x * c[i + 1].y - c[i + 1].x * c[i].y;
        twice_area += cross;
        cx += (c[i].x + c[i + 1].x) * cross;
        cy += (c[i].y + c[i + 1].y) * cross;
      }
      if (twice_area != 0) {
        const double area = std::abs(twice_area * 0.5);
        // The area centroid is (cx, cy) / (3 * twice_area); weighted by the unsigned area.
        add(CentroidSum{2, area, cx / (3.0 * twice_area) * area, cy / (3.0 * twice_area) * area});
        return;
      }
    }
    bool all_equal = true;
    for (const sql::geo::Point& p : c) all_equal = all_equal && p == c.front();
    if (all_equal) return point(c.front());
    line(c);
  }
  void polygon(const sql::geo::Polygon& p) {
    CentroidAccumulator outer;
    outer.ring(p.exterior.points);
    if (!outer.sum) return;
    CentroidAccumulator holes;
    for (const sql::geo::Line& hole : p.interiors) holes.ring(hole.points);
    CentroidSum result = *outer.sum;
    if (holes.sum && holes.sum->dimension == result.dimension) {
      result.weight -= holes.sum->weight;
      result.x -= holes.sum->x;
      result.y -= holes.sum->y;
    } else if (holes.sum && holes.sum->dimension > result.dimension) {
      result = *holes.sum;
    }
    if (result.weight == 0) {
      CentroidAccumulator as_line;
      as_line.line(p.exterior.points);
      return add(as_line);
    }
    add(result);
  }
};

std::optional<sql::geo::Point> geometry_centroid(const sql::Geometry& root) {
  CentroidAccumulator acc;
  std::vector<const sql::Geometry*> pending{&root};
  while (!pending.empty()) {
    const sql::Geometry* g = pending.back();
    pending.pop_back();
    std::visit(
        [&](const auto& shape) {
          using T = std::decay_t<decltype(shape)>;
          if constexpr (std::is_same_v<T, sql::geo::Point>) {
            acc.point(shape);
          } else if constexpr (std::is_same_v<T, sql::geo::Line>) {
            acc.line(shape.points);
          } else if constexpr (std::is_same_v<T, sql::geo::Polygon>) {
            acc.polygon(shape);
          } else if constexpr (std::is_same_v<T, sql::geo::MultiPoint>) {
            for (const sql::geo::Point& p : shape.points) acc.point(p);
          } else if constexpr (std::is_same_v<T, sql::geo::MultiLine>) {
            for (const sql::geo::Line& l : shape.lines) acc.line(l.points);
          } else if constexpr (std::is_same_v<T, sql::geo::MultiPolygon>) {
            for (const sql::geo::Polygon& p : shape.polygons) acc.polygon(p);
          } else {
            for (auto it = shape.geometries.rbegin(); it != shape.geometries.rend(); ++it) pending.push_back(&*it);
          }
        },
        static_cast<const sql::Geometry::variant&>(*g));
  }
  if (!acc.sum) return std::nullopt;
  return sql::geo::Point{acc.sum->x / acc.sum->weight, acc.sum->y / acc.sum->weight};
}

sql::Value float_value(double d) { return sql::Value(sql::Number(d)); }

}  // namespace

Result<sql::Value> geo_area(std::string_view name, Args args) {
  TRY(expect_args(name, args, 1));
  const sql::Geometry* g = geo_of(args[0]);
  if (g == nullptr) return sql::Value();
  return float_value(geometry_area(*g));
}

Result<sql::Value> geo_bearing(std::string_view name, Args args) {
  TRY(expect_args(name, args, 2));
  const sql::geo::Point* from = point_of(args[0]);
  const sql::geo::Point* to = point_of(args[1]);
  if (from == nullptr || to == nullptr) return sql::Value();
  const double l1 = from->x * kDegToRad;
  const double p1 = from->y * kDegToRad;
  const double l2 = to->x * kDegToRad;
  const double p2 = to->y * kDegToRad;
  const double dl = l2 - l1;
  const double y = std::sin(dl) * std::cos(p2);
  const double x = std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl);
  return float_value(std::atan2(y, x) * kRadToDeg);
}

Result<sql::Value> geo_centroid(std::string_view name, Args args) {
  TRY(expect_args(name, args, 1));
  const sql::Geometry* g = geo_of(args[0]);
  if (g == nullptr) return sql::Value();
  if (const auto* p = std::get_if<sql::geo::Point>(g)) return sql::Value(sql::Geometry(*p));
  auto c = geometry_centroid(*g);
  if (!c) return sql::Value();
  return sql::Value(sql::Geometry(*c));
}

Result<sql::Value> geo_distance(std::string_view name, Args args) {
  TRY(expect_args(name, args, 2));
  const sql::geo::Point* from = point_of(args[0]);
  const sql::geo::Point* to = point_of(args[1]);
  if (from == nullptr || to == nullptr) return sql::Value();
  const double hl = ((to->x - from->x) * kDegToRad) * 0.5;
  const double hp = ((to->y - from->y) * kDegToRad) * 0.5;
  const double a = std::sin(hp) * std::sin(hp) +
                   (std::cos(from->y * kDegToRad) * std::cos(to->y * kDegToRad)) * (std::sin(hl) * std::sin(hl));
  return float_value(2.0 * std::asin(std::sqrt(a)) * kDistanceRadius);
}

Result<sql::Value> geo_hash_decode(std::string_view name, Args args) {
  TRY(expect_args(name, args, 1));
  const auto* s = std::get_if<sql::Strand>(&args[0].variant());
  if (s == nullptr) return sql::Value();
  return sql::Value(sql::Geometry(sql::geohash_decode(s->value)));
}

Result<sql::Value> geo_hash_encode(std::string_view name, Args args) {
  // A refused length is the bare refusal ("Expected a u64 but found 'x'"); a negative one is refused.
  auto [value, given] = TRY(decode_args_bare<arg::Any, arg::Opt<arg::Unsigned>>(name, std::move(args)));
  std::size_t length = kGeohashLength;
  if (given) {
    // The length is checked before the value, whatever the value is.
    if (*given < 1 || *given > kGeohashLength) {
      return fail(invalid_arguments(
          "geo::encode", "The second argument must be an integer greater than 0 and less than or equal to 12."));
    }
    length = static_cast<std::size_t>(*given);
  }
  const sql::geo::Point* p = point_of(value);
  if (p == nullptr) return sql::Value();
  return sql::Value(sql::Strand{sql::geohash_encode(p->x, p->y, length)});
}

}  // namespace tolvane::fnc
