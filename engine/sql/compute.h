// Value evaluation: the parts of Value::compute that other code calls directly.
//
// Every function takes the statement's context, options, shared transaction and optional current
// document. Those named "inner" expect options already one level deeper (Value::compute dives
// before it hands a value to them); the others dive themselves through Value::compute for each
// nested value. Errors of nested work pass through unchanged, and nothing partial is returned.
// Nested values are evaluated one at a time, in a fixed order: array elements first to last,
// object entries in key order, a range's begin bound before its end, the left operand before the
// right. The shared transaction's lock is taken only while a stored parameter is fetched.
#pragma once

#include <span>
#include <vector>

#include "engine/err/result.h"
#include "engine/sql/current_doc.h"
#include "engine/sql/value/value.h"
#include "engine/sql/value_ops/stored_param.h"

namespace tolvane::sql {

// Each element (entry) evaluated by Value::compute, in order; the first failure ends it.
Result<Array> array_compute(const Array& array, const dbs::Context& ctx, const dbs::Options& opt,
                            kvs::SharedTransaction& txn, const CurrentDoc* doc);
Result<Object> object_compute(const Object& object, const dbs::Context& ctx,
                              const dbs::Options& opt, kvs::SharedTransaction& txn,
                              const CurrentDoc* doc);

// A record-id part: numbers and texts copied, arrays and objects evaluated, a generator replaced
// by a new text id (20 random characters of 0-9a-z, a ULID, or a version 7 uuid).
Result<Id> id_compute(const Id& id, const dbs::Context& ctx, const dbs::Options& opt,
                      kvs::SharedTransaction& txn, const CurrentDoc* doc);

// Inner. $this and $self name the current document (NONE without one); then the context chain;
// then the stored definition of the selected namespace and database (NsEmpty / DbEmpty without a
// selection), guarded by its PERMISSIONS where view permissions apply (ParamPermissions). A
// parameter stored nowhere is NONE; a failure to read the definition is the error. `fetch`
// reads the definition; the transaction is locked around that call only.
Result<Value> param_compute(const Param& param, const dbs::Context& ctx, const dbs::Options& opt,
                            kvs::SharedTransaction& txn, const CurrentDoc* doc,
                            StoredParamFetch fetch = fetch_stored_param);

// Inner. The left operand first; OR and ?: stop at a truthy left, AND at a falsy one, ?? at one
// that is neither NONE nor NULL; otherwise the right operand, then the operator.
Result<Value> expression_compute(const Expression& expr, const dbs::Context& ctx,
                                 const dbs::Options& opt, kvs::SharedTransaction& txn,
                                 const CurrentDoc* doc);

// Inner. A sub-query in a child context, which names the current document $parent.
Result<Value> subquery_compute(const Subquery& subquery, const dbs::Context& ctx,
                               const dbs::Options& opt, kvs::SharedTransaction& txn,
                               const CurrentDoc* doc);

// Every idiom against the same document, results in list order; one failure fails the list.
Result<std::vector<Value>> idiom_compute_all(std::span<const Idiom> idioms, const dbs::Context& ctx,
                                             const dbs::Options& opt, kvs::SharedTransaction& txn,
                                             const CurrentDoc* doc);

}  // namespace tolvane::sql
