// Syntax-tree records in the serialised JSON shape (see value_json.h), by type and under their own
// names: statements, clauses, path parts, definitions, index parameters and access records.
//
//   Json j = TRY(select_statement_to_json(select));   // {"expr": [["All"], false], "omit": null, ...}
//
// Every field appears, in declaration order; an absent optional is null, a variant without content
// its name, a float that is not finite null. The template is instantiated for the types of
// engine/sql/describe/record_types.def. The only failure is nesting too deep to write
// (ComputationDepthExceeded). Pure; thread-safe.
#pragma once

#include "engine/err/result.h"
#include "engine/iam/types/auth.h"
#include "engine/sql/ast/filter.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/json/json.h"

namespace tolvane::sql {

template <class T>
Result<Json> ast_to_json(const T& x);

#define TOLVANE_AST_JSON(name, T) \
  inline Result<Json> name(const T& x) { return ast_to_json<T>(x); }
TOLVANE_AST_JSON(create_statement_to_json, CreateStatement)
TOLVANE_AST_JSON(update_statement_to_json, UpdateStatement)
TOLVANE_AST_JSON(relate_statement_to_json, RelateStatement)
TOLVANE_AST_JSON(insert_statement_to_json, InsertStatement)
TOLVANE_AST_JSON(select_statement_to_json, SelectStatement)
TOLVANE_AST_JSON(live_statement_to_json, LiveStatement)
TOLVANE_AST_JSON(statement_json, Statement)
TOLVANE_AST_JSON(fields_to_json, Fields)
TOLVANE_AST_JSON(field_to_json, Field)
TOLVANE_AST_JSON(graph_to_json, Graph)
TOLVANE_AST_JSON(order_to_json, Order)
TOLVANE_AST_JSON(data_json, Data)
TOLVANE_AST_JSON(part_json, Part)
TOLVANE_AST_JSON(language_to_json, Language)
#undef TOLVANE_AST_JSON

}  // namespace tolvane::sql
