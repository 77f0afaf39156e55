// FieldNames: the names a projection gives its items that have no alias, each derived from its
// expression (Value::to_idiom, which for most kinds writes the expression's text) once for every
// record one statement projects, instead of once a record. A name depends on its expression
// alone, so the first record's is every record's.
//
// Statement-local: kept by the statement's view (dbs::IterationStatement), filled on the thread
// that runs the statement's records.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "engine/sql/ast/field.h"
#include "engine/sql/ast/idiom.h"

namespace tolvane::eval {

class FieldNames {
 public:
  // The name of item `index` of `fields`, an item without an alias. Names kept for other fields
  // are let go.
  const sql::Idiom& of(const sql::Fields& fields, std::size_t index);

 private:
  const sql::Fields* fields_ = nullptr;
  std::vector<std::optional<sql::Idiom>> names_;
};

}  // namespace tolvane::eval
