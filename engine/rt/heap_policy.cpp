#include "engine/rt/heap_policy.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include "engine/cnf/environment.h"

namespace tolvane::rt {
namespace {

// Blocks below this size come from the heap (and are reused) rather than from their own mapping;
// the library's largest allowed value on 64-bit systems.
constexpr int kRetainedMmapThreshold = 32 << 20;
// The heap's first stretch taken at once, below the mapping threshold so that it comes from the heap.
constexpr std::size_t kHugePageStretch = 30u << 20;
constexpr std::uintptr_t kHugePage = 2u << 20;

// Grows the main heap by a stretch (freed again at once: the raised trim threshold keeps it) and
// asks the kernel for huge pages over it. Nothing is touched, so nothing becomes resident; a page
// that is touched later faults in 2 MiB at a time instead of 4 KiB, and the first large command of a
// fresh process took half the faults and about half the time. A kernel without huge pages on request
// refuses the advice, and the heap stays as it was.
void ask_huge_pages_for_heap() {
  void* stretch = std::malloc(kHugePageStretch);
  if (stretch == nullptr) return;
  const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(stretch) + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(::sbrk(0)) & ~(kHugePage - 1);
  if (end > start) (void)::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
  std::free(stretch);
}

std::atomic<bool> g_chosen{false};
std::atomic<bool> g_arenas_limited{false};
std::atomic<bool> g_heap_top_kept{false};

// Whether the environment sets one of the allocator's settings itself: its own variable, or the
// tunable in GLIBC_TUNABLES.
bool environment_sets(const char* variable, const char* tunable) {
  if (cnf::environment_text(variable)) return true;
  const std::optional<std::string> tunables = cnf::environment_text("GLIBC_TUNABLES");
  return tunables && tunables->find(std::string(tunable) + "=") != std::string::npos;
}

HeapTop apply(const HeapTop& wanted) {
  HeapTop set;
  if (wanted.trim_threshold && mallopt(M_TRIM_THRESHOLD, static_cast<int>(*wanted.trim_threshold)) == 1) {
    set.trim_threshold = wanted.trim_threshold;
  }
  if (wanted.top_pad && mallopt(M_TOP_PAD, static_cast<int>(*wanted.top_pad)) == 1) set.top_pad = wanted.top_pad;
  return set;
}

// Whether the environment caps the allocator's heaps itself.
bool environment_caps_arenas() { return environment_sets("MALLOC_ARENA_MAX", "glibc.malloc.arena_max"); }

bool choose() { return !g_chosen.exchange(true); }

}  // namespace

void retain_freed_memory() {
  if (!choose()) return;
  (void)mallopt(M_MMAP_THRESHOLD, kRetainedMmapThreshold);
  (void)apply(heap_top_settings());
  (void)mallopt(M_ARENA_MAX, kEngineArenas);  // every thread allocates from the main heap
  ask_huge_pages_for_heap();
}

bool map_large_blocks() {
  if (!choose()) return false;
  return mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMappedBlockSize)) == 1;
}

bool limit_arenas() {
  if (g_arenas_limited.exchange(true)) return false;
  if (environment_caps_arenas()) return false;
  return mallopt(M_ARENA_MAX, kEngineArenas) == 1;
}

HeapTop heap_top_settings() {
  HeapTop wanted;
  if (!environment_sets("MALLOC_TRIM_THRESHOLD_", "glibc.malloc.trim_threshold")) wanted.trim_threshold = kKeptHeapTop;
  if (!environment_sets("MALLOC_TOP_PAD_", "glibc.malloc.top_pad")) wanted.top_pad = kHeapTopPad;
  return wanted;
}

HeapTop keep_heap_top() {
  if (g_heap_top_kept.exchange(true)) return {};
  return apply(heap_top_settings());
}

bool give_back_freed_memory() { return malloc_trim(0) == 1; }

}  // namespace tolvane::rt
