#include "engine/rt/heap_retention.h"

#include <mutex>

#include <malloc.h>

namespace tolvane::rt {
namespace {

// Up to this much free memory at the top of a heap is kept rather than returned.
constexpr int kTrimThreshold = 128 << 20;
// Blocks below this size come from the heap (and are reused) rather than from their own mapping;
// the library's largest allowed value on 64-bit systems.
constexpr int kMmapThreshold = 32 << 20;
// Extra room taken with each growth of the heap, so that growth is rare.
constexpr int kTopPad = 16 << 20;

}  // namespace

void retain_freed_memory() {
  static std::once_flag once;
  std::call_once(once, [] {
    (void)mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
    (void)mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
    (void)mallopt(M_TOP_PAD, kTopPad);
  });
}

}  // namespace tolvane::rt
