// DEFINE EVENT: the event definition and the work it starts on the table's records.
#include "engine/eval/statements/define_frame.h"

namespace tolvane::eval {

Result<sql::Value> define_event(const sql::DefineEventStatement&, const dbs::Frame&) {
  return fail(err::Unimplemented{"running DEFINE EVENT is not available yet"});
}

}  // namespace tolvane::eval
