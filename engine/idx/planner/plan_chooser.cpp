#include "engine/idx/planner/plan_chooser.h"

#include <algorithm>
#include <compare>
#include <ranges>

#include "engine/sql/ast/idiom.h"

namespace tolvane::idx {

void RangeCollector::add(const ExpressionPtr& exp, const sql::Operator& op, const sql::Value& v) {
  using O = sql::Operator;
  const bool lt = std::holds_alternative<O::LessThan>(op);
  const bool le = std::holds_alternative<O::LessThanOrEqual>(op);
  const bool gt = std::holds_alternative<O::MoreThan>(op);
  const bool ge = std::holds_alternative<O::MoreThanOrEqual>(op);
  if (!lt && !le && !gt && !ge) return;
  RangeBound& end = lt || le ? upper : lower;
  // `looser(a, b)`: a lies beyond b on this end's side.
  const auto looser = [&](const sql::Value& a, const sql::Value& b) {
    const std::partial_ordering c = sql::value_partial_cmp(a, b);
    return lt || le ? c == std::partial_ordering::greater : c == std::partial_ordering::less;
  };
  const bool open = std::holds_alternative<sql::Value::None>(end.value.variant());
  if (lt || gt) {
    if (open) {
      end.value = v;
    } else if (looser(v, end.value)) {
      end.value = v;
      end.inclusive = false;
    }
  } else if (open) {
    end.value = v;
    end.inclusive = true;
  } else if (end.inclusive) {
    if (looser(v, end.value)) end.value = v;
  } else if (looser(v, end.value) || sql::value_partial_cmp(v, end.value) == std::partial_ordering::equivalent) {
    end.value = v;
    end.inclusive = true;
  }
  if (std::ranges::none_of(expressions, [&](const ExpressionPtr& e) { return ExpressionPtrEq{}(e, exp); })) {
    expressions.push_back(exp);
  }
}

namespace {

bool range_end_open(const RangeBound& b) { return std::holds_alternative<sql::Value::None>(b.value.variant()); }

std::size_t array_variant_index() {
  static const std::size_t kind = sql::Value(sql::Array{}).variant().index();
  return kind;
}

// An index over a field that is not flattened holds an array's elements, never the array, while
// a comparison weighs the whole array against a value of another kind by kind alone: an array
// lies above every bound of a kind before it and below every bound of a kind after it (against
// an array bound it may lie either side). A range whose two ends can both hold an array would
// miss the records whose elements lie outside it.
bool range_misses_arrays(const RangeCollector& r) {
  if (range_end_open(r.lower) && range_end_open(r.upper)) return false;
  const bool lower_holds = range_end_open(r.lower) || r.lower.value.variant().index() <= array_variant_index();
  const bool upper_holds = range_end_open(r.upper) || r.upper.value.variant().index() >= array_variant_index();
  return lower_holds && upper_holds;
}

bool indexes_elements(const sql::Idiom& idiom) {
  return idiom.parts.empty() || !std::holds_alternative<sql::Part::Flatten>(idiom.parts.back());
}

struct IndexRange {
  std::uint16_t index_ref = 0;
  RangeCollector range;
  bool elements = false;  // the index holds each element of an array value
};

class PlanChooserWalk {
 public:
  explicit PlanChooserWalk(const std::vector<std::uint16_t>& with_index_refs) : with_index_refs_(with_index_refs) {}

  // The reason of the first unusable node, which ends the walk. Only the operands of AND and OR
  // take part in the plan: a comparison nested in another expression (`(a = 1) = false`, `!(a = 1)`)
  // holds for records its index does not hold, so it is left to the filter; a field, a value or
  // a parameter beside an OR admits records no index finds, so the OR cannot be a union.
  std::optional<std::string> collect(const CondNode& node, bool nested = false) {
    if (const auto* u = std::get_if<CondNode::Unusable>(&node)) return u->reason;
    const auto* b = std::get_if<CondNode::Binary>(&node);
    if (b == nullptr) {
      if (!nested) all_indexed = false;
      return std::nullopt;
    }
    const sql::Operator& op = std::get<sql::Expression::Binary>(*b->exp).o;
    bool boolean = false;
    if (std::holds_alternative<sql::Operator::Or>(op) || std::holds_alternative<sql::Operator::Neg>(op)) {
      if (!nested) all_and = false;
      boolean = true;
    } else if (std::holds_alternative<sql::Operator::And>(op)) {
      boolean = true;
    }
    const bool counts = !nested && b->access != nullptr &&
                        (with_index_refs_.empty() ||
                         std::ranges::find(with_index_refs_, b->access->index_ref) != with_index_refs_.end());
    if (counts) {
      options.emplace_back(b->exp, b->access);
      if (const auto* bound = std::get_if<AccessOperator::Bound>(&b->access->op)) {
        auto at = std::ranges::find(ranges, b->access->index_ref, &IndexRange::index_ref);
        if (at == ranges.end()) {
          at = ranges.insert(ranges.end(), IndexRange{.index_ref = b->access->index_ref,
                                                      .range = {},
                                                      .elements = !b->access->idiom || indexes_elements(*b->access->idiom)});
        }
        at->range.add(b->exp, bound->op, bound->value);
        has_bound = true;
      }
    } else if (!boolean && !nested) {
      all_indexed = false;
    }
    const bool operands_nested = nested || !boolean;
    if (auto reason = collect(*b->left, operands_nested)) return reason;
    return collect(*b->right, operands_nested);
  }

  std::vector<std::pair<ExpressionPtr, AccessPtr>> options;
  // In the order of each index's first bound: the first entry is the range taken.
  std::vector<IndexRange> ranges;
  bool all_and = true;
  bool all_indexed = true;
  bool has_bound = false;

 private:
  const std::vector<std::uint16_t>& with_index_refs_;
};

}  // namespace

AccessPlan plan_choose(const CondNode& root, const std::optional<sql::With>& with,
                       const std::vector<std::uint16_t>& with_index_refs) {
  if (with && std::holds_alternative<sql::With::NoIndex>(*with)) return AccessPlan::TableScan{"WITH NOINDEX"};
  PlanChooserWalk walk(with_index_refs);
  if (auto reason = walk.collect(root)) return AccessPlan::TableScan{std::move(reason)};
  if (walk.options.empty()) return AccessPlan::TableScan{std::string(kNoIndexFound)};
  if (walk.all_and) {
    for (IndexRange& r : walk.ranges) {
      if (!r.elements || !range_misses_arrays(r.range)) return AccessPlan::RangeAccess{r.index_ref, std::move(r.range)};
    }
    // Without a sound range, the last access that is no bound; a bound alone is no iterable access.
    for (auto& option : std::views::reverse(walk.options)) {
      if (!std::holds_alternative<AccessOperator::Bound>(option.second->op)) {
        return AccessPlan::SingleAccess{std::move(option)};
      }
    }
    return AccessPlan::TableScan{};
  }
  if (walk.all_indexed && !walk.has_bound) return AccessPlan::UnionAccess{std::move(walk.options)};
  return AccessPlan::TableScan{};
}

}  // namespace tolvane::idx
