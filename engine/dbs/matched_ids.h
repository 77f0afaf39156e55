// Matched ids: a SELECT of `id` alone whose WHERE is one MATCHES condition, read through that
// condition's own full-text iterator, answers each record the iterator reads by its id instead of
// running it through the document pipeline. There the pipeline's condition is the index's answer
// (the MATCHES test of a record its own iterator found is true), and its projection needs the
// record only to know it is stored and holds its own id.
//
// Taken only where that is proven to answer what the pipeline answers (the rule is built
// positive): a read-only transaction; `SELECT id` or `SELECT VALUE id` without alias, OMIT, ONLY,
// WITH, SPLIT, GROUP, ORDER, FETCH, VERSION or EXPLAIN; a WHERE that is one `field @@ 'text'`
// (one field, a literal text, so computing its operands cannot fail) which the iterator was
// built for; permissions not checked for the session and the match not judged on its readable
// copy; no pass that gathers or builds nearest-neighbour results; a defined table that is no view;
// depth to spare; no duplicate filter; the engine's own pipeline. Even then a record is answered
// by its id only where its bytes are one plain object whose `id` is the record id the index
// names (sql::stored::plain_record_naming) and what the pipeline would hold of it stays well
// inside the statement's budget; any other record (absent, damaged, holding a future, large)
// takes the pipeline, which gives its answer or its failure.
//
// Statement-local: plain functions over the statement and its frame.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/dbs/fwd.h"
#include "engine/dbs/statement_view.h"
#include "engine/err/result.h"
#include "engine/key/kv.h"
#include "engine/sql/fwd.h"

namespace tolvane::dbs {

// Whether the records the iterator `iterator_ref` of the context's executor reads from `table`
// for `stm` may be answered by their ids, by the statement's shape and session (the rules above).
Result<bool> answers_matched_ids(const Frame& frame, const IterationStatement& stm, std::string_view table,
                                 std::uint16_t iterator_ref);

// Whether the stored bytes `val` of `thing` may be answered by its id: plain data naming it, and
// small beside what the statement has left of its budget.
bool answered_by_id(kvs::ValRef val, const sql::Thing& thing);

// What the pipeline answers for `thing` under `stm` (a SELECT that answers_matched_ids took).
sql::Value matched_id_answer(const IterationStatement& stm, sql::Thing thing);

// The records this thread answered by their ids so far: for tests that tell which road a
// statement took.
std::uint64_t records_answered_by_id();

}  // namespace tolvane::dbs
