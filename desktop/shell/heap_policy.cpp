/*
 * Pins the mmap threshold at 256 KiB; mallopt returns 1 on success.
 */
#include "desktop/shell/heap_policy.h"

#include <malloc.h>

namespace tolvane::desktop::shell {

bool map_large_blocks() { return mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMappedBlockSize)) == 1; }

}  // namespace tolvane::desktop::shell
