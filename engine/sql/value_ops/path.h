// Path operations on values: reading, writing, deleting and fetching along a path (a list of Part),
// the in-place changes of the SET forms "+=", "-=" and "+?=", and the synchronous, purely
// structural helpers that never evaluate anything nor touch the store.
//
// The asynchronous ones (value_get, value_set, value_del, value_fetch and the in-place changes)
// may evaluate WHERE conditions and computed steps through Value::compute and read records
// through a SELECT, all in the caller's transaction; they never fail on the shape of the value they
// walk (a missing member, a position past the end or a step that does not apply reads as NONE or
// does nothing). Their only failures are those of the evaluations and reads they start, passed up
// unchanged, and what they changed before a failure stays changed. They run to completion on the
// calling thread; nested path walks share one per-thread bound on their nesting (past it:
// ComputationDepthExceeded), so no input grows the stack without limit. Arrays nested in arrays
// are walked with an explicit stack, not by recursion.
//
// The synchronous helpers never fail. Threads: every function works only on the values passed in.
#pragma once

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/err/result.h"
#include "engine/sql/compute_delegates.h"  // value_get
#include "engine/sql/fwd.h"
#include "engine/sql/ast/idiom_base.h"

namespace tolvane::sql {

struct Data;
struct SelectStatement;

// The longest path value_get accepts; the same limit Options::dive applies to evaluations.
inline constexpr std::size_t kPathLengthLimit = 120;

// ---- asynchronous: may evaluate and read records ----

// value_get (compute_delegates.h): a copy of what `path` reaches, NONE where it leads nowhere. A
// record id met on the way is replaced by its record, a graph step walks the record's edges, WHERE
// and computed steps are evaluated, a future is evaluated (futures on). More than 120 parts:
// ComputationDepthExceeded before anything is read.

// Writes `v` at `path` inside `target`, in place: NONE and NULL become objects on the way, arrays
// never grow, record ids are never followed.
Result<void> value_set(Value& target, const dbs::Context& ctx, const dbs::Options& opt,
                       kvs::SharedTransaction& txn, std::span<const Part> path, Value v);
// Removes what `path` reaches, in place; creates nothing. A last step `*` empties an array.
Result<void> value_del(Value& target, const dbs::Context& ctx, const dbs::Options& opt,
                       kvs::SharedTransaction& txn, std::span<const Part> path);
// One FETCH item: replaces the record ids that `path` reaches by their records, in place (a
// record that does not exist becomes NONE). The walk stops at the first record id it replaces.
Result<void> value_fetch(Value& target, const dbs::Context& ctx, const dbs::Options& opt,
                         kvs::SharedTransaction& txn, std::span<const Part> path);

// "+=", "-=", "+?=": read the current value at `path` (no current document), combine it with
// `operand` by the kinds of both, and write the result back; a combination that does not apply
// leaves the target untouched and succeeds.
Result<void> value_increment(Value& target, const dbs::Context& ctx, const dbs::Options& opt,
                             kvs::SharedTransaction& txn, std::span<const Part> path,
                             Value operand);
Result<void> value_decrement(Value& target, const dbs::Context& ctx, const dbs::Options& opt,
                             kvs::SharedTransaction& txn, std::span<const Part> path,
                             Value operand);
Result<void> value_extend(Value& target, const dbs::Context& ctx, const dbs::Options& opt,
                          kvs::SharedTransaction& txn, std::span<const Part> path, Value operand);

// The record id a data clause names itself: the value of the first SET id = ..., or the "id" field
// of a MERGE, REPLACE or CONTENT value (an array of them for an array value); none when NONE.
Result<std::optional<Value>> data_record_id(const Data& data, const dbs::Context& ctx,
                                            const dbs::Options& opt, kvs::SharedTransaction& txn);

// The two fixed SELECTs through which paths read records: all fields of one target, and all
// fields of the edges from `from` in the graph step's direction, tables and condition.
SelectStatement record_select_statement(Value what);
SelectStatement edge_select_statement(const Thing& from, const Graph& step);

// ---- synchronous: structural only ----

// A copy of what `path` reaches, NONE where it leads nowhere.
Value value_pick(const Value& value, std::span<const Part> path);
Value value_pick_all(const Value& value);    // value_pick with [*]
Value value_pick_first(const Value& value);  // value_pick with [0]-as-First
// Removes what `path` names.
void value_cut(Value& target, std::span<const Part> path);
// Writes `v` at `path`, creating objects through NONE and NULL.
void value_put(Value& target, std::span<const Part> path, Value v);
// Every concrete place `path` reaches with a copy of what is there; parts met at arrays are
// replaced by the element's position.
std::vector<std::pair<Idiom, Value>> value_walk(const Value& value, std::span<const Part> path);
// The "id" entry of an object (NONE when there is none or the value is no object).
Value value_rid(const Value& value);
// Stores a copy of `rid` under "id", making a NONE or NULL document an object first.
void value_put_record_id(Value& document, const Thing& rid);
// The concrete paths `path` reaches, each after `prefix`.
std::vector<Idiom> value_matching_paths(const Value& value, std::span<const Part> path);
std::vector<Idiom> value_matching_paths_under(const Value& value, std::span<const Part> path,
                                              Idiom prefix);
// Every path present in the value, depth first; objects in key order, arrays last element first.
// `include_objects` also lists the non-empty objects passed through, `include_arrays` descends
// into arrays (listing the array itself first) instead of treating them as leaves.
std::vector<Idiom> value_all_paths(const Value& value, bool include_objects, bool include_arrays,
                                   Idiom prefix);
// An array with its element arrays spliced in (one level); any other value unchanged.
Value value_flatten(Value value);

}  // namespace tolvane::sql
