// CREATE: the data-statement frame over the statement's targets.
#include "engine/dbs/document_pipeline.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/dbs/statement_view.h"
#include "engine/eval/compute_delegates.h"
#include "engine/eval/computes_to_itself.h"
#include "engine/eval/statements/data_statement_frame.h"
#include "engine/sql/ast/statements/create.h"

namespace tolvane::eval {
namespace {

// The value a CONTENT, REPLACE or MERGE clause gives the record; null for the other clauses.
const sql::Value* clause_value(const std::optional<sql::Data>& data) {
  if (!data) return nullptr;
  if (const auto* c = std::get_if<sql::Data::ContentExpression>(&*data)) return &c->value;
  if (const auto* r = std::get_if<sql::Data::ReplaceExpression>(&*data)) return &r->value;
  if (const auto* m = std::get_if<sql::Data::MergeExpression>(&*data)) return &m->value;
  return nullptr;
}

}  // namespace

Result<sql::Value> create_compute(const sql::CreateStatement& s, const dbs::Frame& frame, dbs::DocumentPipeline& pipeline) {
  TRY(check_selection(frame.opt()));
  // Futures stay unevaluated; type::field and type::fields resolve as the caller has them.
  const dbs::Options derived = frame.opt().with_futures(false);
  // The record's id is read from the clause before the record's data is set from it: both ask
  // whether it is plain data, and the statement holds it unchanged meanwhile.
  const RememberedPlainness plainness(clause_value(s.data));
  return write_statement_frame(dbs::IterationStatement(s), s.only, s.what.values, frame.with(derived), pipeline);
}

Result<sql::Value> statement_compute(const sql::CreateStatement& s, const dbs::Frame& frame) {
  return create_compute(s, frame, dbs::default_document_pipeline());
}

}  // namespace tolvane::eval
