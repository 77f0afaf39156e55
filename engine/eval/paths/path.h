// The path operations that evaluate: reading, writing, deleting and fetching along a path (a list
// of Part), and the in-place changes of the SET forms "+=", "-=" and "+?=". The structural ones,
// which never evaluate, are the model's (engine/sql/value_ops/path.h).
//
// They may evaluate WHERE conditions and computed steps and read records through a SELECT, all in
// the frame's transaction; they never fail on the shape of the value they walk (a missing member, a
// position past the end or a step that does not apply reads as NONE or does nothing). Their only
// failures are those of the evaluations and reads they start, passed up unchanged, and what they
// changed before a failure stays changed. Only value_get reads the frame's current document; the
// others evaluate their steps without one (a WHERE condition sees the element it tests). They run
// to completion on the calling thread; nested path walks share one per-thread bound on their
// nesting (past it: ComputationDepthExceeded), so no input grows the stack without limit. Arrays
// nested in arrays are walked with an explicit stack, not by recursion.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "engine/dbs/fwd.h"
#include "engine/err/result.h"
#include "engine/sql/fwd.h"

namespace tolvane::eval {

// The longest path value_get accepts; the same limit Options::dive applies to evaluations.
inline constexpr std::size_t kPathLengthLimit = 120;

// A copy of what `path` reaches inside `value`, NONE where it leads nowhere; an empty path gives
// the value itself. A record id met on the way is replaced by its record, a graph step walks the
// record's edges, WHERE and computed steps are evaluated (against the frame's document), a future
// is evaluated (futures on). More than 120 parts: ComputationDepthExceeded before anything is read.
Result<sql::Value> value_get(const sql::Value& value, const dbs::Frame& frame, std::span<const sql::Part> path);

// Writes `v` at `path` inside `target`, in place: NONE and NULL become objects on the way, arrays
// never grow, record ids are never followed.
Result<void> value_set(sql::Value& target, const dbs::Frame& frame, std::span<const sql::Part> path, sql::Value v);
// Removes what `path` reaches, in place; creates nothing. A last step `*` empties an array.
Result<void> value_del(sql::Value& target, const dbs::Frame& frame, std::span<const sql::Part> path);
// One FETCH item: replaces the record ids that `path` reaches by their records, in place (a
// record that does not exist becomes NONE). The walk stops at the first record id it replaces.
Result<void> value_fetch(sql::Value& target, const dbs::Frame& frame, std::span<const sql::Part> path);

// "+=", "-=", "+?=": read the current value at `path` (no current document), combine it with
// `operand` by the kinds of both, and write the result back; a combination that does not apply
// leaves the target untouched and succeeds. A list grown past the value budget is TxValueTooLarge.
Result<void> value_increment(sql::Value& target, const dbs::Frame& frame, std::span<const sql::Part> path,
                             sql::Value operand);
Result<void> value_decrement(sql::Value& target, const dbs::Frame& frame, std::span<const sql::Part> path,
                             sql::Value operand);
Result<void> value_extend(sql::Value& target, const dbs::Frame& frame, std::span<const sql::Part> path,
                          sql::Value operand);

// The record id a data clause names itself: the value of the first SET id = ..., or the "id" field
// of a MERGE, REPLACE or CONTENT value (an array of them for an array value); none when NONE. The
// clause is evaluated without a current document.
Result<std::optional<sql::Value>> data_record_id(const sql::Data& data, const dbs::Frame& frame);

}  // namespace tolvane::eval
