// The process's heap policy: how the C library's allocator keeps or gives back freed memory.
//
// A process has one policy, chosen once: the first of the two calls below wins and later calls of
// either do nothing. A program's entry chooses before the libraries it starts ask for their default.
//
// retain_freed_memory, the engine's default (the router asks for it when it opens its store): a
// statement over a large table allocates and frees tens of megabytes per run; with the library's
// defaults each run hands that memory back and takes it again, and every page taken again costs a
// fault on first touch, which on a virtual machine outweighs the work done on the page. Raised trim
// and mapping thresholds let the next run reuse the pages it already has.
//
// map_large_blocks, for a process that runs for days and keeps its memory flat instead. The window
// does not choose it yet: with it, the window's sign-in request to the cloud timed out (the page
// reported the cloud as unreachable) while the same build without it signed in; until that is
// understood the window runs with the engine's default. The
// allocator's moving default raises the mapping threshold to the size of the largest block freed
// so far, after which every later large block comes from the heap and the holes it leaves are never
// returned; fixing the threshold maps each large block apart and gives it back when freed.
//
// Threads: any thread; the setting is process-wide.
#pragma once

#include <cstddef>

namespace tolvane::rt {

// Blocks from this size on are mapped apart from the heap under map_large_blocks.
inline constexpr std::size_t kMappedBlockSize = 256 * 1024;

// Keeps freed memory in the heap, unless the process chose its policy already.
void retain_freed_memory();

// Maps blocks from kMappedBlockSize on apart from the heap, unless the process chose its policy
// already. False when the allocator refused or another policy was chosen first.
bool map_large_blocks();

}  // namespace tolvane::rt
