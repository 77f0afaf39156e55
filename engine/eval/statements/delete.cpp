// DELETE: the data-statement frame over the statement's targets.
#include "engine/dbs/document_pipeline.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/dbs/statement_view.h"
#include "engine/eval/compute_delegates.h"
#include "engine/eval/statements/data_statement_frame.h"
#include "engine/eval/statements/delete_whole_table.h"
#include "engine/sql/ast/statements/delete.h"

namespace tolvane::eval {

Result<sql::Value> delete_compute(const sql::DeleteStatement& s, const dbs::Frame& frame, dbs::DocumentPipeline& pipeline) {
  TRY(check_selection(frame.opt()));
  // Futures stay unevaluated, and type::field and type::fields give their paths, not values.
  const dbs::Options derived = frame.opt().with_futures(false).with_projections(false);
  return write_statement_frame(dbs::IterationStatement(s), s.only, s.what.values, frame.with(derived), pipeline);
}

Result<sql::Value> statement_compute(const sql::DeleteStatement& s, const dbs::Frame& frame) {
  if (auto whole = TRY(delete_whole_table(s, frame))) return std::move(*whole);
  return delete_compute(s, frame, dbs::default_document_pipeline());
}

}  // namespace tolvane::eval
