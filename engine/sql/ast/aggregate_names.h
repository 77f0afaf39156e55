// The built-in calls GROUP BY treats as aggregates: the parser's projection checks, the
// projection's group mode and the GROUP stage all ask this one table; and the smaller set a table
// view folds as records change. Names compare exactly.
#pragma once

#include <string_view>

namespace tolvane::sql {

struct Function;

bool is_aggregate_name(std::string_view name);

// A built-in (not custom, not script) call whose name is an aggregate name.
bool is_group_aggregate(const Function& function);

// A built-in call that a table view keeps up to date record by record: count, math::max,
// math::mean, math::min, math::sum, time::max and time::min; the arguments are not looked at.
bool is_view_aggregate(const Function& function);

}  // namespace tolvane::sql
