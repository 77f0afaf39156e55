// PlannerStage: the pass of a multi-pass plan that is running, in this fixed tag order: Iterate
// (0), carrying the nearest-neighbour results that an earlier pass collected, when there are any;
// Collect (1); Build (2). The iteration driver sets it on the iteration's context.
#pragma once

#include <memory>
#include <variant>

#include "engine/idx/fwd.h"
#include "engine/sql/arm.h"

namespace tolvane::dbs {

namespace arms::stage {
struct Iterate {
  std::shared_ptr<const idx::KnnResults> results;  // may be null: no results
  bool operator==(const Iterate&) const = default;  // the same shared results
};
TOLVANE_UNIT(Collect);
TOLVANE_UNIT(Build);
}  // namespace arms::stage

struct PlannerStage : std::variant<arms::stage::Iterate, arms::stage::Collect, arms::stage::Build> {
  using Iterate = arms::stage::Iterate;
  using Collect = arms::stage::Collect;
  using Build = arms::stage::Build;
  using variant::variant;
  bool operator==(const PlannerStage&) const = default;
};

}  // namespace tolvane::dbs
