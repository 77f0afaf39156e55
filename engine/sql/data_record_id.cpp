/*
 * Takes a write's record id from its data clause by two routes: SET assignments are searched for
 * the path `id` and only that value is computed, while MERGE, REPLACE and CONTENT are computed
 * whole and then searched for an `id` entry.
 */
#include "engine/sql/data_record_id.h"

#include <utility>

#include "engine/sql/idiom.h"

namespace tolvane::sql {
namespace {

// The path must be exactly one field part, so `id` matches and `id.x` does not.
bool is_id_path(const Idiom& path) {
  if (path.parts.size() != 1) return false;
  const auto* field = std::get_if<Part::Field>(&path.parts.front());
  return field != nullptr && field->name.value == "id";
}

std::optional<Value> present(Value v) {
  if (std::holds_alternative<Value::None>(v.variant())) return std::nullopt;
  return v;
}

// The `id` field of a computed clause value; a value without fields has none.
std::optional<Value> id_field(Value v) {
  auto* object = std::get_if<Object>(&v.variant());
  if (object == nullptr) return std::nullopt;
  auto it = object->entries.find("id");
  if (it == object->entries.end()) return std::nullopt;
  return present(std::move(it->second));
}

}  // namespace

Result<std::optional<Value>> data_record_id(const Data& data, const dbs::Context& ctx, const dbs::Options& opt,
                                            kvs::SharedTransaction& txn) {
  if (const auto* set = std::get_if<Data::SetExpression>(&data)) {
    for (const auto& [path, op, value] : set->items) {
      if (!is_id_path(path)) continue;
      // Ends the search even when the value is NONE: `id = NONE, id = 5` gives no id.
      return present(TRY(value.compute(ctx, opt, txn, nullptr)));
    }
    return std::nullopt;
  }
  const Value* whole = nullptr;
  // A variant holds one alternative, so at most one of these three tests sets `whole`.
  if (const auto* m = std::get_if<Data::MergeExpression>(&data)) whole = &m->value;
  if (const auto* r = std::get_if<Data::ReplaceExpression>(&data)) whole = &r->value;
  if (const auto* c = std::get_if<Data::ContentExpression>(&data)) whole = &c->value;
  if (whole == nullptr) return std::nullopt;
  return id_field(TRY(whole->compute(ctx, opt, txn, nullptr)));
}

}  // namespace tolvane::sql
