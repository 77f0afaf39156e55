// Entry: one entry of a Block, 16 kinds in this fixed order: Value, Set, Ifelse, Select, Create,
// Update, Delete, Relate, Insert, Output, Define, Remove, Throw, Break, Continue, Foreach. Each
// kind holds the record of the same name.
#pragma once

#include <variant>

#include "engine/sql/ast/block.h"
#include "engine/sql/ast/statements/break.h"
#include "engine/sql/ast/statements/continue.h"
#include "engine/sql/ast/statements/create.h"
#include "engine/sql/ast/statements/define.h"
#include "engine/sql/ast/statements/delete.h"
#include "engine/sql/ast/statements/foreach.h"
#include "engine/sql/ast/statements/ifelse.h"
#include "engine/sql/ast/statements/insert.h"
#include "engine/sql/ast/statements/output.h"
#include "engine/sql/ast/statements/relate.h"
#include "engine/sql/ast/statements/remove.h"
#include "engine/sql/ast/statements/select.h"
#include "engine/sql/ast/statements/set.h"
#include "engine/sql/ast/statements/throw.h"
#include "engine/sql/ast/statements/update.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {

using EntryVariant =
    std::variant<Value, SetStatement, IfelseStatement, SelectStatement, CreateStatement,
                 UpdateStatement, DeleteStatement, RelateStatement, InsertStatement,
                 OutputStatement, DefineStatement, RemoveStatement, ThrowStatement, BreakStatement,
                 ContinueStatement, ForeachStatement>;

struct Entry : EntryVariant {
  using variant::variant;
  bool operator==(const Entry&) const = default;
};

}  // namespace tolvane::sql
