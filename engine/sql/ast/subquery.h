// Subquery: a statement standing inside an expression, 11 kinds in this fixed order: Value, Ifelse,
// Output, Select, Create, Update, Delete, Relate, Insert, Define, Remove.
#pragma once

#include <variant>

#include "engine/sql/ast/statements/create.h"
#include "engine/sql/ast/statements/define.h"
#include "engine/sql/ast/statements/delete.h"
#include "engine/sql/ast/statements/ifelse.h"
#include "engine/sql/ast/statements/insert.h"
#include "engine/sql/ast/statements/output.h"
#include "engine/sql/ast/statements/relate.h"
#include "engine/sql/ast/statements/remove.h"
#include "engine/sql/ast/statements/select.h"
#include "engine/sql/ast/statements/update.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {

using SubqueryVariant =
    std::variant<Value, IfelseStatement, OutputStatement, SelectStatement, CreateStatement,
                 UpdateStatement, DeleteStatement, RelateStatement, InsertStatement,
                 DefineStatement, RemoveStatement>;

struct Subquery : SubqueryVariant {
  using variant::variant;
  bool operator==(const Subquery&) const = default;
};

}  // namespace tolvane::sql
