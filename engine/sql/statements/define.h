// DefineStatement: DEFINE of one of 13 kinds, in this fixed order: Namespace, Database, Function,
// Analyzer, Token, Scope, Param, Table, Event, Field, Index, User, Model.
#pragma once

#include <variant>

#include "engine/sql/statements/define/analyzer.h"
#include "engine/sql/statements/define/database.h"
#include "engine/sql/statements/define/event.h"
#include "engine/sql/statements/define/field.h"
#include "engine/sql/statements/define/function.h"
#include "engine/sql/statements/define/index.h"
#include "engine/sql/statements/define/model.h"
#include "engine/sql/statements/define/namespace.h"
#include "engine/sql/statements/define/param.h"
#include "engine/sql/statements/define/scope.h"
#include "engine/sql/statements/define/table.h"
#include "engine/sql/statements/define/token.h"
#include "engine/sql/statements/define/user.h"

namespace tolvane::sql {

using DefineStatementVariant =
    std::variant<DefineNamespaceStatement, DefineDatabaseStatement, DefineFunctionStatement,
                 DefineAnalyzerStatement, DefineTokenStatement, DefineScopeStatement,
                 DefineParamStatement, DefineTableStatement, DefineEventStatement,
                 DefineFieldStatement, DefineIndexStatement, DefineUserStatement,
                 DefineModelStatement>;

// Inherits the variant's constructors, so a record of one kind converts straight to a statement.
// The stored form numbers the kinds from 0 as they stand here, namespace 0 and database 1, and
// rejects 13; check the codec and existing data before reordering or inserting a kind.
struct DefineStatement : DefineStatementVariant {
  using variant::variant;
  // Compares the variant base: two statements are equal only if they hold the same kind and equal
  // records.
  bool operator==(const DefineStatement&) const = default;
};

}  // namespace tolvane::sql
