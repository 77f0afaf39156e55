#include "engine/kvs/rocksdb/tuning.h"

#include <algorithm>
#include <thread>

namespace tolvane::kvs::rocksdb {

std::uint64_t storage_keep_log_file_num() { return 20; }

std::int32_t storage_thread_count() {
  // A function-local static: one initialiser run, later readers wait for it, then plain reads.
  static const std::int32_t count = [] {
    const unsigned n = std::thread::hardware_concurrency();  // 0 when the system cannot tell
    return static_cast<std::int32_t>(std::clamp(n, 1u, 1u << 16));
  }();
  return count;
}

// Sized for a desktop app: a few small buffers, each flushed on its own as it fills, so what is
// written stays in memory only until its buffer's flush. With 32 buffers of 256 MiB merged four at
// a time, everything written until the first flush stayed (over a gigabyte; up to 8 GiB when
// flushes lag), and 60 saves of the rooms table peaked at 263 MiB of resident memory. Commit-time
// validation keeps flushed buffers as well, up to the buffers' own total, so the store's write
// buffers hold at most twice that (storage_write_buffer_memory_bound). Three of 8 MiB keep a save
// of the rooms table (about 5 MiB in the buffer) from waiting on a flush, and saves ran no slower
// than with the large ones (bench/README.md).
std::int32_t storage_max_write_buffer_number() { return 3; }
std::uint64_t storage_write_buffer_size() { return 8ull * 1024 * 1024; }
std::uint64_t storage_target_file_size_base() { return 512ull * 1024 * 1024; }
std::int32_t storage_min_write_buffer_number_to_merge() { return 1; }
std::uint64_t storage_write_buffer_memory_bound() {
  return 2 * static_cast<std::uint64_t>(storage_max_write_buffer_number()) * storage_write_buffer_size();
}
bool storage_enable_pipelined_writes() { return true; }
bool storage_enable_blob_files() { return true; }
std::uint64_t storage_min_blob_size() { return 4096; }
// The router commits one transaction at a time; a few buckets keep commits from sharing a lock.
std::uint32_t storage_occ_lock_buckets() { return 1024; }
// A limit, not a reservation: the cache holds only blocks that were read.
std::uint64_t storage_block_cache_size() { return 128ull * 1024 * 1024; }
// 82 KiB of filter per 8 MiB buffer: over ten bits for each key a full buffer of small records
// holds.
double storage_memtable_bloom_ratio() { return 0.01; }

// The library's default starts 16 threads at every open to open the table files side by side; a
// local store holds a handful of files, and starting the threads cost more than the opens (about
// two thirds of an open here).
std::int32_t storage_file_opening_threads() { return 1; }

// A single write reads its keys where they lie; once a table outgrows the write buffers most lie in
// the table files, and a key in a later level was looked for in each earlier file that covers it
// (its index block seeked, a data block read and searched) before it was found: about 1.4 file
// lookups a read. A filter answers those misses at a probe each, about 1% of them wrongly.
double storage_table_filter_bits_per_key() { return 10; }
// A key read from the last level is almost always there (the reads of records and index entries
// that exist), so its filter would only be probed and found to hold it: the last level's files,
// most of the table's keys, are written without one, which spares their memory and their probes.
bool storage_last_level_filters() { return false; }

// Read through a system call, every record of a blob file (a value from 4096 bytes on) took one of
// its own: a fresh app's first save, whose delete reads yesterday's rooms, made about a thousand of
// them. Mapped, the same reads are page faults over whole stretches of the file. A read error of
// the disk under a mapped file ends the process instead of answering an error.
bool storage_mmap_reads() { return true; }

// The library reserves room ahead for each file it starts: for the log, a tenth more than a whole
// write buffer (282 MiB), taken at a fresh open's first commit, and 4 MiB for the manifest every
// open writes. On this system's file systems that took 0.2 to 4 ms of a store's open and first
// command, and the operator's sessions write far less than that; without it each file grows as
// it is written. What is synced, and when, is unchanged.
bool storage_preallocate_files() { return false; }

// Every open writes a new manifest and options file and removes the ones before them, and the
// obsolete logs and table files; removed on the caller's thread, that was about 0.6 ms of each
// open (a directory change apiece). A background thread removes them instead; a file left by a
// process that ends first is removed by the next open, as after any crash.
bool storage_background_file_removal() { return true; }

}  // namespace tolvane::kvs::rocksdb
