// The record id a write statement's data clause names itself, asked for when the statement
// targets a whole table and must choose the id of the record it creates.
#include "engine/dbs/frame.h"
#include "engine/eval/compute.h"
#include "engine/eval/computes_to_itself.h"
#include "engine/eval/paths/path.h"
#include "engine/sql/ast/data.h"
#include "engine/sql/ast/idiom_paths.h"
#include "engine/sql/value_ops/path.h"

namespace tolvane::eval {
namespace {

using sql::Data;
using sql::Value;

std::optional<Value> unless_none(Value v) {
  if (std::holds_alternative<Value::None>(v.variant())) return std::nullopt;
  return v;
}

}  // namespace

Result<std::optional<Value>> data_record_id(const Data& data, const dbs::Frame& frame) {
  const dbs::Frame no_doc = frame.with_doc(nullptr);
  if (const auto* set = std::get_if<Data::SetExpression>(&data)) {
    // The first assignment to exactly `id`, whatever its operator.
    for (const auto& [idiom, op, value] : set->items) {
      if (idiom == sql::id_path()) return unless_none(TRY(compute(value, no_doc)));
    }
    return std::nullopt;
  }
  const Value* clause = nullptr;
  if (const auto* m = std::get_if<Data::MergeExpression>(&data)) clause = &m->value;
  if (const auto* r = std::get_if<Data::ReplaceExpression>(&data)) clause = &r->value;
  if (const auto* c = std::get_if<Data::ContentExpression>(&data)) clause = &c->value;
  if (clause == nullptr) return std::nullopt;
  // Plain content names its id as it stands: no copy of the whole clause to read one field.
  if (computes_to_itself(*clause, no_doc.opt())) return unless_none(sql::value_rid(*clause));
  const Value computed = TRY(compute(*clause, no_doc));
  return unless_none(sql::value_rid(computed));
}

}  // namespace tolvane::eval
