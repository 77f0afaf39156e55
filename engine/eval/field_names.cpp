/*
 * Derives each name on its first request and keeps it in a slot at the item's index.
 */
#include "engine/eval/field_names.h"

#include <variant>

#include "engine/sql/value/value.h"

namespace tolvane::eval {

const sql::Idiom& FieldNames::of(const sql::Fields& fields, std::size_t index) {
  // Lists are told apart by address and length alone, so their expressions must stay unchanged
  // between calls; a reset invalidates references returned earlier.
  if (fields_ != &fields || names_.size() != fields.fields.size()) {
    names_.clear();
    names_.resize(fields.fields.size());
    fields_ = &fields;
  }
  std::optional<sql::Idiom>& name = names_[index];
  if (!name) name = std::get<sql::Field::Single>(fields.fields[index]).expr.to_idiom();
  return *name;
}

}  // namespace tolvane::eval
