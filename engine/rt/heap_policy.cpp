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

// Up to this much free memory at the top of a heap is kept rather than returned.
constexpr int kTrimThreshold = 128 << 20;
// Blocks below this size come from the heap (and are reused) rather than from their own mapping;
// the library's largest allowed value on 64-bit systems.
constexpr int kRetainedMmapThreshold = 32 << 20;
// Extra room taken with each growth of the heap, so that growth is rare.
constexpr int kTopPad = 16 << 20;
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

// Whether the environment caps the allocator's heaps itself.
bool environment_caps_arenas() {
  if (cnf::environment_text("MALLOC_ARENA_MAX")) return true;
  const std::optional<std::string> tunables = cnf::environment_text("GLIBC_TUNABLES");
  return tunables && tunables->find("glibc.malloc.arena_max=") != std::string::npos;
}

bool choose() { return !g_chosen.exchange(true); }

}  // namespace

void retain_freed_memory() {
  if (!choose()) return;
  (void)mallopt(M_MMAP_THRESHOLD, kRetainedMmapThreshold);
  (void)mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
  (void)mallopt(M_TOP_PAD, kTopPad);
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

bool give_back_freed_memory() { return malloc_trim(0) == 1; }

}  // namespace tolvane::rt
