// AccessPlan: what the planner iterates for one table, chosen from the condition tree in one
// pre-order walk: a table scan (with the reason shown by EXPLAIN, if any), one index access, one
// index range folded from the AND-ed bounds of one index, or a union of accesses under OR.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/idx/planner/cond_tree.h"
#include "engine/idx/index_iterator.h"

namespace tolvane::idx {

// The reason EXPLAIN shows for a table scan where no comparison of the condition has an index.
inline constexpr std::string_view kNoIndexFound = "NO INDEX FOUND";

// The bounds of one index met under AND, each side the loosest bound seen (NONE: open).
struct RangeCollector {
  std::vector<ExpressionPtr> expressions;  // every bound that took part, in walk order
  RangeBound lower{sql::Value(sql::Value::None{}), false};
  RangeBound upper{sql::Value(sql::Value::None{}), false};
  // Widens the range by `field op v`; an operator that is no bound changes nothing.
  void add(const ExpressionPtr& exp, const sql::Operator& op, const sql::Value& v);
};

namespace arms::plan {
struct TableScan {
  std::optional<std::string> reason;
  bool operator==(const TableScan&) const = default;
};
struct SingleAccess {
  std::pair<ExpressionPtr, AccessPtr> access;
};
struct UnionAccess {
  std::vector<std::pair<ExpressionPtr, AccessPtr>> accesses;
};
struct RangeAccess {
  std::uint16_t index_ref = 0;
  RangeCollector range;
};
}  // namespace arms::plan

struct AccessPlan : std::variant<arms::plan::TableScan, arms::plan::SingleAccess, arms::plan::UnionAccess,
                                 arms::plan::RangeAccess> {
  using TableScan = arms::plan::TableScan;
  using SingleAccess = arms::plan::SingleAccess;
  using UnionAccess = arms::plan::UnionAccess;
  using RangeAccess = arms::plan::RangeAccess;
  using variant::variant;
};

// Never fails. Under AND alone a range wins over single accesses; of the ranges of several
// indexes the one whose first bound the walk met first is taken. An OR whose accesses include a
// bound scans the table: a bound alone is not an iterable access, and so does an OR beside a bare
// field, value or parameter. Only the operands of AND and OR take part: a comparison nested in
// another expression is left to the filter.
AccessPlan plan_choose(const CondNode& root, const std::optional<sql::With>& with,
                       const std::vector<std::uint16_t>& with_index_refs);

}  // namespace tolvane::idx
