/*
 * Keeps a per-thread pointer to the page sizes in use, which an override object redirects to its
 * own copy and puts back when destroyed.
 */
#include "engine/dbs/scan_page_sizes.h"

#include <algorithm>

#include "engine/dbs/processor.h"

namespace tolvane::dbs {
namespace {

constexpr ScanPageSizes kShippingScanPages{kScanBatch, kUnreadScanBatch, kScanPageBytes, kPageShareOfBudget};

thread_local const ScanPageSizes* scan_pages_now = &kShippingScanPages;

}  // namespace

const ScanPageSizes& scan_page_sizes() { return *scan_pages_now; }

ShrunkScanPages::ShrunkScanPages(ScanPageSizes sizes)
    : sizes_{std::max<std::uint32_t>(sizes.records, 1), std::max<std::uint32_t>(sizes.unread_pairs, 1),
             std::max<std::size_t>(sizes.bytes, 1), std::max<std::uint64_t>(sizes.share_of_budget, 1)},
      outer_(scan_pages_now) {
  scan_pages_now = &sizes_;
}

// Overrides may nest if they end in reverse order, since each restores the pointer it found.
ShrunkScanPages::~ShrunkScanPages() { scan_pages_now = outer_; }

}  // namespace tolvane::dbs
