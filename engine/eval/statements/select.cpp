// SELECT: the data-statement frame, with its own turning of targets into work items. LIMIT is
// evaluated first so that ONLY can accept a target of many records when at most one is asked for;
// under ONLY an empty result is NONE rather than an error.
#include <string>
#include <utility>

#include "engine/dbs/document_pipeline.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/iterator.h"
#include "engine/dbs/options.h"
#include "engine/dbs/statement_view.h"
#include "engine/eval/compute.h"
#include "engine/eval/compute_delegates.h"
#include "engine/eval/limit_process.h"
#include "engine/eval/only_output.h"
#include "engine/eval/statements/data_statement_frame.h"
#include "engine/eval/statements/select_stored.h"
#include "engine/idx/planner/statement_planner.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/sql/ast/statements/select.h"
#include "engine/sql/value/mock_iter.h"

namespace tolvane::eval {
// Named inside the anonymous namespace: the sources of a folder are compiled together.
namespace {
namespace select_targets {

using namespace sql;  // the targets a SELECT turns into work items

class Targets {
 public:
  Targets(dbs::Iterator& it, bool many_refused, idx::StatementPlanner& planner, const dbs::Frame& frame)
      : it_(it), many_refused_(many_refused), planner_(planner), frame_(frame) {}

  Result<void> add(Value target) {
    auto& v = target.variant();
    if (auto* thing = std::get_if<Thing>(&v)) {
      it_.push(dbs::Iterable::Thing{std::move(*thing)});
      return {};
    }
    if (auto* table = std::get_if<Table>(&v)) {
      TRY(may_yield_many());
      return plan_table(table->value);
    }
    if (auto* mock = std::get_if<Mock>(&v)) {
      TRY(may_yield_many());
      push_mock(std::move(*mock));
      return {};
    }
    if (auto* range = std::get_if<Box<Range>>(&v)) {
      TRY(may_yield_many());
      it_.push(dbs::Iterable::Range{std::move(**range)});
      return {};
    }
    if (auto* edges = std::get_if<Box<Edges>>(&v)) {
      TRY(may_yield_many());
      it_.push(dbs::Iterable::Edges{std::move(**edges)});
      return {};
    }
    if (auto* array = std::get_if<Array>(&v)) {
      TRY(may_yield_many());
      for (Value& element : array->values) TRY(add_element(std::move(element)));
      return {};
    }
    it_.push(dbs::Iterable::Value{std::move(target)});
    return {};
  }

 private:
  // Ranges, objects and nested arrays inside an array are plain values, not scanned.
  Result<void> add_element(Value element) {
    auto& v = element.variant();
    if (auto* thing = std::get_if<Thing>(&v)) {
      it_.push(dbs::Iterable::Thing{std::move(*thing)});
    } else if (auto* table = std::get_if<Table>(&v)) {
      TRY(plan_table(table->value));
    } else if (auto* mock = std::get_if<Mock>(&v)) {
      push_mock(std::move(*mock));
    } else if (auto* edges = std::get_if<Box<Edges>>(&v)) {
      it_.push(dbs::Iterable::Edges{std::move(**edges)});
    } else {
      it_.push(dbs::Iterable::Value{std::move(element)});
    }
    return {};
  }

  // A table's work items: index accesses where the WHERE allows them, else one scan; the WHERE
  // still filters every record either way.
  Result<void> plan_table(const std::string& table) { return planner_.plan_table(frame_, it_, table); }

  void push_mock(Mock mock) { it_.push(dbs::Iterable::Mock{std::move(mock)}); }

  Result<void> may_yield_many() const {
    if (many_refused_) return fail(err::SingleOnlyOutput{});
    return {};
  }

  dbs::Iterator& it_;
  bool many_refused_;
  idx::StatementPlanner& planner_;
  const dbs::Frame& frame_;
};

}  // namespace select_targets
}  // namespace

Result<sql::Value> select_compute(const sql::SelectStatement& s, const dbs::Frame& caller,
                                  dbs::DocumentPipeline& pipeline) {
  using namespace sql;
  using namespace select_targets;
  TRY(check_selection(caller.opt()));
  dbs::Iterator it(pipeline);
  const dbs::IterationStatement stm(s);
  // Futures stay unevaluated; type::field and type::fields read their paths from the record.
  const dbs::Options derived = caller.opt().with_futures(false).with_projections(true);
  const dbs::Frame frame = caller.with(derived);

  bool at_most_one = false;
  if (s.limit) at_most_one = TRY(limit_process(*s.limit, frame)) <= 1;
  const bool many_refused = s.only && !at_most_one;
  if (many_refused && s.what.values.size() >= 2) return fail(err::SingleOnlyOutput{});

  idx::StatementPlanner planner(s.with, s.cond ? &s.cond->value : nullptr);
  Targets targets(it, many_refused, planner, frame);
  for (const Value& target : s.what.values) {
    Value v = TRY(compute(target, frame));
    TRY(targets.add(std::move(v)));
  }

  // The iteration runs in a child context, which carries this statement's planner once it holds
  // an executor (else the caller's, if any); it stops with the caller (the iteration makes a flag
  // of its own).
  dbs::Context child = dbs::Context::new_child(frame.ctx(), dbs::Context::Stop::WithParent);
  if (planner.has_executors()) child.set_query_planner(&planner);
  Value out = TRY(it.output(frame.with(child), stm));
  return only_output(std::move(out), s.only, OnlyRule::AtMostOne);
}

Result<sql::Value> statement_compute(const sql::SelectStatement& s, const dbs::Frame& frame) {
  using namespace sql;
  using namespace select_targets;
  if (s.stored_form) {
    TRY(check_selection(frame.opt()));
    if (auto stored = TRY(select_stored_records(s, frame))) return std::move(*stored);
  }
  return select_compute(s, frame, dbs::default_document_pipeline());
}

}  // namespace tolvane::eval
