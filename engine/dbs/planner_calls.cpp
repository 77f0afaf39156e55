#include "engine/dbs/planner_calls.h"

#include <string>

#include "engine/sql/value/value.h"

namespace tolvane::dbs {
namespace {

std::unexpected<EngineError> pending(std::string what) {
  return fail(err::Unimplemented{std::move(what) + " is not available yet"});
}

}  // namespace

Result<bool> planner_requires_distinct(const idx::StatementPlanner&) { return pending("the index planner"); }

Result<std::shared_ptr<idx::QueryExecutor>> planner_executor_for_table(const idx::StatementPlanner&,
                                                                       std::string_view) {
  return pending("the index planner");
}

Result<std::optional<PlannerStage>> planner_next_stage(const idx::StatementPlanner&) {
  return pending("the index planner");
}

Result<bool> executor_knn_table_empty(const idx::QueryExecutor&) { return pending("the index query executor"); }

Result<std::vector<std::string>> planner_fallback_reasons(const idx::StatementPlanner&) {
  return pending("the index planner");
}

Result<sql::Value> executor_explain(const idx::QueryExecutor&, std::uint16_t) {
  return pending("the index query executor");
}

Result<std::unique_ptr<IndexIterator>> executor_new_iterator(idx::QueryExecutor&, const Options&, std::uint16_t) {
  return pending("index iterators");
}

}  // namespace tolvane::dbs
