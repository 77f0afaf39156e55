/*
 * Names a geometry by using its variant index as a position in a fixed table.
 */
#include "engine/sql/value/geometry_type.h"

#include <array>

#include "engine/sql/value/geometry.h"

namespace tolvane::sql {

std::string_view geometry_as_type(const Geometry& geometry) {
  // Must follow the variant's order; the assertion below compares only the counts.
  static constexpr std::array<std::string_view, 7> kNames{
      "Point", "LineString", "Polygon", "MultiPoint", "MultiLineString", "MultiPolygon", "GeometryCollection"};
  static_assert(kNames.size() == std::variant_size_v<Geometry::variant>);
  return kNames[geometry.index()];
}

}  // namespace tolvane::sql
