/*
 * Decides per thread whether a scan may become a key read: the thread's switch refuses first, then
 * the frame and table are checked.
 */
#include "engine/dbs/id_read.h"

#include "engine/dbs/unread_records.h"

namespace tolvane::dbs {
namespace {

thread_local std::uint64_t read_by_id = 0;
thread_local bool named_record_scanned = false;

}  // namespace

Result<bool> reads_named_record(const Frame& frame, std::string_view table) {
  if (named_record_scanned) return false;
  return read_only_over_stored_table(frame, table);
}

bool scans_for_named_records() { return named_record_scanned; }

std::uint64_t scans_read_by_id() { return read_by_id; }
void note_scan_read_by_id() { ++read_by_id; }

// Keeping the earlier value lets guards nest: an inner one puts back true, the outermost false.
ScanForNamedRecord::ScanForNamedRecord() : outer_(named_record_scanned) { named_record_scanned = true; }
// Must run on the constructing thread, as the flag is thread-local.
ScanForNamedRecord::~ScanForNamedRecord() { named_record_scanned = outer_; }

}  // namespace tolvane::dbs
