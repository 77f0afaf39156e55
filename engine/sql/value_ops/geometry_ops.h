// The geometric tests behind CONTAINS, INSIDE and their element-wise forms (containment) and
// behind OUTSIDE and INTERSECTS, for two geometries.
#pragma once

#include "engine/err/result.h"
#include "engine/sql/fwd.h"

namespace tolvane::sql {

// Whether `a` contains `b`.
Result<bool> geometry_contains(const Geometry& a, const Geometry& b);
// Whether `a` and `b` share at least one point.
Result<bool> geometry_intersects(const Geometry& a, const Geometry& b);

}  // namespace tolvane::sql
