// What the iteration asks of a statement's index planner and of its per-table query executors:
// whether records must be handed on once only, which executor serves a table, the next pass of a
// multi-pass plan, the index iterator behind an Index work item, and the record id a condition
// `id = X` names as the plan computed it.
//
// The planner itself is engine/idx/planner/statement_planner.h; these calls keep the iteration
// free of its types. Threads: any.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/dbs/fwd.h"
#include "engine/dbs/planner_stage.h"
#include "engine/err/result.h"
#include "engine/idx/fwd.h"
#include "engine/kvs/fwd.h"
#include "engine/sql/value/thing.h"

namespace tolvane::dbs {

// One index hit: the record id and, for full-text indexes, the record's document id.
using IndexHit = std::pair<sql::Thing, std::optional<std::uint64_t>>;

// The record ids an index access finds, pulled in batches. Owned by the caller.
class IndexIterator {
 public:
  virtual ~IndexIterator() = default;
  // At most `limit` hits in the iterator's order; none once it is used up. Takes the
  // transaction's lock itself as it needs.
  virtual Result<std::vector<IndexHit>> next_batch(kvs::SharedTransaction& txn, std::uint32_t limit) = 0;
};

Result<bool> planner_requires_distinct(const idx::StatementPlanner& planner);
// The executor the planner built for `table`; null when it built none.
Result<std::shared_ptr<idx::QueryExecutor>> planner_executor_for_table(const idx::StatementPlanner& planner,
                                                                       std::string_view table);
// The next pass to run, or none when every pass is taken.
Result<std::optional<PlannerStage>> planner_next_stage(const idx::StatementPlanner& planner);
// Whether the executor holds no brute-force nearest-neighbour comparison.
Result<bool> executor_knn_table_empty(const idx::QueryExecutor& executor);
// Why the planner fell back to plain table scans, in the order it recorded them.
Result<std::vector<std::string>> planner_fallback_reasons(const idx::StatementPlanner& planner);
// The record id the executor's condition names, computed once when it was planned
// (named_record_plan.h), where `cond` is that very condition; null otherwise.
const sql::Thing* executor_named_record(const idx::QueryExecutor& executor, const sql::Value& cond);
// The executor's description of its entry `iterator` for EXPLAIN (NONE for an unknown entry).
Result<sql::Value> executor_explain(const idx::QueryExecutor& executor, std::uint16_t iterator);
// The iterator of the executor's entry `iterator`; null when the entry has none.
Result<std::unique_ptr<IndexIterator>> executor_new_iterator(idx::QueryExecutor& executor, const Options& opt,
                                                             std::uint16_t iterator);

}  // namespace tolvane::dbs
