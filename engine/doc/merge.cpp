// The merge step of a new INSERT record: the row computed against the record and merged into it
// (a NONE leaf removes its path), between two writes of the record id, so an "id" in the row never
// changes the record's id.
#include <type_traits>

#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/doc/document.h"
#include "engine/eval/compute.h"
#include "engine/eval/computes_to_itself.h"
#include "engine/sql/ast/statements/insert.h"
#include "engine/sql/patch/apply.h"
#include "engine/sql/value_ops/path.h"

namespace tolvane::doc {

namespace {

// Whether the row may be asked for after this step: an ON DUPLICATE KEY UPDATE clause reads it as
// `$input` when the row meets a stored record in a unique index and becomes its update.
bool row_read_again(const dbs::IterationStatement& stm) {
  return stm.visit([](const auto& s) {
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(s)>, sql::InsertStatement>) return s.update.has_value();
    else return false;
  });
}

}  // namespace

Result<void> Document::merge(const Frame& frame, const Stm& stm) {
  if (!id) return fail(err::Unreachable{"an INSERT row reached the merge step without a record id"});
  sql::value_put_record_id(current.value_mut(), *id);
  if (auto* ins = std::get_if<DocumentWork::Insert>(&work)) {
    // A row of plain data that is not read again is merged itself rather than a computed copy of
    // it, so the row is held once, as a CREATE holds its content.
    sql::Value row;
    if (!row_read_again(stm) && eval::computes_to_itself(ins->row, frame.opt())) {
      row = std::move(ins->row);
    } else {
      const eval::CurrentDoc doc = current.cursor();
      row = TRY(eval::compute(ins->row, frame.with_doc(&doc)));
    }
    TRY(sql::merge_object(current.value_mut(), std::move(row)));
  }
  sql::value_put_record_id(current.value_mut(), *id);
  return {};
}

}  // namespace tolvane::doc
