// The operations that value evaluation hands work to but that live with their own subjects: the
// path read, the lenient conversion of casts, blocks, function calls and the statements a
// sub-query can hold. Evaluation calls them through these declarations only.
//
// Each takes the caller's context, options (already one level deeper), transaction and current
// document, and gives a plain value or the error of its work, passed on unchanged by evaluation.
// Until a subject's own implementation is in place, its body in compute_delegates.cpp answers
// Unimplemented naming what is missing; the implementation replaces that body.
#pragma once

#include <span>

#include "engine/err/result.h"
#include "engine/sql/fwd.h"

namespace tolvane::dbs {
class Context;
class Options;
}  // namespace tolvane::dbs
namespace tolvane::kvs {
class SharedTransaction;
}

namespace tolvane::sql {

struct CurrentDoc;
struct Fields;
struct IfelseStatement;
struct OutputStatement;
struct SelectStatement;
struct CreateStatement;
struct UpdateStatement;
struct DeleteStatement;
struct RelateStatement;
struct InsertStatement;
struct DefineStatement;
struct RemoveStatement;
struct AnalyzeStatement;
struct ForeachStatement;
struct InfoStatement;
struct KillStatement;
struct LiveStatement;
struct ShowStatement;

// The path read: what `path` reaches inside `value` (NONE where it leads nowhere); an empty path
// gives the value itself. Built in engine/sql/value_ops/path_get.cpp (path.h has the others).
Result<Value> value_get(const Value& value, const dbs::Context& ctx, const dbs::Options& opt,
                        kvs::SharedTransaction& txn, const CurrentDoc* doc,
                        std::span<const Part> path);

// The lenient conversion of a cast (<kind> value); ConvertTo when the value does not convert.
Result<Value> value_convert_to(Value value, const Kind& kind);

Result<Value> block_compute(const Block& block, const dbs::Context& ctx, const dbs::Options& opt,
                            kvs::SharedTransaction& txn, const CurrentDoc* doc);

Result<Value> function_compute(const Function& function, const dbs::Context& ctx,
                               const dbs::Options& opt, kvs::SharedTransaction& txn,
                               const CurrentDoc* doc);

// The projection of one record (SELECT fields, RETURN fields, a view's projection): an object
// built field by field, or the bare value of a VALUE projection. `doc` may be null (no record);
// `group` is set when the statement groups its results.
Result<Value> fields_compute(const Fields& fields, const dbs::Context& ctx, const dbs::Options& opt,
                             kvs::SharedTransaction& txn, const CurrentDoc* doc, bool group);

// The statements of a sub-query, each run in the sub-query's own child context.
Result<Value> statement_compute(const IfelseStatement& s, const dbs::Context& ctx,
                                const dbs::Options& opt, kvs::SharedTransaction& txn,
                                const CurrentDoc* doc);
Result<Value> statement_compute(const OutputStatement& s, const dbs::Context& ctx,
                                const dbs::Options& opt, kvs::SharedTransaction& txn,
                                const CurrentDoc* doc);
Result<Value> statement_compute(const SelectStatement& s, const dbs::Context& ctx,
                                const dbs::Options& opt, kvs::SharedTransaction& txn,
                                const CurrentDoc* doc);
Result<Value> statement_compute(const CreateStatement& s, const dbs::Context& ctx,
                                const dbs::Options& opt, kvs::SharedTransaction& txn,
                                const CurrentDoc* doc);
Result<Value> statement_compute(const UpdateStatement& s, const dbs::Context& ctx,
                                const dbs::Options& opt, kvs::SharedTransaction& txn,
                                const CurrentDoc* doc);
Result<Value> statement_compute(const DeleteStatement& s, const dbs::Context& ctx,
                                const dbs::Options& opt, kvs::SharedTransaction& txn,
                                const CurrentDoc* doc);
Result<Value> statement_compute(const RelateStatement& s, const dbs::Context& ctx,
                                const dbs::Options& opt, kvs::SharedTransaction& txn,
                                const CurrentDoc* doc);
Result<Value> statement_compute(const InsertStatement& s, const dbs::Context& ctx,
                                const dbs::Options& opt, kvs::SharedTransaction& txn,
                                const CurrentDoc* doc);
Result<Value> statement_compute(const DefineStatement& s, const dbs::Context& ctx,
                                const dbs::Options& opt, kvs::SharedTransaction& txn,
                                const CurrentDoc* doc);
Result<Value> statement_compute(const RemoveStatement& s, const dbs::Context& ctx,
                                const dbs::Options& opt, kvs::SharedTransaction& txn,
                                const CurrentDoc* doc);

// The statements that only stand at the top of a query or in a block; the statement dispatch
// (Statement::compute) routes them here.
Result<Value> statement_compute(const AnalyzeStatement& s, const dbs::Context& ctx,
                                const dbs::Options& opt, kvs::SharedTransaction& txn,
                                const CurrentDoc* doc);
Result<Value> statement_compute(const ForeachStatement& s, const dbs::Context& ctx,
                                const dbs::Options& opt, kvs::SharedTransaction& txn,
                                const CurrentDoc* doc);
Result<Value> statement_compute(const InfoStatement& s, const dbs::Context& ctx,
                                const dbs::Options& opt, kvs::SharedTransaction& txn,
                                const CurrentDoc* doc);
Result<Value> statement_compute(const KillStatement& s, const dbs::Context& ctx,
                                const dbs::Options& opt, kvs::SharedTransaction& txn,
                                const CurrentDoc* doc);
Result<Value> statement_compute(const LiveStatement& s, const dbs::Context& ctx,
                                const dbs::Options& opt, kvs::SharedTransaction& txn,
                                const CurrentDoc* doc);
Result<Value> statement_compute(const ShowStatement& s, const dbs::Context& ctx,
                                const dbs::Options& opt, kvs::SharedTransaction& txn,
                                const CurrentDoc* doc);

}  // namespace tolvane::sql
