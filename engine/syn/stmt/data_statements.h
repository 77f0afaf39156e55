// The writing statements and the small statements of a query.
//
//   CREATE [ONLY] targets [data] [RETURN ...] [TIMEOUT d] [PARALLEL]
//   UPDATE [ONLY] targets [data] [WHERE c] [RETURN ...] [TIMEOUT d] [PARALLEL]
//   DELETE [FROM] [ONLY] targets [WHERE c] [RETURN ...] [TIMEOUT d] [PARALLEL]
//   [LET] $name = value          RETURN value [FETCH a, b]
//   BEGIN / CANCEL / COMMIT [TRANSACTION]    BREAK    CONTINUE
//   FOR $x IN value { ... }      KILL 'uuid' | $id    SLEEP 1s    THROW value
//   USE NS a [DB b] | USE DB b
// None of them consumes the statement ending; text after the last clause is the caller's.
#pragma once

#include "engine/sql/fwd.h"
#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

Outcome<sql::CreateStatement> create_statement(Input in);
Outcome<sql::UpdateStatement> update_statement(Input in);
Outcome<sql::DeleteStatement> delete_statement(Input in);
Outcome<sql::SetStatement> set_statement(Input in);
Outcome<sql::OutputStatement> output_statement(Input in);
Outcome<sql::BeginStatement> begin_statement(Input in);
Outcome<sql::CancelStatement> cancel_statement(Input in);
Outcome<sql::CommitStatement> commit_statement(Input in);
Outcome<sql::BreakStatement> break_statement(Input in);
Outcome<sql::ContinueStatement> continue_statement(Input in);
Outcome<sql::ForeachStatement> foreach_statement(Input in);
Outcome<sql::KillStatement> kill_statement(Input in);
Outcome<sql::SleepStatement> sleep_statement(Input in);
Outcome<sql::ThrowStatement> throw_statement(Input in);
Outcome<sql::UseStatement> use_statement(Input in);

}  // namespace tolvane::syn
