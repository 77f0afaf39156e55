// Id read: a SELECT whose whole WHERE is `id = X` over a table, X computed once to a record id by
// the rules of id_condition.h, reads the one record that can answer instead of scanning the table:
// the record stored under X's key where X names a record of the table, none where X names another
// table's. Every record the engine writes holds its own id under `id` (a write's data clauses set
// it from the key before and after they run), so the scan would find that record alone; it goes
// through the pipeline as the scan's would, which gives its answer or its failure.
//
// Taken only where that is proven (the rule is built positive): record_named_by_condition names
// the record (a read-only SELECT, permissions not checked, a number or text id, ...) and the table
// is a defined table that is no view. Any other statement scans the table as before.
//
// Statement-local: plain functions over the statement and its frame.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/dbs/fwd.h"
#include "engine/err/result.h"

namespace tolvane::dbs {

// Whether a scan of `table` whose condition names a record (record_named_by_condition) reads that
// record's key instead, by the rules above.
Result<bool> reads_named_record(const Frame& frame, std::string_view table);

// The scans this thread answered by reading one key so far: for tests that tell which road a
// statement took.
std::uint64_t scans_read_by_id();
void note_scan_read_by_id();

// While alive, this thread's scans whose condition names a record scan the table (dropping the
// records it does not name, id_condition.h) instead of reading its key, and the planner plans
// such a condition through its condition tree (named_record_plan.h): a test's road beside them.
bool scans_for_named_records();
class ScanForNamedRecord {
 public:
  ScanForNamedRecord();
  ~ScanForNamedRecord();
  ScanForNamedRecord(const ScanForNamedRecord&) = delete;
  ScanForNamedRecord& operator=(const ScanForNamedRecord&) = delete;

 private:
  bool outer_;
};

}  // namespace tolvane::dbs
