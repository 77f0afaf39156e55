/*
 * Evaluates the THROW operand and turns its raw string into a Thrown error, so compute never
 * succeeds with a value.
 */
#include "engine/sql/ast/statements/throw.h"

#include "engine/err/result.h"

namespace tolvane::sql {

Result<Value> ThrowStatement::compute(const dbs::Context& ctx, const dbs::Options& opt,
                                      kvs::SharedTransaction& txn, const CurrentDoc* doc) const {
  // If the operand itself fails, that error is returned instead of Thrown.
  const Value thrown = TRY(error.compute(ctx, opt, txn, doc));
  return fail(err::Thrown{thrown.as_raw_string()});
}

}  // namespace tolvane::sql
