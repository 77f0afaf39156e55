// Processor: turns the work items of one iteration into records and hands each one on, in order,
// through process_record (the duplicate filter, then the statement's iterator).
//
// Reads go through the statement's shared transaction, whose lock is held for one table check,
// read or scan at a time and released before a record is handed on. Scans read pages of
// kScanBatch pairs, each next page beginning just after the last key read. Before every work item,
// page and record the context is tested: once it is done (cancelled, or past its deadline) the
// processor stops quietly with success; the statement level reports a timeout.
//
// A record read by its id that does not exist is handed on with NONE. Keys and stored values that
// do not decode end the work item with Decode.
//
// Ownership: borrows the iterator and the filter of its iteration, which outlive it. Threads: runs
// on the statement's task, one record at a time.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/dbs/distinct.h"
#include "engine/dbs/fwd.h"
#include "engine/dbs/iterable.h"
#include "engine/dbs/planner_calls.h"
#include "engine/dbs/statement_view.h"
#include "engine/err/result.h"
#include "engine/key/kv.h"

namespace tolvane::dbs {

// The shipping page sizes; a scan reads them through scan_page_sizes() (scan_page_sizes.h), which a
// test may shrink.
//
// A read-only table scan has two fast roads beside the pipeline, each taken only where proven to
// answer as it would: records a START drops or a count-only group counts are passed over where
// they lie (unread_records.h), and with a WHERE of `id = X` alone every record plainly not X is
// dropped where it lies (id_condition.h), or, over a defined table that is no view, X's one record
// is read by its key and nothing is scanned (id_read.h). A scan of either road turns its pages at
// kUnreadScanBatch pairs and still reads at most kScanBatch records, or kScanPageBytes of them, a
// page; only the store's end of the range ends the scan.
inline constexpr std::uint32_t kScanBatch = 50;
// A page of a table scan also ends once its records pass this, each counted by its stored bytes
// or by what it took in memory once decoded, whichever is more: the records of a page are decoded
// before the first is processed, and fifty large ones would be held at once where the statement
// keeps one.
inline constexpr std::size_t kScanPageBytes = 256 * 1024;
// A writable statement's page holds its records' keys, ids and values up to this share of the
// statement's value budget (and kScanPageBytes at most); a record past it is read at its turn: the
// page is held beside what the statement keeps, and at a small budget a few large records, or
// fifty records whose ids hold long texts, would fill it.
inline constexpr std::uint64_t kPageShareOfBudget = 16;
// The pairs a page of a read-only table scan visits while it may pass records over unread
// (unread_records.h); it still holds at most kScanBatch records read.
inline constexpr std::uint32_t kUnreadScanBatch = 1000;
inline constexpr std::uint32_t kIndexBatch = 50;

class Processor {
 public:
  // Records go to `iterator`, through `filter` when there is one.
  Processor(Iterator& iterator, DistinctFilter* filter) : iterator_(&iterator), filter_(filter) {}

  // One work item, consumed. Table and Index items run under the planner's executor for their
  // table when the planner has one.
  Result<void> process(const Frame& frame, const IterationStatement& stm, Iterable item);

  Result<void> process_value(const Frame& frame, const IterationStatement& stm, sql::Value v);
  Result<void> process_thing(const Frame& frame, const IterationStatement& stm, sql::Thing t);
  Result<void> process_defer(const Frame& frame, const IterationStatement& stm, sql::Thing t);
  Result<void> process_mergeable(const Frame& frame, const IterationStatement& stm, sql::Thing t, sql::Value data);
  Result<void> process_relatable(const Frame& frame, const IterationStatement& stm, sql::Thing from, sql::Thing t, sql::Thing with);
  Result<void> process_table(const Frame& frame, const IterationStatement& stm, const std::string& table);
  Result<void> process_range(const Frame& frame, const IterationStatement& stm, const sql::Range& range);
  Result<void> process_edges(const Frame& frame, const IterationStatement& stm, const sql::Edges& edges);
  // The records over one range of graph keys in a read-only transaction: each page's records read
  // in one call of the store.
  Result<void> process_edges_read_only(const Frame& frame, const IterationStatement& stm, kvs::RangeCursor range);
  // processor_index.cpp: the iterator of the context's query executor, drained.
  Result<void> process_index(const Frame& frame, const IterationStatement& stm, const std::string& table, std::uint16_t iterator_ref);
  // Pulls batches of kIndexBatch hits until one comes back empty or the context is done; hits of
  // another table than `table` are skipped unread.
  Result<void> drain_index_iterator(const Frame& frame, const IterationStatement& stm, const std::string& table,
                                    std::uint16_t iterator_ref, IndexIterator& index);

  // The hand-off (record_handoff.cpp): a record the filter has seen is dropped; any other goes to
  // the iterator. Always succeeds.
  Result<void> process_record(const Frame& frame, const IterationStatement& stm, ProcessedRecord&& record);

 private:
  Iterator* iterator_ = nullptr;
  DistinctFilter* filter_ = nullptr;
};

// The key ranges of an Edges work item's scans, in scan order: with no tables, every edge of the
// record (Both) or those of one direction; with tables, for each table in list order its range in
// the direction, or for Both its incoming range then its outgoing one. Foreign table names are used
// as stored (never in their quoted display form).
Result<std::vector<kvs::RangeCursor>> edge_scan_ranges(std::string_view ns, std::string_view db,
                                                       const sql::Edges& edges);

}  // namespace tolvane::dbs
