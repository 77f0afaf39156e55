// StatementPlanner: the index planner of one SELECT. For each table target it builds the condition
// tree, the table's QueryExecutor (whatever the plan, so MATCHES and KNN can be answered during a
// scan too), chooses the access plan and hands its iterables to the statement's Iterator; a WHERE
// of `id = X` alone over a table without an index over `id` gets that plan without the tree
// (named_record_plan.h), the same executor, reasons and iterables, X computed once. The
// iteration then reads the executors, the distinct flag, the fallback reasons and the phases.
// Lives on the SELECT's stack for the statement; after planning only the phase position moves.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/container/small_vector.hpp>
#include <boost/container/static_vector.hpp>

#include "engine/dbs/fwd.h"
#include "engine/dbs/planner_stage.h"
#include "engine/err/result.h"
#include "engine/idx/planner/query_executor.h"
#include "engine/sql/ast/with.h"
#include "engine/sql/value/value.h"

namespace tolvane::dbs {
class Iterator;
}

namespace tolvane::idx {

// The passes of the iteration: Iterate (plain), or CollectNearest then BuildNearest for a table
// scan that answers a nearest-neighbour condition by brute force.
enum class IterationPhase : std::uint8_t { kIterate, kCollectNearest, kBuildNearest };

class StatementPlanner {
 public:
  StatementPlanner(std::optional<sql::With> with, std::optional<sql::Value> cond)
      : with_(std::move(with)), owned_cond_(std::move(cond)), cond_(owned_cond_ ? &*owned_cond_ : nullptr) {}
  // The WHERE borrowed from a statement that outlives the planner (null where there is none): a
  // subquery run per outer record then copies no condition.
  StatementPlanner(std::optional<sql::With> with, const sql::Value* cond) : with_(std::move(with)), cond_(cond) {}
  StatementPlanner(const StatementPlanner&) = delete;
  StatementPlanner& operator=(const StatementPlanner&) = delete;

  // Plans one table target and appends its iterables; nothing is appended on failure.
  Result<void> plan_table(const dbs::Frame& frame, dbs::Iterator& it, const std::string& table);

  bool has_executors() const { return !executors_.empty(); }
  // The WHERE the planner was built from.
  const sql::Value* cond() const { return cond_; }
  std::shared_ptr<QueryExecutor> executor(std::string_view table) const;
  bool needs_distinct() const { return needs_distinct_; }
  std::vector<std::string> fallback_reasons() const { return {fallback_reasons_.begin(), fallback_reasons_.end()}; }
  std::vector<IterationPhase> iteration_phases() const { return {phases_.begin(), phases_.end()}; }
  // The next pass, or none once every pass was handed out; never the same pass twice.
  std::optional<dbs::PlannerStage> next_phase() const;

 private:
  void add_executor(const std::string& table, std::shared_ptr<QueryExecutor> executor);

  std::optional<sql::With> with_;
  std::optional<sql::Value> owned_cond_;
  const sql::Value* cond_;
  // Most statements plan one table: its executor, reason and passes are held in place, so a
  // subquery run once per outer record allocates none of them.
  boost::container::small_vector<std::pair<std::string, std::shared_ptr<QueryExecutor>>, 1> executors_;
  bool needs_distinct_ = false;
  boost::container::small_vector<std::string, 1> fallback_reasons_;
  boost::container::static_vector<IterationPhase, 2> phases_;
  mutable std::atomic<std::uint8_t> phase_index_{0};
};

}  // namespace tolvane::idx
