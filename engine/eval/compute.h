// Value evaluation: eval::compute of a value, a path and a statement, and the parts of it that
// other code calls directly.
//
// Every function takes the frame of the compute: the statement's context, options, shared
// transaction and current document (dbs::Frame). Those named "inner" expect options already one
// level deeper (compute of a value dives before it hands a value to them); the others dive
// themselves through compute for each nested value. Errors of nested work pass through unchanged,
// and nothing partial is returned. Nested values are evaluated one at a time, in a fixed order:
// array elements first to last, object entries in key order, a range's begin bound before its
// end, the left operand before the right. The shared transaction's lock is taken only while a
// stored parameter is fetched.
#pragma once

#include <concepts>
#include <memory>
#include <string_view>
#include <span>
#include <vector>

#include "engine/dbs/fwd.h"
#include "engine/err/result.h"
#include "engine/eval/stored_param.h"
#include "engine/sql/value/value.h"

namespace tolvane::eval {

// The plain value `value` stands for in one statement: parameters looked up, paths read,
// record-id parts generated, sub-queries run, expressions applied. Every call raises the
// computation depth by one in the options it hands down and fails with ComputationDepthExceeded
// past the limit; plain data is copied. The frame's document is the record being processed, if any.
Result<sql::Value> compute(const sql::Value& value, const dbs::Frame& frame);

// The value the path designates: a path that starts with a value of its own is read from that
// value, any other path from the current document; with neither, NONE. What the read yields is
// computed once more.
Result<sql::Value> compute(const sql::Idiom& idiom, const dbs::Frame& frame);

// One statement inside the transaction, context and options the executor prepared: routed to the
// compute of its kind, whose value or error is the answer unchanged (a plain value is computed with
// futures on; BREAK and CONTINUE yield their signals). BEGIN, CANCEL, COMMIT, OPTION and USE
// belong to the executor: given one, it fails with Unreachable (statement_compute.cpp).
// It takes a Statement by exact type only: a Statement converts from a Value, and an ordinary
// overload would make the compiler weigh that conversion (through the whole syntax tree) at every
// compute of a value.
template <std::same_as<sql::Statement> S>
Result<sql::Value> compute(const S& statement, const dbs::Frame& frame);

// Each element (entry) evaluated by compute, in order; the first failure ends it.
Result<sql::Array> array_compute(const sql::Array& array, const dbs::Frame& frame);
Result<sql::Object> object_compute(const sql::Object& object, const dbs::Frame& frame);

// A record-id part: numbers and texts copied, arrays and objects evaluated, a generator replaced
// by a new text id (20 random characters of 0-9a-z, a ULID, or a version 7 uuid).
Result<sql::Id> id_compute(const sql::Id& id, const dbs::Frame& frame);

// Inner. $this and $self name the current document (NONE without one); then the context chain;
// then the stored definition of the selected namespace and database (NsEmpty / DbEmpty without a
// selection), guarded by its PERMISSIONS where view permissions apply (ParamPermissions). A
// parameter stored nowhere is NONE; a failure to read the definition is the error. `fetch`
// reads the definition; the transaction is locked around that call only.
Result<sql::Value> param_compute(const sql::Param& param, const dbs::Frame& frame,
                                 StoredParamFetch fetch = fetch_stored_param);

// Inner. The stored definition parameter `name` reads, judged as param_compute judges it (NsEmpty,
// DbEmpty, ParamPermissions, a failed fetch); null when none is stored. The context is not asked.
// The definition is the one the transaction's cache keeps, so its value can be read in place.
Result<std::shared_ptr<const sql::DefineParamStatement>> stored_param_compute(
    std::string_view name, const dbs::Frame& frame, StoredParamFetch fetch = fetch_stored_param);

// Inner. The left operand first; OR and ?: stop at a truthy left, AND at a falsy one, ?? at one
// that is neither NONE nor NULL; otherwise the right operand, then the operator.
Result<sql::Value> expression_compute(const sql::Expression& expr, const dbs::Frame& frame);

// Inner. A sub-query in a child context, which names the current document $parent.
Result<sql::Value> subquery_compute(const sql::Subquery& subquery, const dbs::Frame& frame);

// Every idiom against the same document, results in list order; one failure fails the list.
Result<std::vector<sql::Value>> idiom_compute_all(std::span<const sql::Idiom> idioms, const dbs::Frame& frame);

}  // namespace tolvane::eval
