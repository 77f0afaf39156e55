// Iterator::output, the driver of a data statement's iteration, and the sequential iteration.
#include "engine/dbs/iterator.h"

#include <algorithm>
#include <utility>

#include "engine/dbs/distinct.h"
#include "engine/dbs/explanation.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/iterator_group.h"
#include "engine/dbs/options.h"
#include "engine/dbs/planner_calls.h"
#include "engine/dbs/processor.h"
#include "engine/dbs/unread_records.h"
#include "engine/eval/limit_process.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/sql/value_ops/value_utils.h"
#include "engine/util/log.h"

namespace tolvane::dbs {
// Named inside the anonymous namespace: the sources of a folder are compiled together.
namespace {
namespace iteration {

constexpr std::string_view kTarget = "dbs::iterator";

// Whether a work item takes part in the pass held in the context: only the brute-force
// nearest-neighbour build pass skips the table and index items of tables without such a
// comparison.
Result<bool> runs_in_stage(const Iterable& item, const Context& ctx) {
  const std::string* table = nullptr;
  if (const auto* t = std::get_if<Iterable::Table>(&item)) table = &t->table;
  if (const auto* i = std::get_if<Iterable::Index>(&item)) table = &i->table;
  if (table == nullptr) return true;
  if (!ctx.stage() || !std::holds_alternative<PlannerStage::Build>(*ctx.stage())) return true;
  const auto* planner = ctx.query_planner();
  if (planner == nullptr) return true;
  auto executor = TRY(planner_executor_for_table(*planner, *table));
  if (!executor) return true;
  return !TRY(executor_knn_table_empty(*executor));
}

// The last step of output: the explanation's entries, if any, after the results, all moved out
// as one array.
sql::Value answer(std::vector<sql::Value>& results, std::optional<Explanation> explanation) {
  if (explanation) std::move(*explanation).output(results);
  sql::Array out{std::move(results)};
  results.clear();
  return sql::Value(std::move(out));
}

}  // namespace iteration
}  // namespace

Iterator Iterator::stage_copy() const {
  Iterator copy(*pipeline_);
  copy.limit = limit;
  copy.start = start;
  copy.iterables = iterables;
  return copy;
}

Result<void> Iterator::collect_pass(const Frame& frame, const IterationStatement& stm) const {
  // A flag of its own: a limit reached or a record failing here must not cut the main pass short.
  Context pass = Context::new_child(frame.ctx());
  Iterator copy = stage_copy();
  // Every record must be offered to the nearest-neighbour lists: no LIMIT or START cuts this pass.
  copy.limit.reset();
  copy.start.reset();
  copy.cancellation = pass.add_cancel();
  TRY(copy.iterate(frame.with(pass), stm));
  if (copy.error) return fail(std::move(*copy.error));
  return {};
}

Result<void> Iterator::iterate(const Frame& frame, const IterationStatement& stm) {
  const Context& ctx = frame.ctx();
  const Options deeper = TRY(frame.opt().dive(4));
  std::optional<DistinctFilter> filter;
  if (const auto* planner = ctx.query_planner()) {
    if (TRY(planner_requires_distinct(*planner))) filter.emplace();
  }
  Processor processor(*this, filter ? &*filter : nullptr);
  Iterables items = std::move(iterables);
  iterables.clear();
  for (Iterable& item : items) {
    if (!TRY(iteration::runs_in_stage(item, ctx))) continue;
    TRY(processor.process(frame.with(deeper), stm, std::move(item)));
  }
  return {};
}

Result<sql::Value> Iterator::output(const Frame& caller, const IterationStatement& stm) {
  if (log::enabled(log::Level::Trace)) log::trace(iteration::kTarget, "Iterating: {}", stm.text());
  // The iteration reads no current document: the records it processes are the documents.
  const Frame frame = caller.with_doc(nullptr);
  const Context& ctx = frame.ctx();
  // The iteration's own context: raising its flag stops the record loops, never the caller.
  Context child = Context::new_child(ctx);
  cancellation = child.add_cancel();
  const Frame in_child = frame.with(child);

  const sql::SelectStatement* select = stm.select();
  if (select != nullptr && select->limit) {
    limit = TRY(eval::limit_process(*select->limit, in_child));
  }
  if (select != nullptr && select->start) {
    start = TRY(eval::start_process(*select->start, in_child));
  }
  auto [iterate_records, explanation] =
      TRY(Explanation::build(ctx, select != nullptr ? select->explain : std::nullopt, iterables));
  if (!iterate_records) return iteration::answer(results, std::move(explanation));

  // Only the statement that owns the planner walks its stages: a statement nested in one of its
  // records (a subquery of the WHERE, say) runs under the stage it finds.
  if (const auto* planner = ctx.query_planner(); planner != nullptr && ctx.owns_query_planner()) {
    while (auto stage = TRY(planner_next_stage(*planner))) {
      const bool collect = std::holds_alternative<PlannerStage::Collect>(*stage);
      child.set_stage(std::move(*stage));
      if (collect) TRY(collect_pass(in_child, stm));
    }
  }

  // Without SPLIT a grouped SELECT folds each answer into its group as it comes: it holds the
  // groups' running state, not the records.
  std::optional<GroupFold> fold;
  if (select != nullptr && select->group && !select->split) fold.emplace(*select);
  // A sort or a split holds its answers in their stored form; a split's rows take the sort's keys
  // only as it hands them on. A sort whose every row is the answer's (no LIMIT or START cuts
  // them) holds them as they came.
  const bool held = select != nullptr && (select->split || (select->order && !select->group));
  const bool whole = !limit && (!start || *start == 0);
  struct Release {
    std::optional<HeldRows>& rows;
    ~Release() { rows.reset(); }
  } release{held_};
  if (held) held_.emplace(select->split ? nullptr : &*select->order, !select->split && whole);
  {
    struct Unhook {
      Iterator& it;
      ~Unhook() {
        it.grouping_ = nullptr;
        it.counting_ = false;
        it.count_row_.reset();
      }
    } unhook{*this};
    grouping_ = fold ? &*fold : nullptr;
    counting_ = fold && counts_records_only(*select);
    TRY(iterate(in_child, stm));
  }
  if (error) {
    EngineError e = std::move(*error);
    error.reset();
    return fail(std::move(e));
  }

  // The stages run under the caller's context: the child may have been stopped by now.
  // A split that a group follows folds its copies into the groups as it makes them: it holds the
  // groups' running state, not the copies.
  if (select != nullptr && select->split) {
    if (select->group) fold.emplace(*select);
    TRY(output_split(frame, *select->split, select->order && !select->group ? &*select->order : nullptr,
                     fold ? &*fold : nullptr));
  }
  if (fold && select->order) {
    // A sorted group's answers go into the sort's hold as each group is finished: with a LIMIT it
    // keeps the top rows, not every group's.
    held_.emplace(&*select->order, whole);
    const std::optional<std::uint64_t> keep = top_of(*select->order);
    TRY(fold->finish_each(frame, [&](sql::Value v) { hold(std::move(v), keep); }));
  } else if (fold) {
    results = TRY(fold->finish(frame));
  }
  if (held_) {
    TRY(hand_on_held());
  } else if (select != nullptr && select->order) {
    output_order(*select->order);
  }
  if (start && *start > skipped) {
    const std::size_t drop = static_cast<std::size_t>(std::min<std::uint64_t>(*start - skipped, results.size()));
    results.erase(results.begin(), results.begin() + static_cast<std::ptrdiff_t>(drop));
  }
  if (limit && *limit < results.size()) results.resize(static_cast<std::size_t>(*limit));
  if (explanation) {
    explanation->add_fetch(results.size());
    results.clear();
  } else if (select != nullptr && select->fetch) {
    TRY(output_fetch(frame, *select->fetch));
  }
  return iteration::answer(results, std::move(explanation));
}

Result<void> Iterator::hand_on_held() {
  held_->sort();
  // START and LIMIT cut the sorted rows before they are decoded; what is left is then cut no more.
  const std::size_t from = static_cast<std::size_t>(std::min<std::uint64_t>(start.value_or(0), held_->size()));
  std::size_t to = held_->size();
  if (limit && *limit < to - from) to = from + static_cast<std::size_t>(*limit);
  TRY(held_->hand_on(results, from, to));
  held_.reset();
  skipped = from;  // passed over for START
  return {};
}

}  // namespace tolvane::dbs
