// The store's tuning settings. Fixed for the life of the process: no variable, file or argument
// changes them. All are constants except the thread count, which asks the operating system for
// its number of logical processors on the first read and keeps that answer. Thread-safe.
#pragma once

#include <cstdint>

namespace tolvane::kvs::rocksdb {

std::uint64_t storage_keep_log_file_num();            // 20 information log files kept
std::int32_t storage_thread_count();                  // logical processors, read once (at least 1)
std::int32_t storage_max_write_buffer_number();       // 3 in-memory write buffers at most
std::uint64_t storage_write_buffer_size();            // 8 MiB per write buffer
std::uint64_t storage_target_file_size_base();        // 512 MiB table files on the first level
std::int32_t storage_min_write_buffer_number_to_merge();  // 1: each buffer flushed on its own
// 48 MiB: the most the write buffers hold at once, those not yet flushed and the flushed ones
// commit-time validation keeps (as many bytes again as the buffers themselves).
std::uint64_t storage_write_buffer_memory_bound();
bool storage_enable_pipelined_writes();               // on
bool storage_enable_blob_files();                     // large values in blob files: on
std::uint64_t storage_min_blob_size();                // 4096 bytes and up go to blob files
std::uint32_t storage_occ_lock_buckets();             // 1024 commit-time lock buckets
std::uint64_t storage_block_cache_size();             // 128 MiB of cached table blocks at most
double storage_memtable_bloom_ratio();                // a write buffer's key filter: 1% of its size
std::int32_t storage_file_opening_threads();          // 1 thread opens the table files at open
double storage_table_filter_bits_per_key();           // a table file's key filter: 10 bits a key
bool storage_last_level_filters();                    // the last level's files carry a filter: no
bool storage_mmap_reads();                            // table and blob files read through a mapping: on
bool storage_preallocate_files();                     // room for log, manifest and table files ahead: off
bool storage_background_file_removal();               // obsolete files removed off the caller's thread: on

}  // namespace tolvane::kvs::rocksdb
