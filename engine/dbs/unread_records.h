// Unread records: the records of a SELECT's table scan whose answer the statement drops or counts
// without looking at it, passed over where they lie in the store instead of being decoded and run
// through the document pipeline. Two statements have such records:
//
//   - one that needs no record before it answers (no GROUP, ORDER or SPLIT) with a START: its
//     first START answers are dropped (Iterator::collect_result), and its projection (`*` or
//     fields of one name each) makes nothing but the answer;
//   - one that counts its records into one group: GROUP ALL with every field a `count()` of no
//     argument, whose answer for a record is the same whatever the record holds.
//
// The road is taken only where it is proven to answer what the pipeline answers (the rule is
// built positive): a read-only transaction; no WHERE, SPLIT, WITH, VERSION, ONLY or EXPLAIN; no
// duplicate filter; permissions not checked for the session; a defined table that is no view; a
// depth limit that leaves a record sql::stored::kStoredFormLevels of room. Even then a record is
// passed over only where its key names a record of the table and its bytes are plain data that is
// its own answer (sql::stored::stored_record_is_answer: it decodes, holds no future, nests within
// the room), and small beside the statement's budget; any other record (and every record after it
// in its page) takes the pipeline, which gives its answer and every failure.
//
// Statement-local: plain functions over the statement and its frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/dbs/fwd.h"
#include "engine/dbs/statement_view.h"
#include "engine/err/result.h"
#include "engine/key/kv.h"
#include "engine/sql/fwd.h"

namespace tolvane::dbs {

// Whether `select`'s answer for any record is the one its first record gives: GROUP ALL, and
// every field a `count()` of no argument.
bool counts_records_only(const sql::SelectStatement& select);

// Whether `select`'s answer for a record dropped before START is made of the record alone: `*`,
// or fields that each name one field of the record.
bool projects_record_alone(const sql::SelectStatement& select);

// Whether a scan of `table` for `stm` may pass records over unread, by the rules above (the
// statement's own shape: a caller also asks the iterator how many it may pass).
Result<bool> may_pass_unread(const Frame& frame, const IterationStatement& stm, std::string_view table);

// Whether the frame's transaction only reads and `table` is a defined table that is no view: what
// every road that answers a record from its stored bytes alone asks of where it reads.
Result<bool> read_only_over_stored_table(const Frame& frame, std::string_view table);

// The stored bytes past which a record is read even where it could be passed over: what the
// pipeline would hold of it might reach the statement's budget, which then answers.
std::size_t unread_record_bytes();

// Whether the scanned pair `key`, `val` of table `tb` (keys beginning with `head`) is a record the
// road may pass over.
bool passable_record(kvs::KeyRef key, kvs::ValRef val, kvs::KeyRef head, std::string_view tb, std::size_t most_bytes);

// The records this thread's scans passed over unread so far: for tests that tell which road a
// statement took by the work it did.
std::uint64_t records_passed_unread();
void note_passed_unread(std::uint64_t n);

// Whether a PipelineForEveryRecord is alive on this thread.
bool every_record_takes_the_pipeline();

// While alive, this thread's scans pass no record over unread (nor drop one by its condition,
// id_condition.h, nor answer one by its id, matched_ids.h): every record takes the pipeline, as a
// test's reference road.
class PipelineForEveryRecord {
 public:
  PipelineForEveryRecord();
  ~PipelineForEveryRecord();
  PipelineForEveryRecord(const PipelineForEveryRecord&) = delete;
  PipelineForEveryRecord& operator=(const PipelineForEveryRecord&) = delete;

 private:
  bool outer_;
};

}  // namespace tolvane::dbs
