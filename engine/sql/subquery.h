// Subquery: a statement standing inside an expression, 11 kinds in this fixed order: Value, Ifelse,
// Output, Select, Create, Update, Delete, Relate, Insert, Define, Remove.
#pragma once

#include <variant>

#include "engine/sql/statements/create.h"
#include "engine/sql/statements/define.h"
#include "engine/sql/statements/delete.h"
#include "engine/sql/statements/ifelse.h"
#include "engine/sql/statements/insert.h"
#include "engine/sql/statements/output.h"
#include "engine/sql/statements/relate.h"
#include "engine/sql/statements/remove.h"
#include "engine/sql/statements/select.h"
#include "engine/sql/statements/update.h"
#include "engine/sql/value.h"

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
