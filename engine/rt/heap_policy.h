// The process's heap policy: how the C library's allocator keeps or gives back freed memory.
//
// A process has one policy, chosen once: the first of retain_freed_memory and map_large_blocks wins
// and later calls of either do nothing. A program's entry chooses before the libraries it starts
// ask for their default.
//
// retain_freed_memory, the engine's default (the router asks for it when it opens its store): a
// statement over a large table allocates and frees tens of megabytes per run; with the library's
// defaults each run hands that memory back and takes it again, and every page taken again costs a
// fault on first touch, which on a virtual machine outweighs the work done on the page. Raised trim
// and mapping thresholds let the next run reuse the pages it already has. Threads started after it
// share the main heap instead of growing one of their own: a command parses its argument on a thread
// of its own and the router encodes and stores it on another, so with a heap per thread the pages
// one frees are never the pages the other takes, and a fresh process's first large command faults
// in every page twice over (with tcache's per-thread caches in front, the shared heap's lock is
// rarely contended). It also asks the kernel for huge pages over the heap's next stretch (untouched,
// so nothing becomes resident until used): on a virtual machine a page fault costs more than the
// work on the page, and a 2 MiB page takes one fault where 4 KiB pages take 512. Call it before the
// threads that do the work start.
//
// map_large_blocks, for a process that allocates few large blocks: the allocator's moving default
// raises the mapping threshold to the size of the largest block freed so far, after which every
// later large block comes from the heap and the holes it leaves are never returned; fixing the
// threshold maps each large block apart and gives it back when freed. The window does not choose
// it: its web view allocates and frees a buffer the size of the window on every frame it paints
// (3.4 MiB at 1280x690), and mapped apart each one is a fresh mapping whose every page faults on
// first touch: the window's main thread spent its time in page faults (about 290 000 per
// sign-in against 20 000) and the page's requests to the cloud passed their time-out.
//
// give_back_freed_memory, the window's instead (once a minute): the pages of every free block, in
// the middle of a heap too, go back to the system, while blocks freed and taken again between two
// calls are reused from the heap as before.
//
// limit_arenas, whatever the policy, at the engine's start (a datastore's open): the allocator
// gives each thread that meets a locked heap a heap (arena) of its own, up to eight per processor,
// and each keeps what its threads freed for them alone. Nine sessions writing small records on
// their threads, beside the store's own threads, left 29 heaps holding 100 MiB after 1.8 million
// records and 151 MiB after 3.6 million, where one heap held 46 and 51 (bench/writers_memory: the
// records' work used 32 and 40). The cap holds for threads that take their first heap after it;
// a thread that already has its own keeps it. A cap the environment sets (MALLOC_ARENA_MAX, or
// glibc.malloc.arena_max in GLIBC_TUNABLES) wins.
//
// keep_heap_top, whatever the policy, at the engine's start too (beside limit_arenas): with the
// library's defaults the heap hands back its top as soon as a little is free there, and grows
// again by no more than each request. A statement whose values outgrow what it freed (a record
// rewritten a little longer on every step, copied at each) then takes the pages it just gave
// back again, every one with a fault: 6 060 such steps spent 38 % of their time in the kernel's
// page faults. Up to kKeptHeapTop free at the top stays, and each growth takes kHeapTopPad more.
// The bound: a process keeps at most kKeptHeapTop of freed pages above what it holds (the app,
// whose router keeps freed memory, kept as much before); the window's minute give_back returns
// them all the same. A setting the environment makes (MALLOC_TRIM_THRESHOLD_ or MALLOC_TOP_PAD_,
// or glibc.malloc.trim_threshold / glibc.malloc.top_pad in GLIBC_TUNABLES) wins, under every
// policy.
//
// Threads: any thread; the setting is process-wide.
#pragma once

#include <cstddef>
#include <optional>

namespace tolvane::rt {

// Blocks from this size on are mapped apart from the heap under map_large_blocks.
inline constexpr std::size_t kMappedBlockSize = 256 * 1024;

// Keeps freed memory in the heap, unless the process chose its policy already.
void retain_freed_memory();

// Maps blocks from kMappedBlockSize on apart from the heap, unless the process chose its policy
// already. False when the allocator refused or another policy was chosen first.
bool map_large_blocks();

// The heaps the engine's threads share once limit_arenas has run.
inline constexpr int kEngineArenas = 1;

// Caps the allocator's heaps at kEngineArenas for the threads that take their first heap from now
// on, once per process, unless the environment sets a cap. False when it set nothing (the
// environment's cap, an earlier call, or the allocator refused).
bool limit_arenas();

// Free memory at the top of the heap kept rather than returned, and the extra room taken with each
// growth of the heap, so that growth is rare.
inline constexpr std::size_t kKeptHeapTop = 128u << 20;
inline constexpr std::size_t kHeapTopPad = 16u << 20;

// What keep_heap_top sets: each of the two the environment leaves unset.
struct HeapTop {
  std::optional<std::size_t> trim_threshold;
  std::optional<std::size_t> top_pad;
};
HeapTop heap_top_settings();

// Sets heap_top_settings() once per process; what it set (nothing on a later call, or where the
// allocator refused).
HeapTop keep_heap_top();

// Returns the whole pages of the heaps' free blocks to the system, whatever the policy. False when
// there was nothing to return.
bool give_back_freed_memory();

}  // namespace tolvane::rt
