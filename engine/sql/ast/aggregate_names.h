// The built-in calls GROUP BY treats as aggregates: the parser's projection checks, the
// projection's group mode and the GROUP stage all ask this one table. Names compare exactly.
#pragma once

#include <string_view>

namespace tolvane::sql {

struct Function;

bool is_aggregate_name(std::string_view name);

// A built-in (not custom, not script) call whose name is an aggregate name.
bool is_group_aggregate(const Function& function);

}  // namespace tolvane::sql
