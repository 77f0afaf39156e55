// UPDATE: the data-statement frame over the statement's targets.
#include "engine/dbs/document_pipeline.h"
#include "engine/dbs/options.h"
#include "engine/dbs/statement_view.h"
#include "engine/sql/compute_delegates.h"
#include "engine/sql/ast/statements/update.h"
#include "engine/sql/ast/statements/data_statement_frame.h"

namespace tolvane::sql {

Result<Value> update_compute(const UpdateStatement& s, const dbs::Context& ctx, const dbs::Options& opt,
                             kvs::SharedTransaction& txn, const CurrentDoc* doc, dbs::DocumentPipeline& pipeline) {
  TRY(check_selection(opt));
  // Futures stay unevaluated, and type::field and type::fields give their paths, not values.
  const dbs::Options derived = opt.with_futures(false).with_projections(false);
  return write_statement_frame(dbs::IterationStatement(s), s.only, s.what.values, ctx, derived, txn, doc, pipeline);
}

Result<Value> statement_compute(const UpdateStatement& s, const dbs::Context& ctx, const dbs::Options& opt,
                                kvs::SharedTransaction& txn, const CurrentDoc* doc) {
  return update_compute(s, ctx, opt, txn, doc, dbs::default_document_pipeline());
}

}  // namespace tolvane::sql
