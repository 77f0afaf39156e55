// The condition step: the WHERE clause of SELECT, UPDATE and DELETE against the record as found.
// It runs after the table's permission step and under the session's own options, over the record
// without the fields the session may not read, so a condition never learns what the session may
// not see; it filters plain values as well as records. A write's condition reads the record too,
// so an UPDATE or DELETE first passes over a record the session may not select: nothing of the
// session's runs on it and it is left as it is. A record not stored yet is not judged so: like
// the output step, this step finds nothing in it to hide.
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/dbs/planner_calls.h"
#include "engine/dbs/planner_stage.h"
#include "engine/doc/document.h"
#include "engine/eval/compute.h"
#include "engine/eval/plain_condition.h"
#include "engine/idx/planner/query_executor.h"
#include "engine/idx/planner/statement_planner.h"

namespace tolvane::doc {
namespace {

const sql::Cond* condition(const dbs::IterationStatement& stm) {
  return stm.visit([](const auto& s) -> const sql::Cond* {
    if constexpr (requires { s.cond; }) return s.cond ? &*s.cond : nullptr;
    else return nullptr;
  });
}

// The nearest-neighbour gathering pass of a SELECT: the record is offered to the compared
// conditions of its table (each judges the read-only terms beside it) and goes no further. So
// every condition ranks every record it may, whichever terms an OR or AND before it would cut
// short, and a condition that may write runs once, in the answering pass. True when the pass took
// the record so. A statement nested in a record of the pass has a condition of its own, never the
// planner's.
Result<bool> gathered_alone(const dbs::Frame& frame, const dbs::IterationStatement& stm, const sql::Cond& cond,
                            const std::optional<sql::Thing>& rid) {
  const auto& stage = frame.ctx().stage();
  if (!stage || !std::holds_alternative<dbs::PlannerStage::Collect>(*stage)) return false;
  const idx::StatementPlanner* planner = frame.ctx().query_planner();
  if (planner == nullptr || !rid || stm.kind() != dbs::IterationKind::Select) return false;
  if (!planner->cond() || *planner->cond() != cond.value) return false;
  const auto executor = TRY(dbs::planner_executor_for_table(*planner, rid->tb));
  if (executor == nullptr) return false;
  TRY(executor->offer_to_knn_scans(frame, *rid));
  return true;
}

}  // namespace

Result<void> Document::check(const Frame& frame, const Stm& stm) {
  const sql::Cond* cond = condition(stm);
  if (cond == nullptr) return {};
  // A record that does not exist yet holds nothing to hide: its condition is judged as for a
  // record the session may read, as the same write without a condition would go on.
  if (stm.kind() != dbs::IterationKind::Select && !is_new()) TRY(selectable(frame, initial));
  const eval::CurrentDoc doc = TRY(readable(frame, current));
  const dbs::Frame judged = frame.with_doc(&doc);
  if (TRY(gathered_alone(judged, stm, *cond, id))) return fail(err::Ignore{});
  if (const std::optional<bool> holds = eval::plain_condition_holds(cond->value, judged)) {
    if (!*holds) return fail(err::Ignore{});
    return {};
  }
  const sql::Value v = TRY(eval::compute(cond->value, judged));
  if (!v.is_truthy()) return fail(err::Ignore{});
  return {};
}

}  // namespace tolvane::doc
