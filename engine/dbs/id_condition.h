// A WHERE of `id = X` alone over a table scan, X a parameter (neither document's own), a path of
// fields over one, or a record id literal: X is computed once, and a record whose stored bytes are
// plain data holding an `id` that is plainly another record id is dropped where it lies, as the
// condition would drop it, instead of being decoded and run through the document pipeline.
//
// Taken only where that is proven to answer what the pipeline answers (the rule is built
// positive): a SELECT in a read-only transaction; no VERSION, EXPLAIN or WITH; permissions not
// checked for the session (a permission clause runs before the condition and may fail); no pass
// that gathers or builds nearest-neighbour results; depth to spare; X computing without failure to a record id of a number
// or text id. Even then a record is dropped only where its key names a record of the table and its
// bytes are one plain object whose `id` is a record id of another table, or of the same kind of id
// with another value; every other record (the one X names, a damaged one, one holding a future or
// no plain id) takes the pipeline, which gives its answer or its failure. Over a defined table
// that is no view the scan is not made at all: the one record X can name is read by its key
// (id_read.h). Where the planner computed X already (named_record_plan.h), its value is taken
// from the table's executor instead of being computed again.
//
// Statement-local: plain functions over the statement and its frame.
#pragma once

#include <optional>
#include <string_view>

#include "engine/dbs/fwd.h"
#include "engine/dbs/statement_view.h"
#include "engine/err/result.h"
#include "engine/key/kv.h"
#include "engine/sql/value/thing.h"

namespace tolvane::dbs {

// The X of a condition `id = X` or `X = id` whose X reads no document (a parameter other than
// $this and $self, fields over one, or a record id literal that is not generated), or null.
const sql::Value* value_compared_with_id(const sql::Value& cond);

// The record id `stm`'s condition names, by the rules above, or nothing.
Result<std::optional<sql::Thing>> record_named_by_condition(const Frame& frame, const IterationStatement& stm);

// Whether the scanned pair `key`, `val` of table `tb` (keys beginning with `head`) is a record the
// condition `id = named` drops unread.
bool condition_drops_record(const sql::Thing& named, kvs::KeyRef key, kvs::ValRef val, kvs::KeyRef head,
                            std::string_view tb);

// The records this thread's scans dropped unread so far: for tests that tell which road a
// statement took.
std::uint64_t records_dropped_unread();

}  // namespace tolvane::dbs
