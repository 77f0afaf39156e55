// DEFINE TABLE: the table definition and the work it starts on the table's records.
#include "engine/eval/statements/define_frame.h"

namespace tolvane::eval {

Result<sql::Value> define_table(const sql::DefineTableStatement&, const dbs::Frame&) {
  return fail(err::Unimplemented{"running DEFINE TABLE is not available yet"});
}

}  // namespace tolvane::eval
