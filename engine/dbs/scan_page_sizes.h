// Scan page sizes: where a page of a table scan ends (records read, pairs visited, bytes held, its
// share of the statement's budget). The engine reads the shipping sizes (kScanBatch and its
// neighbours in processor.h); a test may shrink them on its own thread while a ShrunkScanPages is
// alive, so that a table of a few dozen records turns as many pages as one of many thousands.
//
// Threads: the override is the calling thread's; statements run on their caller's thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvane::dbs {

struct ScanPageSizes {
  std::uint32_t records;           // records read into a page (kScanBatch)
  std::uint32_t unread_pairs;      // pairs a page visits where it may pass or drop records unread (kUnreadScanBatch)
  std::size_t bytes;               // what a page's records hold (kScanPageBytes)
  std::uint64_t share_of_budget;   // a writable page holds 1/share of the statement's budget (kPageShareOfBudget)
};

// The sizes this thread's scans use now: the shipping ones unless a test shrank them.
const ScanPageSizes& scan_page_sizes();

// For tests: while alive, this thread's scans use `sizes` (each at least 1).
class ShrunkScanPages {
 public:
  explicit ShrunkScanPages(ScanPageSizes sizes);
  ~ShrunkScanPages();
  ShrunkScanPages(const ShrunkScanPages&) = delete;
  ShrunkScanPages& operator=(const ShrunkScanPages&) = delete;

 private:
  ScanPageSizes sizes_;
  const ScanPageSizes* outer_;
};

}  // namespace tolvane::dbs
