// How the process's heap treats large blocks: mapped for themselves and given back when freed,
// so the window thread's heap does not keep the holes that decoded web files and page answers
// leave behind.
#pragma once

#include <cstddef>

namespace tolvane::desktop::shell {

// Blocks from this size on are mapped apart from the heap.
inline constexpr std::size_t kMappedBlockSize = 256 * 1024;

// Fixes the mapping threshold at kMappedBlockSize. The allocator's moving default raises it to the
// size of the largest block freed so far, after which every later large block comes from the heap
// and its memory is never returned. Call once, before other threads start. False when the
// allocator refuses.
bool map_large_blocks();

}  // namespace tolvane::desktop::shell
