/*
 * A thread_local's initializer sets the perf level on a thread's first call; later calls skip it.
 */
#include "engine/kvs/rocksdb/thread_counters.h"

#include <rocksdb/perf_level.h>

namespace tolvane::kvs::rocksdb {

void stop_thread_counters() {
  thread_local const bool stopped = [] {
    ::rocksdb::SetPerfLevel(::rocksdb::PerfLevel::kDisable);
    return true;
  }();
  (void)stopped;
}

}  // namespace tolvane::kvs::rocksdb
