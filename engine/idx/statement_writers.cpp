/*
 * Settles a statement's pending index changes through RebuildWriters::finish, which also lets the
 * writers go, so a repeated call finds none kept and writes nothing.
 */
#include "engine/idx/statement_writers.h"

#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/idx/rebuild_writers.h"

namespace tolvane::idx {

Result<void> write_out_statement_writers(const dbs::Frame& frame) {
  RebuildWriters* writers = frame.ctx().statement_writers();
  if (writers == nullptr || !writers->holds_writers() || !writers->carries(frame.txn())) return {};
  return writers->finish(frame.txn(), frame.ctx().cancellation());
}

}  // namespace tolvane::idx
