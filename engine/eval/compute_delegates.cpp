// Placeholder bodies: each answers Unimplemented naming what is missing, so that a value reaching
// it fails cleanly instead of giving a wrong answer. The implementation of each subject replaces
// its body here (or forwards to its own file).
#include "engine/eval/compute_delegates.h"

#include <string>

#include "engine/sql/value/value.h"

namespace tolvane::eval {
namespace {

std::unexpected<EngineError> missing(std::string what) {
  return fail(err::Unimplemented{std::move(what) + " is not available yet"});
}

}  // namespace


#define TOLVANE_PENDING_STATEMENT(Type, what) \
  Result<sql::Value> statement_compute(const sql::Type&, const dbs::Frame&) { return missing(what); }

TOLVANE_PENDING_STATEMENT(AnalyzeStatement, "running an ANALYZE statement")
TOLVANE_PENDING_STATEMENT(KillStatement, "running a KILL statement")
TOLVANE_PENDING_STATEMENT(LiveStatement, "running a LIVE statement")

#undef TOLVANE_PENDING_STATEMENT

}  // namespace tolvane::eval
