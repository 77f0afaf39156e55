// Until the planar geometry operations are in place these answer Unimplemented, so that a query
// testing two geometries fails instead of getting an invented answer. Their implementation
// replaces the two bodies.
#include "engine/sql/value_ops/geometry_ops.h"

namespace tolvane::sql {

Result<bool> geometry_contains(const Geometry&, const Geometry&) {
  return fail(err::Unimplemented{"geometry containment is not available yet"});
}

Result<bool> geometry_intersects(const Geometry&, const Geometry&) {
  return fail(err::Unimplemented{"geometry intersection is not available yet"});
}

}  // namespace tolvane::sql
