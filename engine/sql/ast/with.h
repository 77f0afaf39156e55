// With: the WITH clause of SELECT, NOINDEX or INDEX with index names, in this order.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "engine/sql/arm.h"

namespace tolvane::sql {

namespace arms::with {
TOLVANE_UNIT(NoIndex);
struct Index {
  std::vector<std::string> names;
  bool operator==(const Index&) const = default;
};
}  // namespace arms::with

struct With : std::variant<arms::with::NoIndex, arms::with::Index> {
  using NoIndex = arms::with::NoIndex;
  using Index = arms::with::Index;
  using variant::variant;
  bool operator==(const With&) const = default;
};

}  // namespace tolvane::sql
