#include "engine/sql/ast/statements/set.h"

#include "engine/dbs/variables.h"
#include "engine/err/result.h"

namespace tolvane::sql {

// The session's own values may be read by a query but never replaced.
Result<Value> SetStatement::compute(const dbs::Context& ctx, const dbs::Options& opt,
                                    kvs::SharedTransaction& txn, const CurrentDoc* doc) const {
  if (dbs::is_protected_variable(name)) return fail(err::InvalidParam{name});
  return what.compute(ctx, opt, txn, doc);
}

}  // namespace tolvane::sql
