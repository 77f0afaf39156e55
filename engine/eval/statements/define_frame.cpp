// The shared DEFINE frame: rights, claim, parents and the NONE answer.
#include "engine/eval/statements/define_frame.h"

#include <utility>

#include "engine/iam/types/action.h"
#include "engine/kvs/cache.h"

namespace tolvane::eval {

// Holds the steps a DEFINE takes before its own write, used in this order: rights first, so a
// refused statement leaves the transaction unclaimed.
Result<void> define_allowed(const dbs::Frame& frame, iam::ResourceKind kind, sql::Base base) {
  return frame.opt().is_allowed(iam::Action::Edit, kind, base);
}

DefineGuard define_claim(const dbs::Frame& frame) {
  DefineGuard guard = frame.txn().lock();
  kvs::transaction_cache_clear(*guard);
  return guard;
}

// The namespace comes first, as the database is stored under it. The returned names are views and
// own nothing: the strings behind them must outlive their use.
Result<DefineDbNames> define_db_parents(kvs::Transaction& tx, const dbs::Options& opt) {
  const std::string_view ns = TRY(opt.ns());
  const std::string_view db = TRY(opt.db());
  TRY(kvs::catalogue::ensure<kvs::def::Namespace>(tx, ns, opt.strict()));
  TRY(kvs::catalogue::ensure<kvs::def::Database>(tx, ns, db, opt.strict()));
  return DefineDbNames{ns, db};
}

Result<sql::Value> define_none(Result<void> done) {
  TRY(std::move(done));
  return sql::Value();
}

}  // namespace tolvane::eval
