// LET: the value of `what` under a name the session does not own.
#include "engine/dbs/variables.h"
#include "engine/err/result.h"
#include "engine/eval/compute.h"
#include "engine/eval/compute_delegates.h"
#include "engine/sql/ast/statements/set.h"

namespace tolvane::eval {

// The session's own values may be read by a query but never replaced.
Result<sql::Value> statement_compute(const sql::SetStatement& s, const dbs::Frame& frame) {
  if (dbs::is_protected_variable(s.name)) return fail(err::InvalidParam{s.name});
  return compute(s.what, frame);
}

}  // namespace tolvane::eval
