// The store's own per-thread operation counters (keys compared, blocks read, time in each step)
// are kept for every thread unless that thread turns them off; nothing here reads them, and their
// upkeep is about a tenth of the instructions of stepping an iterator. Every call into the store's
// transactions turns them off for its thread first, once per thread. Thread-safe: each thread's
// setting is its own.
#pragma once

namespace tolvane::kvs::rocksdb {

void stop_thread_counters();

}  // namespace tolvane::kvs::rocksdb
