// Statement: one statement of a query, 27 kinds in this fixed order (part of the stored and key
// formats): Value, Analyze, Begin, Break, Continue, Cancel, Commit, Create, Define, Delete,
// Foreach, Ifelse, Info, Insert, Kill, Live, Option, Output, Relate, Remove, Select, Set, Show,
// Sleep, Update, Throw, Use. Each kind holds the record of the same name; Value holds a plain
// Value.
#pragma once

#include <variant>

#include "engine/sql/ast/query.h"
#include "engine/sql/ast/statements/analyze.h"
#include "engine/sql/ast/statements/begin.h"
#include "engine/sql/ast/statements/break.h"
#include "engine/sql/ast/statements/cancel.h"
#include "engine/sql/ast/statements/commit.h"
#include "engine/sql/ast/statements/continue.h"
#include "engine/sql/ast/statements/create.h"
#include "engine/sql/ast/statements/define.h"
#include "engine/sql/ast/statements/delete.h"
#include "engine/sql/ast/statements/foreach.h"
#include "engine/sql/ast/statements/ifelse.h"
#include "engine/sql/ast/statements/info.h"
#include "engine/sql/ast/statements/insert.h"
#include "engine/sql/ast/statements/kill.h"
#include "engine/sql/ast/statements/live.h"
#include "engine/sql/ast/statements/option.h"
#include "engine/sql/ast/statements/output.h"
#include "engine/sql/ast/statements/relate.h"
#include "engine/sql/ast/statements/remove.h"
#include "engine/sql/ast/statements/select.h"
#include "engine/sql/ast/statements/set.h"
#include "engine/sql/ast/statements/show.h"
#include "engine/sql/ast/statements/sleep.h"
#include "engine/sql/ast/statements/throw.h"
#include "engine/sql/ast/statements/update.h"
#include "engine/sql/ast/statements/use.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {

using StatementVariant =
    std::variant<Value, AnalyzeStatement, BeginStatement, BreakStatement, ContinueStatement,
                 CancelStatement, CommitStatement, CreateStatement, DefineStatement,
                 DeleteStatement, ForeachStatement, IfelseStatement, InfoStatement, InsertStatement,
                 KillStatement, LiveStatement, OptionStatement, OutputStatement, RelateStatement,
                 RemoveStatement, SelectStatement, SetStatement, ShowStatement, SleepStatement,
                 UpdateStatement, ThrowStatement, UseStatement>;

struct Statement : StatementVariant {
  using variant::variant;
  bool operator==(const Statement&) const = default;
};

}  // namespace tolvane::sql
