// ANALYZE INDEX: the shapes of the trees behind one index, read in the statement's (read-only)
// transaction with the index opened for reading: the four trees of a SEARCH index, the document
// ids of a vector index. Plain and unique indexes have no trees to report.
#include <utility>

#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/err/engine_error.h"
#include "engine/eval/compute_delegates.h"
#include "engine/iam/types/action.h"
#include "engine/iam/types/resource.h"
#include "engine/idx/docids/doc_ids.h"
#include "engine/idx/ft/full_text_index.h"
#include "engine/idx/statement_writers.h"
#include "engine/kvs/catalogue.h"
#include "engine/kvs/definition_kinds.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/sql/ast/base.h"
#include "engine/sql/ast/statements/analyze.h"
#include "engine/sql/ast/statements/define/index.h"
#include "engine/sql/value/value.h"

namespace tolvane::eval {

Result<sql::Value> statement_compute(const sql::AnalyzeStatement& s, const dbs::Frame& frame) {
  const auto& target = std::get<sql::AnalyzeStatement::Idx>(s);
  TRY(frame.opt().is_allowed(iam::Action::View, iam::ResourceKind::Index, sql::Base(sql::Base::Db{})));
  const std::string_view ns = TRY(frame.opt().ns());
  const std::string_view db = TRY(frame.opt().db());
  const rt::Cancellation& cancel = frame.ctx().cancellation();
  kvs::SharedDef<sql::DefineIndexStatement> ix;
  {
    auto g = TRY(frame.txn().lock(cancel));
    ix = TRY(kvs::catalogue::get_cached<kvs::def::Index>(*g, ns, db, target.table.value, target.index.value));
  }
  auto names = key::index_key_names_new(ns, db, *ix);
  idx::IndexStoreRegistry& stores = *frame.ctx().index_stores();
  TRY(idx::write_out_statement_writers(frame));
  if (const auto* params = std::get_if<sql::SearchParams>(&ix->index)) {
    const auto index =
        TRY(idx::FullTextIndex::open(stores, frame.txn(), cancel, std::move(names), *params, idx::TreeStoreMode::Read));
    return TRY(index.statistics(frame.txn(), cancel)).to_value();
  }
  if (const auto* params = std::get_if<sql::MTreeParams>(&ix->index)) {
    auto g = TRY(frame.txn().lock(cancel));
    const auto doc_ids = TRY(idx::DocIds::open(stores, *g, std::move(names), params->doc_ids_order,
                                               params->doc_ids_cache, idx::TreeStoreMode::Read));
    sql::Object out;
    out.entries.emplace("doc_ids", TRY(doc_ids.statistics(*g)).to_value());
    return sql::Value(std::move(out));
  }
  return fail(err::FeatureNotYetImplemented{"Statistics on unique and non-unique indexes."});
}

}  // namespace tolvane::eval
