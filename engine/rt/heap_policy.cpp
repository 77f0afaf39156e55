#include "engine/rt/heap_policy.h"

#include <atomic>

#include <malloc.h>

namespace tolvane::rt {
namespace {

// Up to this much free memory at the top of a heap is kept rather than returned.
constexpr int kTrimThreshold = 128 << 20;
// Blocks below this size come from the heap (and are reused) rather than from their own mapping;
// the library's largest allowed value on 64-bit systems.
constexpr int kRetainedMmapThreshold = 32 << 20;
// Extra room taken with each growth of the heap, so that growth is rare.
constexpr int kTopPad = 16 << 20;
// Every thread allocates from one heap, the process's main one.
constexpr int kOneArena = 1;

std::atomic<bool> g_chosen{false};

bool choose() { return !g_chosen.exchange(true); }

}  // namespace

void retain_freed_memory() {
  if (!choose()) return;
  (void)mallopt(M_MMAP_THRESHOLD, kRetainedMmapThreshold);
  (void)mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
  (void)mallopt(M_TOP_PAD, kTopPad);
  (void)mallopt(M_ARENA_MAX, kOneArena);
}

bool map_large_blocks() {
  if (!choose()) return false;
  return mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMappedBlockSize)) == 1;
}

bool give_back_freed_memory() { return malloc_trim(0) == 1; }

}  // namespace tolvane::rt
