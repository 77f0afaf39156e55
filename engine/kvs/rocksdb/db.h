// Db: the open store, an optimistic-transaction database on one directory.
//
// Ownership: shared. The datastore holds one handle and every transaction takes another, so the
// store stays open while any transaction lives, whatever the datastore does; the last release
// closes it through the library. Thread-safe: the library serialises its own state, and the
// handle is never changed after open; the shared definition cache and the live-query counts lock
// their own.
#pragma once

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "engine/err/result.h"
#include "engine/kvs/live_query_counts.h"
#include "engine/kvs/shared_definition_cache.h"
#include "engine/kvs/stored_link_proofs.h"

struct rocksdb_optimistictransactiondb_t;
struct rocksdb_column_family_handle_t;

namespace tolvane::kvs::rocksdb {


class Db {
 public:
  // Opens (creating when missing) the store in `directory` with the fixed tuning of tuning.h: no
  // fsync, warnings-only information log, 20 log files kept, missing column families created,
  // level compaction, background parallelism of the processor count, 3 write buffers of 8 MiB,
  // 512 MiB target file size, each buffer flushed on its own, pipelined writes, blob files from 4096
  // bytes, compression none, none, then LZ4HC on the deeper levels, a block cache of 128 MiB, data
  // blocks with a hash index for point reads, commit-time validation over a lock table of 1024
  // buckets. The write-ahead log stays on; the close flushes the write buffers whenever the log holds
  // anything, so the next open has no log to read back and writes no table file of it. The files
  // go through store_file_system.h, which syncs all the library syncs but the options record.
  // A failure of the open is Tx with the library's text.
  static Result<std::shared_ptr<Db>> open(std::string_view directory);

  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  ~Db();

  rocksdb_optimistictransactiondb_t* raw() const { return db_; }
  // The default (and only) column family, for the calls that name one; the store owns it.
  rocksdb_column_family_handle_t* default_family() const { return default_family_; }
  const std::string& path() const { return path_; }
  // The definitions its transactions share (kvs/shared_definition_cache.h).
  SharedDefinitionCache& definitions() const { return definitions_; }
  // The live queries its nodes hold, counted (kvs/live_query_counts.h).
  LiveQueryCounts& live_query_counts() const { return live_query_counts_; }
  StoredLinkProofs& link_proofs() const { return link_proofs_; }
  // Held shared by every commit, and alone by a commit whose keys are checked against the store
  // itself (the library's check could not reach back to its snapshot), so that no other commit
  // comes between that check and its write.
  std::shared_mutex& commit_gate() const { return commit_gate_; }

 private:
  Db(rocksdb_optimistictransactiondb_t* db, rocksdb_column_family_handle_t* default_family, std::string path)
      : db_(db), default_family_(default_family), path_(std::move(path)) {}

  rocksdb_optimistictransactiondb_t* db_;
  rocksdb_column_family_handle_t* default_family_;  // the wrapper is ours, the family the store's
  std::string path_;
  mutable SharedDefinitionCache definitions_;
  mutable LiveQueryCounts live_query_counts_;
  mutable StoredLinkProofs link_proofs_;
  mutable std::shared_mutex commit_gate_;
};

}  // namespace tolvane::kvs::rocksdb
