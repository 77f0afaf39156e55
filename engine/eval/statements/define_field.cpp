// DEFINE FIELD: the field definition and the work it starts on the table's records.
#include "engine/eval/statements/define_frame.h"

namespace tolvane::eval {

Result<sql::Value> define_field(const sql::DefineFieldStatement&, const dbs::Frame&) {
  return fail(err::Unimplemented{"running DEFINE FIELD is not available yet"});
}

}  // namespace tolvane::eval
