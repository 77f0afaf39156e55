// The operations that value evaluation hands work to but that live with their own subjects:
// blocks, function calls, the projection of a record and the computes of the statements (each in
// its own file). Evaluation calls them through these declarations only.
//
// Each takes the caller's frame (options already one level deeper), and gives a plain value or the
// error of its work, passed on unchanged by evaluation.
#pragma once

#include "engine/dbs/fwd.h"
#include "engine/err/result.h"
#include "engine/sql/fwd.h"

namespace tolvane::eval {

class FieldNames;

Result<sql::Value> block_compute(const sql::Block& block, const dbs::Frame& frame);

// A built-in call is checked against the capabilities by its name, its arguments are evaluated in
// order (the first failure ends the call) with options whose futures flag is set, and it is routed
// by name to the built-in dispatch (engine/fnc/dispatch.h), whose answer or error is the call's.
Result<sql::Value> function_compute(const sql::Function& function, const dbs::Frame& frame);

// The projection of one record (SELECT fields, RETURN fields, a view's projection): an object
// built field by field, or the bare value of a VALUE projection. The frame's document may be null
// (no record); `group` is set when the statement groups its results. `names`, where given, keeps
// the names derived for items without an alias across the statement's records (field_names.h).
Result<sql::Value> fields_compute(const sql::Fields& fields, const dbs::Frame& frame, bool group,
                                  FieldNames* names = nullptr);

// The statements of a sub-query, each run in the sub-query's own child context.
Result<sql::Value> statement_compute(const sql::IfelseStatement& s, const dbs::Frame& frame);
Result<sql::Value> statement_compute(const sql::OutputStatement& s, const dbs::Frame& frame);
Result<sql::Value> statement_compute(const sql::SelectStatement& s, const dbs::Frame& frame);
Result<sql::Value> statement_compute(const sql::CreateStatement& s, const dbs::Frame& frame);
Result<sql::Value> statement_compute(const sql::UpdateStatement& s, const dbs::Frame& frame);
Result<sql::Value> statement_compute(const sql::DeleteStatement& s, const dbs::Frame& frame);
Result<sql::Value> statement_compute(const sql::RelateStatement& s, const dbs::Frame& frame);
Result<sql::Value> statement_compute(const sql::InsertStatement& s, const dbs::Frame& frame);
Result<sql::Value> statement_compute(const sql::DefineStatement& s, const dbs::Frame& frame);
Result<sql::Value> statement_compute(const sql::RemoveStatement& s, const dbs::Frame& frame);

// The statements that only stand at the top of a query or in a block; the statement dispatch
// (compute of a Statement) routes them here.
Result<sql::Value> statement_compute(const sql::AnalyzeStatement& s, const dbs::Frame& frame);
Result<sql::Value> statement_compute(const sql::ForeachStatement& s, const dbs::Frame& frame);
Result<sql::Value> statement_compute(const sql::InfoStatement& s, const dbs::Frame& frame);
Result<sql::Value> statement_compute(const sql::KillStatement& s, const dbs::Frame& frame);
Result<sql::Value> statement_compute(const sql::LiveStatement& s, const dbs::Frame& frame);
Result<sql::Value> statement_compute(const sql::ShowStatement& s, const dbs::Frame& frame);

// LET: refuses the protected names "auth", "scope", "token" and "session" (InvalidParam), compared
// whole and case-sensitively, without evaluating anything; otherwise the value of `what`. Stores
// nothing: the executor keeps the value under the name (statements/set.cpp).
Result<sql::Value> statement_compute(const sql::SetStatement& s, const dbs::Frame& frame);
// SLEEP: waits for the duration, cut short by the context's deadline, and yields NONE; the actor
// must be allowed to edit tables at root level. A wait ended by the deadline is not an error here
// (the executor reports the timeout); one ended by cancelling the context is QueryCancelled. Holds
// no transaction lock while it waits (statements/sleep.cpp).
Result<sql::Value> statement_compute(const sql::SleepStatement& s, const dbs::Frame& frame);
// THROW: always fails: Thrown carrying the raw text of the computed error value (a string without
// quotes), or the error of computing it (statements/throw.cpp).
Result<sql::Value> statement_compute(const sql::ThrowStatement& s, const dbs::Frame& frame);

}  // namespace tolvane::eval
