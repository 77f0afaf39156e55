/*
 * Answers whether a function call is an aggregate, by exact, case-sensitive search in two constant
 * name tables. The call checks first require the Normal alternative of Function, then look its
 * name up in the GROUP BY table or the smaller view table.
 */
#include "engine/sql/ast/aggregate_names.h"

#include <algorithm>
#include <array>

#include "engine/sql/ast/function.h"

namespace tolvane::sql {
namespace {

// Keep the count in step with the list: too large a count still compiles and leaves empty names
// that would match an empty name.
constexpr std::array<std::string_view, 25> kAggregates = {
    "array::distinct",  "array::first",  "array::flatten", "array::group",        "array::last",
    "count",            "math::bottom",  "math::interquartile", "math::max",      "math::mean",
    "math::median",     "math::midhinge", "math::min",     "math::mode",          "math::nearestrank",
    "math::percentile", "math::sample",  "math::spread",   "math::stddev",        "math::sum",
    "math::top",        "math::trimean", "math::variance", "time::max",           "time::min"};

// Each name here is also in kAggregates, so a view aggregate is a group aggregate too.
constexpr std::array<std::string_view, 7> kViewAggregates = {"count",    "math::max", "math::mean", "math::min",
                                                             "math::sum", "time::max", "time::min"};

}  // namespace

bool is_aggregate_name(std::string_view name) { return std::ranges::find(kAggregates, name) != kAggregates.end(); }

bool is_group_aggregate(const Function& function) {
  // Null for custom and script calls, so a custom function named count is not an aggregate.
  const auto* n = std::get_if<Function::Normal>(&function);
  return n != nullptr && is_aggregate_name(n->name);
}

bool is_view_aggregate(const Function& function) {
  const auto* n = std::get_if<Function::Normal>(&function);
  return n != nullptr && std::ranges::find(kViewAggregates, n->name) != kViewAggregates.end();
}

}  // namespace tolvane::sql
