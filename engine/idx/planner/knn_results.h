// KnnResults: what the gathering pass of a brute-force nearest-neighbour plan found, handed to
// the answering pass: per table name, per nearest-neighbour condition, the nearest records.
// Built once between the passes, then shared read-only.
#pragma once

#include <string>
#include <unordered_map>

#include "engine/idx/planner/cond_tree.h"
#include "engine/idx/planner/knn_scan_list.h"

namespace tolvane::idx {

struct KnnResults {
  std::unordered_map<std::string, ExpressionMap<KnnThingSet>> tables;
};

}  // namespace tolvane::idx
