// DefineStatement: DEFINE of one of 13 kinds, in this fixed order: Namespace, Database, Function,
// Analyzer, Token, Scope, Param, Table, Event, Field, Index, User, Model.
#pragma once

#include <variant>

#include "engine/sql/ast/statements/define/analyzer.h"
#include "engine/sql/ast/statements/define/database.h"
#include "engine/sql/ast/statements/define/event.h"
#include "engine/sql/ast/statements/define/field.h"
#include "engine/sql/ast/statements/define/function.h"
#include "engine/sql/ast/statements/define/index.h"
#include "engine/sql/ast/statements/define/model.h"
#include "engine/sql/ast/statements/define/namespace.h"
#include "engine/sql/ast/statements/define/param.h"
#include "engine/sql/ast/statements/define/scope.h"
#include "engine/sql/ast/statements/define/table.h"
#include "engine/sql/ast/statements/define/token.h"
#include "engine/sql/ast/statements/define/user.h"

namespace tolvane::sql {

using DefineStatementVariant =
    std::variant<DefineNamespaceStatement, DefineDatabaseStatement, DefineFunctionStatement,
                 DefineAnalyzerStatement, DefineTokenStatement, DefineScopeStatement,
                 DefineParamStatement, DefineTableStatement, DefineEventStatement,
                 DefineFieldStatement, DefineIndexStatement, DefineUserStatement,
                 DefineModelStatement>;

// The arm's position is the kind's index: Namespace 0, Table 7, Model 12. model_test.cpp holds
// RemoveStatement to the same order, so a new kind goes at the end of both. A default-constructed
// DefineStatement holds a DefineNamespaceStatement, the first arm, and not an empty state.
struct DefineStatement : DefineStatementVariant {
  using variant::variant;
  // Two definitions of different kinds are unequal even when their names match; within a kind the
  // record's own comparison decides.
  bool operator==(const DefineStatement&) const = default;
};

}  // namespace tolvane::sql
