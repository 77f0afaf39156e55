// Syntax-tree records read back from their serialised JSON shape (value_json.h), by type and
// under their own names: statements, subqueries, definitions, removals, clauses, index
// parameters and access records.
//
//   auto select = sql::ast_from_json<SelectStatement>(std::move(j));   // Decoded<SelectStatement>
//
// The rules are those of decode.h: a record is an object by field name (keys that name no field
// are skipped; an optional field is absent on null or a missing key; a required one missing is
// "missing field `f`") or an array of all its fields; a union is "Name" or {"Name": content}, an
// unknown name "unknown variant `x`, expected one of `A`, `B`, ..."; texts of names refuse NUL.
// For in-process JSON only: these readers take what the writer gave, secrets included, and are
// never fed a client's input. The template is instantiated for the types of
// engine/sql/describe/record_types.def. Pure; thread-safe.
#pragma once

#include <cstddef>
#include <string_view>

#include "engine/iam/types/auth.h"
#include "engine/sql/ast/filter.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/subquery.h"
#include "engine/sql/json/decode_error.h"
#include "engine/sql/json/json.h"

namespace tolvane::sql {

template <class T>
Decoded<T> ast_from_json(Json j);

// The field a JSON key names in record T: its position in declaration order, or the field count
// for a key that names none (the reader skips it). Exact and case-sensitive.
template <class T>
std::size_t record_field_identify(std::string_view key);

#define TOLVANE_AST_FROM_JSON(name, T) \
  inline Decoded<T> name(Json j) { return ast_from_json<T>(std::move(j)); }
TOLVANE_AST_FROM_JSON(subquery_from_json, Subquery)
TOLVANE_AST_FROM_JSON(statement_from_json, Statement)
TOLVANE_AST_FROM_JSON(define_statement_from_json, DefineStatement)
TOLVANE_AST_FROM_JSON(remove_statement_from_json, RemoveStatement)
TOLVANE_AST_FROM_JSON(show_statement_from_json, ShowStatement)
TOLVANE_AST_FROM_JSON(base_from_json_value, Base)
TOLVANE_AST_FROM_JSON(dir_from_json_value, Dir)
TOLVANE_AST_FROM_JSON(info_statement_from_json_value, InfoStatement)
TOLVANE_AST_FROM_JSON(level_from_json_value, iam::Level)
TOLVANE_AST_FROM_JSON(data_from_json_value, Data)
#undef TOLVANE_AST_FROM_JSON

inline std::size_t delete_statement_field_identify(std::string_view key) {
  return record_field_identify<DeleteStatement>(key);
}
inline std::size_t define_user_statement_field_identify(std::string_view key) {
  return record_field_identify<DefineUserStatement>(key);
}
inline std::size_t define_index_statement_field_identify(std::string_view key) {
  return record_field_identify<DefineIndexStatement>(key);
}

}  // namespace tolvane::sql
