// Keeps freed memory in the process's heap instead of handing it back to the system at once.
//
// A statement over a large table allocates and frees tens of megabytes per run (the records'
// values, the reply, the caller's records). With the C library's defaults each run returns that
// memory to the system and takes it again, and every page taken again costs a fault on first
// touch, which on a virtual machine outweighs the work done on the page. Raising the trim and
// mapping thresholds lets the next run reuse the pages it already has.
//
// Threads: any thread; the setting is process-wide and made once.
#pragma once

namespace tolvane::rt {

// Sets the heap's retention once per process; later calls do nothing.
void retain_freed_memory();

}  // namespace tolvane::rt
