// THROW: the computed value's raw text as the query's own error.
#include "engine/err/result.h"
#include "engine/eval/compute.h"
#include "engine/eval/compute_delegates.h"
#include "engine/sql/ast/statements/throw.h"

namespace tolvane::eval {

Result<sql::Value> statement_compute(const sql::ThrowStatement& s, const dbs::Frame& frame) {
  const sql::Value thrown = TRY(compute(s.error, frame));
  return fail(err::Thrown{thrown.as_raw_string()});
}

}  // namespace tolvane::eval
