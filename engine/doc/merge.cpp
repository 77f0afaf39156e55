// The merge step of a new INSERT record: the row computed against the record and merged into it
// (a NONE leaf removes its path), between two writes of the record id, so an "id" in the row never
// changes the record's id.
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/doc/document.h"
#include "engine/eval/compute.h"
#include "engine/sql/patch/apply.h"
#include "engine/sql/value_ops/path.h"

namespace tolvane::doc {

Result<void> Document::merge(const Frame& frame, const Stm&) {
  if (!id) return fail(err::Unreachable{"an INSERT row reached the merge step without a record id"});
  sql::value_put_record_id(current.value_mut(), *id);
  if (const auto* ins = std::get_if<DocumentWork::Insert>(&work)) {
    const eval::CurrentDoc doc = current.cursor();
    sql::Value row = TRY(eval::compute(ins->row, frame.with_doc(&doc)));
    TRY(sql::merge_object(current.value_mut(), std::move(row)));
  }
  sql::value_put_record_id(current.value_mut(), *id);
  return {};
}

}  // namespace tolvane::doc
