#include "engine/idx/planner/statement_planner.h"

#include <utility>

#include "engine/dbs/iterator.h"
#include "engine/idx/planner/named_record_plan.h"
#include "engine/idx/planner/plan_chooser.h"

namespace tolvane::idx {
namespace {

// The conditions whose records a plan reads, each of them met by every record it reads; a union
// reads records meeting one of several, so it names a condition no record need meet.
std::vector<ExpressionPtr> plan_read_conditions(const AccessPlan& plan) {
  if (const auto* single = std::get_if<AccessPlan::SingleAccess>(&plan)) return {single->access.first};
  if (const auto* range = std::get_if<AccessPlan::RangeAccess>(&plan)) return range->range.expressions;
  if (std::holds_alternative<AccessPlan::UnionAccess>(plan)) return {nullptr};
  return {};
}

}  // namespace

std::shared_ptr<QueryExecutor> StatementPlanner::executor(std::string_view table) const {
  for (const auto& [name, executor] : executors_) {
    if (name == table) return executor;
  }
  return nullptr;
}

// A table planned again (a target named twice) keeps its place and takes the later executor.
void StatementPlanner::add_executor(const std::string& table, std::shared_ptr<QueryExecutor> executor) {
  for (auto& [name, held] : executors_) {
    if (name == table) {
      held = std::move(executor);
      return;
    }
  }
  executors_.emplace_back(table, std::move(executor));
}

Result<void> StatementPlanner::plan_table(const dbs::Frame& frame, dbs::Iterator& it, const std::string& table) {
  bool table_scan = false;
  bool uses_nearest = false;
  if (!cond_) {
    it.push(dbs::Iterable::Table{table});
  } else if (std::optional<sql::Thing> named = record_named_without_index(frame, table, *cond_, with_)) {
    // What the tree would plan (named_record_plan.h), in the order the road below leaves it.
    auto executor = QueryExecutor::shared_named_record(table, std::move(*named), *cond_);
    fallback_reasons_.emplace_back(kNoIndexFound);
    add_executor(table, std::move(executor));
    it.push(dbs::Iterable::Table{table});
  } else {
    CondTree tree = TRY(plan_tree_build(frame, table, *cond_, with_));
    auto executor = std::make_shared<QueryExecutor>(TRY(QueryExecutor::create(
        frame, table, std::move(tree.indexes), std::move(tree.nearest_requests))));
    uses_nearest = !executor->knn_table_empty();
    AccessPlan plan = plan_choose(*tree.root, with_, tree.with_index_refs);
    // An index passed over says why, where no other served.
    if (auto* scan = std::get_if<AccessPlan::TableScan>(&plan);
        scan != nullptr && scan->reason == kNoIndexFound && tree.passed_over) {
      scan->reason = tree.passed_over;
    }
    // A compared nearest-neighbour condition ranks every record meeting the conditions beside it:
    // the plan may read fewer only through one of those, else the table is read.
    if (uses_nearest && !executor->knn_scans_within(plan_read_conditions(plan))) plan = AccessPlan::TableScan{};
    // Specifications first, iterables after: a failure leaves nothing behind for this table.
    std::vector<dbs::Iterable> pushed;
    bool distinct = false;
    std::optional<std::string> reason;
    if (auto* scan = std::get_if<AccessPlan::TableScan>(&plan)) {
      reason = std::move(scan->reason);
      pushed.emplace_back(dbs::Iterable::Table{table});
      table_scan = true;
    } else if (auto* single = std::get_if<AccessPlan::SingleAccess>(&plan)) {
      if (std::holds_alternative<AccessOperator::Union>(single->access.second->op)) distinct = true;
      const std::uint16_t ref = TRY(executor->add_iterator(
          IteratorSpec::Single{std::move(single->access.first), std::move(single->access.second)}));
      pushed.emplace_back(dbs::Iterable::Index{table, ref});
    } else if (auto* any = std::get_if<AccessPlan::UnionAccess>(&plan)) {
      for (auto& [exp, access] : any->accesses) {
        const std::uint16_t ref = TRY(executor->add_iterator(IteratorSpec::Single{exp, access}));
        pushed.emplace_back(dbs::Iterable::Index{table, ref});
      }
      distinct = true;
    } else {
      auto& range = std::get<AccessPlan::RangeAccess>(plan);
      // The NONE and NULL entries read before the range may belong to a record the range finds too.
      if (range_misses_empty_values(range.range.lower)) distinct = true;
      const std::uint16_t ref = TRY(executor->add_iterator(IteratorSpec::Range{std::move(range.range.expressions),
                                                                              range.index_ref,
                                                                              std::move(range.range.lower),
                                                                              std::move(range.range.upper)}));
      pushed.emplace_back(dbs::Iterable::Index{table, ref});
    }
    if (reason) fallback_reasons_.push_back(std::move(*reason));
    if (distinct) needs_distinct_ = true;
    add_executor(table, std::move(executor));
    for (dbs::Iterable& item : pushed) it.push(std::move(item));
  }
  // Compared nearest-neighbour conditions need their gathering pass, whatever the plan reads and
  // whichever table of the statement holds them.
  (void)table_scan;
  if (uses_nearest) {
    phases_ = {IterationPhase::kCollectNearest, IterationPhase::kBuildNearest};
  } else if (phases_.empty()) {
    phases_ = {IterationPhase::kIterate};
  }
  return {};
}

std::optional<dbs::PlannerStage> StatementPlanner::next_phase() const {
  // The position stops past the end, so it never wraps round to hand a pass out again.
  std::uint8_t at = phase_index_.load();
  do {
    if (at >= phases_.size()) return std::nullopt;
  } while (!phase_index_.compare_exchange_weak(at, static_cast<std::uint8_t>(at + 1)));
  switch (phases_[at]) {
    case IterationPhase::kCollectNearest: return dbs::PlannerStage::Collect{};
    case IterationPhase::kBuildNearest: {
      auto results = std::make_shared<KnnResults>();
      for (const auto& [table, executor] : executors_) {
        if (!executor->knn_table_empty()) results->tables.insert_or_assign(table, executor->knn_scan_results());
      }
      return dbs::PlannerStage::Iterate{std::move(results)};
    }
    case IterationPhase::kIterate: break;
  }
  return dbs::PlannerStage::Iterate{nullptr};
}

}  // namespace tolvane::idx
