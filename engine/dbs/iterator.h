// Iterator: the record iterator of one run of a data statement (SELECT, CREATE, UPDATE, DELETE,
// INSERT, RELATE).
//
// The statement's compute makes one, fills its work items (ingest, or pushes of its own), then
// calls output once: LIMIT and START are evaluated, the work items are iterated record by record
// through the processor, each record goes through the duplicate filter into the document pipeline,
// and the answers are collected here (collect_result), stopping early once LIMIT plus START
// answers are in; the collected answers are then shaped by the result stages into one array.
//
// Early stop: output runs the iteration under a child context of the caller's, whose cancellation
// share is kept in `cancellation`; collect_result raises it when enough answers are in or a record
// failed, and every record loop then ends quietly at its next test of the context. A record failure
// is stored in `error` (the last one wins) and answered after the iteration.
//
// Every step takes the statement's frame; the iteration reads no current document of its own.
//
// Ownership: the statement's compute owns the iterator, which owns its work items, results and
// stored error; the document pipeline is borrowed and must outlive it. Everything is released by
// the destructors, whichever step a statement is abandoned in. Threads: used by one task at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/dbs/context.h"
#include "engine/dbs/document_pipeline.h"
#include "engine/dbs/fwd.h"
#include "engine/dbs/held_rows.h"
#include "engine/dbs/iterable.h"
#include "engine/dbs/statement_view.h"
#include "engine/err/result.h"
#include "engine/sql/fwd.h"
#include "engine/sql/value/value.h"

namespace tolvane::dbs {

class GroupFold;

class Iterator {
 public:
  // No limit or start, no work items, results or error, and no cancellation share yet.
  explicit Iterator(DocumentPipeline& pipeline = default_document_pipeline()) : pipeline_(&pipeline) {}

  // The iterator a pre-iteration pass of the planner runs: the same limit, start and pipeline, a
  // copy of the work items, no results, no error and no cancellation share.
  Iterator stage_copy() const;

  // The nearest-neighbour collection pass: a stage copy iterated under a child context of the
  // frame's with a flag of its own, so neither a reached limit nor a failing record stops the
  // main pass; a record failure of the pass is its answer. What it collected is dropped.
  Result<void> collect_pass(const Frame& frame, const IterationStatement& stm) const;

  std::optional<std::uint64_t> limit;
  std::optional<std::uint64_t> start;
  std::vector<sql::Value> results;
  // The answers passed over for START while they were collected (a statement that needs every
  // record before it can order or group them keeps them all and drops them at the end).
  std::uint64_t skipped = 0;
  // A statement of one target (most) holds its work item in place, allocating nothing for it.
  Iterables iterables;
  std::optional<EngineError> error;
  std::optional<Canceller> cancellation;

  void push(Iterable item) { iterables.push_back(std::move(item)); }

  // Turns one computed target of CREATE, UPDATE or DELETE into work items appended at the end of
  // `iterables` (iterator_ingest.cpp). Refused targets are InvalidStatementTarget with the value's
  // text, which the statement renames; IdMismatch and IdInvalid when the data clause names an id
  // that the target cannot take. On failure the items queued before it stay; the statement then
  // abandons the iterator.
  Result<void> ingest(const Frame& frame, const IterationStatement& stm, sql::Value target);

  // Runs the statement's records and answers the shaped results as one array (iterator.cpp).
  // A PARALLEL statement runs the same way: its records may interleave only where one waits, and
  // nothing in a record's run waits (the store's calls block), so they run one after another on
  // the statement's thread, with the answers, the stored records and the first failure of the
  // statement without PARALLEL.
  Result<sql::Value> output(const Frame& frame, const IterationStatement& stm);

  // Processes every work item, one after another, handing each record to process; the first
  // failure of a work item ends it and is returned (record failures go to `error` instead).
  Result<void> iterate(const Frame& frame, const IterationStatement& stm);

  // The sequential destination of the record hand-off: the document pipeline's answer for the
  // record, collected.
  void process(const Frame& frame, const IterationStatement& stm, ProcessedRecord&& record);

  // Files one document answer: Ignore is dropped; a value is appended to `results`, and when
  // `limit` is set and the statement does not need every record, the iteration is stopped once
  // limit plus start values were filed; any other error replaces `error` and stops it. Only what
  // the answer keeps is held: a statement that needs no record before it answers passes over the
  // first `start` values, and one ordered (by no RAND()) with a LIMIT and neither GROUP nor SPLIT
  // keeps its top limit plus start values, sorting whenever twice as many are held. While output
  // runs a SELECT that sorts or splits its answers (and does not group them unsplit), they are
  // held in their stored form instead (HeldRows), with the keys of the sort, and decoded as the
  // stages hand them on; a sort that no LIMIT or START cuts holds them as they came. A grouped
  // SELECT that sorts hands each group's answer to such a hold as the group is finished, cut to
  // its top limit plus start rows the same way.
  void collect_result(Result<sql::Value> answer, const IterationStatement& stm);

  // Whether each record goes to the engine's own document pipeline (not a test's stand-in): a
  // road that answers a record without it answers what that pipeline would.
  bool takes_default_pipeline() const { return pipeline_ == &default_document_pipeline(); }

  // How many of a scan's next records may be passed over unread (unread_records.h): those START
  // still drops from a statement that needs no record before it answers; any number once a
  // count-only group has the answer its records give (from the first record that took the
  // pipeline); otherwise none.
  std::uint64_t unread_quota(const IterationStatement& stm) const;
  // `n` records passed over unread, in their place: dropped for START as their answers would
  // be, or filed into the group each as the answer the pipeline gave a record.
  void pass_unread(const Frame& frame, std::uint64_t n);

  // Result stages of a SELECT, run by output on the collected `results` (or the held rows) under
  // the caller's context. SPLIT (iterator_split.cpp): per path, each value becomes one copy per
  // element of the array at the path (none for an empty array), or one copy for any other value
  // there (the copies are charged to the statement's memory account like any value it makes; held
  // rows are decoded one at a time and their copies held again while a path or a sort follows). ORDER
  // (iterator_order.cpp): a stable sort by the items in turn, RAND() items by one draw per value;
  // never fails. FETCH (iterator_fetch.cpp): per path and value, the record ids along the path are replaced by their
  // records. A failing write or fetch ends the stage with its error.
  // Held rows come out of it held again, with the keys of `sorted_after` when that is given (the
  // sort that follows), else in `results`; where `grouped` is given (the GROUP stage that
  // follows), the last path's copies are folded into it as they are made instead; otherwise a LIMIT
  // cuts them as they are made (the first START passed over and LIMIT kept, or the top LIMIT plus
  // START of the sort that follows).
  Result<void> output_split(const Frame& frame, const sql::Splits& splits, const sql::Orders* sorted_after = nullptr,
                            GroupFold* grouped = nullptr);
  void output_order(const sql::Orders& orders);
  Result<void> output_fetch(const Frame& frame, const sql::Fetchs& fetchs);

 private:
  // How many answers an ordered statement with a LIMIT keeps while it collects: limit plus start,
  // or nothing when it must hold them all.
  std::optional<std::uint64_t> ordered_top(const IterationStatement& stm) const;
  // How many rows a sort by `orders` with this LIMIT keeps: limit plus start, or nothing when a
  // RAND() item (drawn once over every row) or a LIMIT past half the range asks for them all.
  std::optional<std::uint64_t> top_of(const sql::Orders& orders) const;
  // Keeps `value` in the held rows, cut to their top `keep` whenever twice as many are held.
  void hold(sql::Value value, std::optional<std::uint64_t> keep);
  void cancel() const {
    if (cancellation) cancellation->cancel();
  }
  // The held stage of output: the sorted rows from `start` on, `limit` of them, decoded into
  // `results`.
  Result<void> hand_on_held();
  DocumentPipeline* pipeline_;
  // While output runs a SELECT that sorts or splits its answers: where they are collected, in
  // place of `results` (a grouped one's as its groups are finished).
  std::optional<HeldRows> held_;
  // While output iterates a grouped SELECT without SPLIT: where each answer is folded, in place
  // of `results`.
  GroupFold* grouping_ = nullptr;
  // While output iterates a count-only group (unread_records.h): the answer every record gives,
  // once a record has given it.
  bool counting_ = false;
  std::optional<sql::Value> count_row_;
};

}  // namespace tolvane::dbs
