// Range: record ids of one table between two bounds; Bound: Included (an id), Excluded (an id) or
// Unbounded, in this order. Bounds of different forms are unequal, even over the same id.
#pragma once

#include <string>
#include <variant>

#include "engine/sql/arm.h"
#include "engine/sql/value/thing.h"

namespace tolvane::sql {

namespace arms::bound {
struct Included {
  Id id;
  bool operator==(const Included&) const = default;
};
struct Excluded {
  Id id;
  bool operator==(const Excluded&) const = default;
};
TOLVANE_UNIT(Unbounded);
}  // namespace arms::bound

struct Bound : std::variant<arms::bound::Included, arms::bound::Excluded, arms::bound::Unbounded> {
  using Included = arms::bound::Included;
  using Excluded = arms::bound::Excluded;
  using Unbounded = arms::bound::Unbounded;
  using variant::variant;
  bool operator==(const Bound&) const = default;
};

struct Range {
  std::string tb;
  Bound beg;
  Bound end;
  bool operator==(const Range&) const = default;
};

}  // namespace tolvane::sql
