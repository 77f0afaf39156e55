// DEFINE INDEX: the index definition and the work it starts on the table's records.
#include "engine/eval/statements/define_frame.h"

namespace tolvane::eval {

Result<sql::Value> define_index(const sql::DefineIndexStatement&, const dbs::Frame&) {
  return fail(err::Unimplemented{"running DEFINE INDEX is not available yet"});
}

}  // namespace tolvane::eval
