// IF/ELSE: the branch of the first condition that holds, else the ELSE branch, else NONE.
#include "engine/dbs/frame.h"
#include "engine/err/result.h"
#include "engine/eval/compute.h"
#include "engine/eval/compute_delegates.h"
#include "engine/sql/ast/statements/ifelse.h"

namespace tolvane::eval {

// Conditions after the first that holds are never computed.
Result<sql::Value> statement_compute(const sql::IfelseStatement& s, const dbs::Frame& frame) {
  for (const auto& [cond, then] : s.exprs) {
    if (TRY(compute(cond, frame)).is_truthy()) return compute(then, frame);
  }
  if (s.close) return compute(*s.close, frame);
  return sql::Value();
}

}  // namespace tolvane::eval
