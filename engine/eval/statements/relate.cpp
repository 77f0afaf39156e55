// RELATE: both sides resolved to record ids, one edge per (from, with) pair, from-major, every
// edge id computed before the first edge reaches the iterator; ONLY applies to what it answers.
#include <utility>
#include <variant>
#include <vector>

#include "engine/dbs/document_pipeline.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/iterator.h"
#include "engine/dbs/options.h"
#include "engine/dbs/statement_view.h"
#include "engine/err/result.h"
#include "engine/eval/compute.h"
#include "engine/eval/compute_delegates.h"
#include "engine/eval/only_output.h"
#include "engine/eval/paths/path.h"
#include "engine/eval/statements/data_statement_frame.h"
#include "engine/sql/ast/statements/relate.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/value_into_thing.h"
#include "engine/sql/value_ops/object_utils.h"

namespace tolvane::eval {
namespace {

std::unexpected<EngineError> relate_refused(const sql::Value& v) { return fail(err::RelateStatement{sql::display(v)}); }

Result<sql::Thing> relate_object_thing(const sql::Object& o) {
  if (auto t = sql::object_id_entry(o)) return std::move(*t);
  return fail(err::RelateStatement{sql::display(o)});
}

// One side: a record id, an object with a record id under "id", or an array of those.
Result<std::vector<sql::Thing>> relate_side(const sql::Value& side, const dbs::Frame& frame) {
  sql::Value v = TRY(compute(side, frame));
  std::vector<sql::Thing> out;
  if (auto* t = std::get_if<sql::Thing>(&v.variant())) {
    out.push_back(std::move(*t));
  } else if (const auto* o = std::get_if<sql::Object>(&v.variant())) {
    out.push_back(TRY(relate_object_thing(*o)));
  } else if (auto* a = std::get_if<sql::Array>(&v.variant())) {
    out.reserve(a->values.size());
    for (sql::Value& e : a->values) {
      if (auto* et = std::get_if<sql::Thing>(&e.variant())) {
        out.push_back(std::move(*et));
      } else if (const auto* eo = std::get_if<sql::Object>(&e.variant())) {
        out.push_back(TRY(relate_object_thing(*eo)));
      } else {
        return relate_refused(e);
      }
    }
  } else {
    return relate_refused(v);
  }
  return out;
}

// The edge's id, made afresh for each pair. A record id written as the edge has its parts
// computed as CREATE computes a target's (parameters, expressions and calls in a list or an object
// evaluated, a generator drawing a new id): the stored key, its graph keys and every later read by
// that id then name the same record. A table takes the id the data clause names, or a random one.
Result<sql::Thing> relate_edge_id(const sql::RelateStatement& s, const dbs::Frame& frame) {
  if (const auto* t = std::get_if<sql::Thing>(&s.kind.variant())) return sql::Thing{t->tb, TRY(id_compute(t->id, frame))};
  const auto* table = std::get_if<sql::Table>(&s.kind.variant());
  // The parser accepts nothing else as the edge.
  if (table == nullptr) return fail(err::Unreachable{"internal error: RELATE edge is neither a table nor a record id"});
  sql::Value id;
  if (s.data) {
    if (auto named = TRY(data_record_id(*s.data, frame.with_doc(nullptr)))) id = std::move(*named);
  }
  return sql::value_into_thing_for_table(std::move(id), *table, false);
}

}  // namespace

Result<sql::Value> relate_compute(const sql::RelateStatement& s, const dbs::Frame& caller, dbs::DocumentPipeline& pipeline) {
  TRY(check_selection(caller.opt()));
  dbs::Iterator it(pipeline);
  const dbs::Options derived = caller.opt().with_futures(false).with_projections(false);
  const dbs::Frame frame = caller.with(derived);

  const std::vector<sql::Thing> from = TRY(relate_side(s.from, frame));
  const std::vector<sql::Thing> with = TRY(relate_side(s.with, frame));
  for (const sql::Thing& f : from) {
    for (const sql::Thing& w : with) {
      sql::Thing edge = TRY(relate_edge_id(s, frame));
      it.push(dbs::Iterable::Relatable{f, std::move(edge), w});
    }
  }
  sql::Value out = TRY(it.output(frame, dbs::IterationStatement(s)));
  return only_output(std::move(out), s.only, OnlyRule::ExactlyOne);
}

Result<sql::Value> statement_compute(const sql::RelateStatement& s, const dbs::Frame& frame) {
  return relate_compute(s, frame, dbs::default_document_pipeline());
}

}  // namespace tolvane::eval
