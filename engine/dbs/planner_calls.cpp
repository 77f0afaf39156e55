/*
 * Forwards each question to one method of the planner or executor, with no state or check of its
 * own, so the iteration code can include the header without the planner's full types.
 */
#include "engine/dbs/planner_calls.h"

#include <string>

#include "engine/idx/planner/statement_planner.h"
#include "engine/sql/value/value.h"

namespace tolvane::dbs {

Result<bool> planner_requires_distinct(const idx::StatementPlanner& planner) { return planner.needs_distinct(); }

// Processor::process goes on with the frame's own context when this yields null, while an error
// ends the work item.
Result<std::shared_ptr<idx::QueryExecutor>> planner_executor_for_table(const idx::StatementPlanner& planner,
                                                                       std::string_view table) {
  return planner.executor(table);
}

Result<std::optional<PlannerStage>> planner_next_stage(const idx::StatementPlanner& planner) {
  return planner.next_phase();
}

Result<bool> executor_knn_table_empty(const idx::QueryExecutor& executor) { return executor.knn_table_empty(); }

Result<std::vector<std::string>> planner_fallback_reasons(const idx::StatementPlanner& planner) {
  return planner.fallback_reasons();
}

// The one call here without a Result: null is its only way to say there is no answer.
const sql::Thing* executor_named_record(const idx::QueryExecutor& executor, const sql::Value& cond) {
  return executor.named_record(cond);
}

Result<sql::Value> executor_explain(const idx::QueryExecutor& executor, std::uint16_t iterator) {
  return executor.explain(iterator);
}

// Needs a mutable executor, unlike the calls above, which take theirs const.
Result<std::unique_ptr<IndexIterator>> executor_new_iterator(idx::QueryExecutor& executor, const Options& opt,
                                                             std::uint16_t iterator) {
  return executor.new_iterator(opt, iterator);
}

}  // namespace tolvane::dbs
