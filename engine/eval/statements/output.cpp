// RETURN: the value with futures computed, the record ids along each FETCH path replaced by
// their records.
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/err/result.h"
#include "engine/eval/compute.h"
#include "engine/eval/compute_delegates.h"
#include "engine/eval/paths/path.h"
#include "engine/sql/ast/fetch.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/statements/output.h"

namespace tolvane::eval {

// Futures are computed whatever the caller's options say: RETURN hands back plain values.
Result<sql::Value> statement_compute(const sql::OutputStatement& s, const dbs::Frame& frame) {
  const dbs::Options futures = frame.opt().with_futures(true);
  const dbs::Frame f = frame.with(futures);
  sql::Value out = TRY(compute(s.what, f));
  if (s.fetch) {
    for (const sql::Fetch& fetch : s.fetch->fetchs) TRY(value_fetch(out, f, fetch.value.parts));
  }
  return out;
}

}  // namespace tolvane::eval
