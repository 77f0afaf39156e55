// CREATE: the data-statement frame over the statement's targets.
#include "engine/dbs/document_pipeline.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/dbs/statement_view.h"
#include "engine/eval/compute_delegates.h"
#include "engine/eval/statements/data_statement_frame.h"
#include "engine/sql/ast/statements/create.h"

namespace tolvane::eval {

Result<sql::Value> create_compute(const sql::CreateStatement& s, const dbs::Frame& frame, dbs::DocumentPipeline& pipeline) {
  TRY(check_selection(frame.opt()));
  // Futures stay unevaluated; type::field and type::fields resolve as the caller has them.
  const dbs::Options derived = frame.opt().with_futures(false);
  return write_statement_frame(dbs::IterationStatement(s), s.only, s.what.values, frame.with(derived), pipeline);
}

Result<sql::Value> statement_compute(const sql::CreateStatement& s, const dbs::Frame& frame) {
  return create_compute(s, frame, dbs::default_document_pipeline());
}

}  // namespace tolvane::eval
