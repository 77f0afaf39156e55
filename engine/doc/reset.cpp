// The reset step: whatever the data clause and the field definitions did, the record keeps its
// id, a new RELATE edge gets its marker and its two ends, and an existing edge (marker exactly
// true) keeps the ends it was stored with, also when a RELATE reaches it again.
#include "engine/doc/document.h"
#include "engine/doc/reserved_fields.h"
#include "engine/sql/value_ops/path.h"

namespace tolvane::doc {
namespace {

sql::Idiom field_path(const char* name) { return sql::Idiom({sql::Part(sql::Part::Field{sql::Ident{name}})}); }

}  // namespace

bool holds_own_id(const sql::Value& v, const sql::Thing& rid) {
  if (!std::holds_alternative<std::int64_t>(rid.id) && !std::holds_alternative<std::string>(rid.id)) return false;
  const auto* object = std::get_if<sql::Object>(&v.variant());
  if (object == nullptr) return false;
  const auto entry = object->entries.find("id");
  if (entry == object->entries.end()) return false;
  const auto* held = std::get_if<sql::Thing>(&entry->second.variant());
  return held != nullptr && held->tb == rid.tb && held->id.index() == rid.id.index() && held->id == rid.id;
}

const sql::Idiom& edge_marker_path() {
  static const sql::Idiom path = field_path("__");
  return path;
}
const sql::Idiom& edge_in_path() {
  static const sql::Idiom path = field_path("in");
  return path;
}
const sql::Idiom& edge_out_path() {
  static const sql::Idiom path = field_path("out");
  return path;
}

Result<void> Document::reset(const Frame&, const Stm&) {
  if (!id) return fail(err::Unreachable{"the reset step met a value without a record id"});
  // A record that holds its id already is left as it is (a rebuild's records are then never copied).
  if (!holds_own_id(current.value(), *id)) sql::value_put_record_id(current.value_mut(), *id);
  if (const auto* r = std::get_if<DocumentWork::Relate>(&work)) {
    sql::Value& v = current.value_mut();
    sql::value_put(v, edge_marker_path().parts, sql::Value(true));
    sql::value_put(v, edge_in_path().parts, sql::Value(r->from));
    sql::value_put(v, edge_out_path().parts, sql::Value(r->with));
  }
  const sql::Value marker = sql::value_pick(initial.value(), edge_marker_path().parts);
  if (const bool* b = std::get_if<bool>(&marker.variant()); b != nullptr && *b) {
    sql::Value& v = current.value_mut();
    sql::value_put(v, edge_marker_path().parts, sql::Value(true));
    sql::value_put(v, edge_in_path().parts, sql::value_pick(initial.value(), edge_in_path().parts));
    sql::value_put(v, edge_out_path().parts, sql::value_pick(initial.value(), edge_out_path().parts));
  }
  return {};
}

}  // namespace tolvane::doc
